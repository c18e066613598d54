#pragma once

#include "app/AutoRoutingLog.h"
#include "base/DebugLog.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include "TestSupport.h"

namespace app_testing
{
    inline const juce::String speakers = "Speakers (Realtek(R) Audio)";

    /** A temporary data folder and a fresh simulated machine (a cable and
        speakers as the default), with both logs writing into that folder. */
    struct RoutingFixtureBase
    {
        explicit RoutingFixtureBase (const platform::sim::MachineDescription& description = platform::sim::MachineDescription::defaultMachine())
            : machine (description)
        {
            resetAutoRoutingLogForTesting();
            resetDebugLogForTesting();
        }

        ~RoutingFixtureBase()
        {
            resetAutoRoutingLogForTesting();
            resetDebugLogForTesting();
        }

        /** The "[AutoRouting] " lines logged so far, without prefix and line end. */
        juce::StringArray routingLines() const
        {
            flushDebugLog();
            juce::StringArray lines, result;
            lines.addLines (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString());
            for (auto& line : lines)
                if (line.startsWith ("[AutoRouting] "))
                    result.add (line.fromFirstOccurrenceOf ("[AutoRouting] ", false, false).trimCharactersAtEnd ("\r"));
            return result;
        }

        juce::File originalDeviceFile() const { return folders.dataFolder().getChildFile ("original_audio_device.xml"); }

        /** As the start-up routing leaves the machine: applications play into the cable. */
        void makeCableDefaultForEveryRole()
        {
            for (auto role : { platform::DeviceRole::multimedia, platform::DeviceRole::communications, platform::DeviceRole::console })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
        }

        bool cableIsDefaultForEveryRole() const
        {
            for (auto role : { platform::DeviceRole::multimedia, platform::DeviceRole::communications, platform::DeviceRole::console })
                if (machine->defaultEndpointId (role) != machine->cableId())
                    return false;
            return true;
        }

        testing_support::ScopedTempFolders folders;
        platform::sim::ScopedSimulatedMachine machine;
    };
} // namespace app_testing
