/*
 * Registers three Windows Audio device types, each built with one of the three names, then one
 * ASIO type, so the manager lists them in that order.
 */
#include "platform/PlatformAudioDeviceTypes.h"

#include "platform/sim/SimAsioDeviceType.h"
#include "platform/sim/SimWasapiDeviceType.h"

namespace platform
{
    void addPlatformAudioDeviceTypes (juce::AudioDeviceManager& manager)
    {
        for (auto* name : { "Windows Audio", "Windows Audio (Exclusive Mode)", "Windows Audio (Low Latency Mode)" })
            manager.addAudioDeviceType (std::make_unique<sim::SimWasapiDeviceType> (name));
        manager.addAudioDeviceType (std::make_unique<sim::SimAsioDeviceType>());
    }
} // namespace platform
