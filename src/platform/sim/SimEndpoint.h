#pragma once

#include "platform/sim/EndpointBus.h"
#include "platform/sim/SimulatedMachine.h"

namespace platform::sim
{
    /** One playback endpoint of the simulated machine (guarded by the machine's lock). */
    struct SimulatedMachine::Endpoint
    {
        juce::String id, name;
        bool active = true;
        bool nameReadable = true;
        bool isCable = false;
        float volume = 1.0f;
        bool muted = false;
        std::shared_ptr<EndpointBus> bus;
        std::vector<VolumeNotificationClient*> clients;
        int runningStreams = 0;
    };
} // namespace platform::sim
