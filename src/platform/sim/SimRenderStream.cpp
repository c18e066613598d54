/*
 * Simulates a render client for one endpoint that writes into that endpoint's bus through its own
 * writer slot. Calls follow an order: `initialize`, then `getRenderService`, then `write`, and
 * each later step returns `notInitialized` until its predecessor has succeeded. `start` and `stop`
 * add and remove one running stream on the machine. Most calls first check that the endpoint still
 * exists and is active.
 */
#include "platform/sim/SimRenderStream.h"

#include "platform/sim/EndpointBus.h"
#include "platform/sim/SimEndpoint.h"

namespace platform::sim
{
    SimRenderStream::SimRenderStream (std::shared_ptr<SimulatedMachine> m, const juce::String& endpointId, std::shared_ptr<EndpointBus> b)
        : machine (std::move (m)), id (endpointId), bus (std::move (b))
    {
    }

    SimRenderStream::~SimRenderStream()
    {
        stop();
        // `writer` stays 0 unless `initialize` added one.
        if (writer != 0)
            bus->removeWriter (writer);
    }

    HResult SimRenderStream::check() const
    {
        std::lock_guard<std::recursive_mutex> l (machine->lock);
        auto* e = machine->findById (id);
        return e != nullptr && e->active ? hr::ok : hr::deviceInvalidated;
    }

    HResult SimRenderStream::getMixFormat (MixFormat& f)
    {
        if (auto r = check(); failed (r))
            return r;
        f = format;
        return hr::ok;
    }

    HResult SimRenderStream::initialize (int64_t duration)
    {
        // A second `initialize` fails even if the first succeeded on an endpoint since removed.
        if (initialised)
            return hr::alreadyInitialized;
        if (auto r = check(); failed (r))
            return r;
        if (duration <= 0)
            return hr::invalidArg;

        {
            std::lock_guard<std::recursive_mutex> l (machine->lock);
            HResult code;
            // A code from `renderInitKnob` fails the call before any writer is added.
            if (SimulatedMachine::take (machine->renderInitKnob, code))
                return code;
        }

        // Duration is in 100 ns units: frames = duration × rate / 10,000,000, capped at half the
        // bus capacity. E.g. 200,000 at 48000 Hz gives 960 frames.
        bufferFrames = (uint32_t) juce::jmin ((int64_t) EndpointBus::capacityFrames / 2, (int64_t) (duration * (int64_t) format.sampleRate / 10000000));
        writer = bus->addWriter();
        initialised = true;
        return hr::ok;
    }

    HResult SimRenderStream::getRenderService()
    {
        if (! initialised)
            return hr::notInitialized;
        serviceTaken = true;
        return hr::ok;
    }

    HResult SimRenderStream::getBufferSize (uint32_t& frames)
    {
        if (! initialised)
            return hr::notInitialized;
        frames = bufferFrames;
        return hr::ok;
    }

    HResult SimRenderStream::getCurrentPadding (uint32_t& frames)
    {
        if (! initialised)
            return hr::notInitialized;
        if (auto r = check(); failed (r))
            return r;
        frames = (uint32_t) bus->getPadding (writer);
        return hr::ok;
    }

    HResult SimRenderStream::write (const float* interleaved, uint32_t frames)
    {
        if (! serviceTaken)
            return hr::notInitialized;
        if (auto r = check(); failed (r))
            return r;
        // Only the free room, `bufferFrames` minus the writer's padding, may be written. E.g. with
        // a 960-frame buffer and 700 pending, at most 260 frames fit.
        if (frames > bufferFrames - (uint32_t) bus->getPadding (writer))
            return hr::bufferTooLarge;

        if (interleaved == nullptr)
        {
            // A null buffer hands the frame count to the bus with no channel data.
            bus->write (writer, nullptr, 0, (int) frames);
            return hr::ok;
        }

        // Resizing without keeping contents and without reallocating lets repeated writes reuse
        // the same memory.
        planes.setSize (format.numChannels, (int) frames, false, false, true);
        for (int ch = 0; ch < format.numChannels; ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                planes.setSample (ch, (int) i, interleaved[i * (uint32_t) format.numChannels + (uint32_t) ch]);
        bus->write (writer, planes.getArrayOfReadPointers(), format.numChannels, (int) frames);
        return hr::ok;
    }

    HResult SimRenderStream::start()
    {
        if (! initialised)
            return hr::notInitialized;
        if (auto r = check(); failed (r))
            return r;
        // The started flag makes repeated starts count once, so the machine's stream count moves
        // by at most one per stream.
        if (! started)
        {
            started = true;
            machine->streamStarted (id, 1);
        }
        return hr::ok;
    }

    HResult SimRenderStream::stop()
    {
        // Stopping a stream that never started does nothing, which lets the destructor call it
        // unconditionally.
        if (started)
        {
            started = false;
            machine->streamStarted (id, -1);
        }
        return hr::ok;
    }
} // namespace platform::sim
