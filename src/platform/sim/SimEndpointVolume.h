/*
 * Declares the volume control bound to one simulated endpoint id, answering the `EndpointVolume`
 * calls against a shared machine. Clients registered through it are kept under its own mutex so
 * that destruction can detach any still attached.
 */
#pragma once

#include "platform/EndpointVolume.h"
#include "platform/sim/SimulatedMachine.h"

#include <vector>

namespace platform::sim
{
    /** The volume control of one simulated endpoint. [any thread] */
    class SimEndpointVolume : public EndpointVolume
    {
    public:
        SimEndpointVolume (std::shared_ptr<SimulatedMachine>, const juce::String& endpointId);
        ~SimEndpointVolume() override;

        HResult getMasterVolumeScalar (float&) override;
        HResult setMasterVolumeScalar (float) override;
        HResult getMute (bool&) override;
        HResult setMute (bool) override;
        HResult registerNotify (VolumeNotificationClient*) override;
        HResult unregisterNotify (VolumeNotificationClient*) override;

    private:
        // Returns `deviceInvalidated` when the endpoint is gone or inactive.
        HResult check() const; // the endpoint still exists and is active

        const std::shared_ptr<SimulatedMachine> machine;
        const juce::String id;
        std::mutex clientsLock;
        std::vector<VolumeNotificationClient*> clients;
    };
} // namespace platform::sim
