#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into an orderly quit on Linux, where they stand for
    Windows ending the user's log-on: the handler only sets a flag, and a timer
    on the message thread hands the request on, so shutdown still restores the
    playback device and writes the session. Elsewhere it does nothing.
    Message thread only; one at a time. */
class QuitSignalWatcher : private juce::Timer
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuit;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};
