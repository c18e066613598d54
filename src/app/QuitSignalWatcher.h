#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT and SIGTERM into an orderly quit on Linux, where they stand for
    Windows ending the user's log-on: the handler only writes a byte into a
    pipe that the message loop watches, so the request is handed on on the
    message thread, with nothing polling in between, and shutdown still
    restores the playback device and writes the session. Elsewhere it does
    nothing. Message thread only; one at a time. */
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher();

private:
    void handleSignal();

    std::function<void()> onQuit;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalWatcher)
};
