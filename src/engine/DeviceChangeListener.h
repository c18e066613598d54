#pragma once

#include <juce_events/juce_events.h>

class AudioEngine;

/** Polls the physical playback endpoints every 500 ms on the message thread and
    asks the engine for a restart when headphones appear or disappear; any other
    change of the endpoint list is only logged. Created by the engine once the
    FlexASIO device exists and deleted at shutdown; the timer runs the whole time. */
class DeviceChangeListener : public juce::Timer
{
public:
    /** The engine (not owned) is asked for a restart; with nullptr the poll only logs. */
    explicit DeviceChangeListener (AudioEngine* engineToNotify);
    ~DeviceChangeListener() override;

    /** One poll. */
    void timerCallback() override;

    /** The friendly names of the active playback endpoints in Windows' order,
        without the virtual ones ("Hi-Fi Cable", "VB-Audio", "Virtual", "NVIDIA",
        letter case ignored); empty when the endpoints cannot be read. */
    static juce::StringArray getPhysicalOutputDeviceNames();

    /** Whether a name is a headphone name ("Headphone", letter case ignored). */
    static bool isHeadphoneName (const juce::String& name);

    static constexpr int pollIntervalMs = 500;

private:
    int pollCount = 0;
    AudioEngine* engine = nullptr;
    juce::StringArray lastDevices;
    bool headphonesConnected = false;

    JUCE_DECLARE_NON_COPYABLE (DeviceChangeListener)
};
