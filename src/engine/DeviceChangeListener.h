#pragma once

#include <juce_events/juce_events.h>

class AudioEngine;

/** Polls the physical playback endpoints every 500 ms on the message thread and
    asks the engine for a restart when headphones appear or disappear. */
class DeviceChangeListener : public juce::Timer
{
public:
    explicit DeviceChangeListener (AudioEngine* engineToNotify);
    ~DeviceChangeListener() override;

    void timerCallback() override;

private:
    int pollCount = 0;
    AudioEngine* engine = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DeviceChangeListener)
};
