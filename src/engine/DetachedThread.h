#pragma once

#include <functional>

/** [any thread] Runs the job on a new thread of its own that nobody joins;
    false when no thread could be started (the job is then not run).

    In place of juce::Thread::launch: JUCE 7.0.5's self-deleting thread object
    can end and free its start lock while startThread still holds it, so a
    short job makes it unlock freed memory. */
bool launchDetachedThread (std::function<void()> job);
