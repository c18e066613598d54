#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace platform
{
    /** Gives the device manager the platform's device types, in Windows' order:
        "Windows Audio", "Windows Audio (Exclusive Mode)", "Windows Audio (Low
        Latency Mode)" and "ASIO". Call it before anything else asks the manager
        for its types (e.g. in the owner's constructor); the manager then creates
        no types of its own, so nothing of the host's audio is touched.

        "ASIO" lists the installed ASIO drivers (the subkeys of HKLM\SOFTWARE\ASIO);
        its "FlexASIO" device reads FlexASIO.toml from the profile folder when it
        opens and supports hasControlPanel/showControlPanel. */
    void addPlatformAudioDeviceTypes (juce::AudioDeviceManager&);
} // namespace platform
