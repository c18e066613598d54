/*
 * Declares the render stream that SimulatedMachine::activateRenderStream creates after a
 * successful activation, from the machine, the endpoint id and that endpoint's EndpointBus.
 * Because the bus is held by shared_ptr, it stays alive even after its endpoint is removed from
 * the machine.
 */
#pragma once

#include "platform/RenderStream.h"
#include "platform/sim/SimulatedMachine.h"

namespace platform::sim
{
    class EndpointBus;

    /** A shared-mode render stream into one simulated endpoint's mix. */
    class SimRenderStream : public RenderStream
    {
    public:
        SimRenderStream (std::shared_ptr<SimulatedMachine>, const juce::String& endpointId, std::shared_ptr<EndpointBus>);
        ~SimRenderStream() override;

        HResult getMixFormat (MixFormat&) override;
        HResult initialize (int64_t bufferDuration100ns) override;
        HResult getRenderService() override;
        HResult getBufferSize (uint32_t&) override;
        HResult getCurrentPadding (uint32_t&) override;
        HResult write (const float* interleaved, uint32_t frames) override;
        HResult start() override;
        HResult stop() override;

    private:
        HResult check() const;

        const std::shared_ptr<SimulatedMachine> machine;
        const juce::String id;
        const std::shared_ptr<EndpointBus> bus;
        const MixFormat format;
        int writer = 0;
        uint32_t bufferFrames = 0;
        bool initialised = false, serviceTaken = false, started = false;
        // A per-channel buffer, unlike the interleaved samples that write receives.
        juce::AudioBuffer<float> planes;
    };
} // namespace platform::sim
