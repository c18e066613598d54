#include "app/QuitSignalWatcher.h"

#include <csignal>

namespace
{
    volatile std::sig_atomic_t quitRequested = 0;

    extern "C" void onQuitSignal (int) { quitRequested = 1; }
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    quitRequested = 0;
   #if JUCE_LINUX || JUCE_BSD
    std::signal (SIGINT, onQuitSignal);
    std::signal (SIGTERM, onQuitSignal);
    startTimer (100);
   #endif
}

QuitSignalWatcher::~QuitSignalWatcher()
{
   #if JUCE_LINUX || JUCE_BSD
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
   #endif
}

void QuitSignalWatcher::timerCallback()
{
    if (quitRequested == 0)
        return;

    // A second signal while shutting down takes the default road and ends the process.
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    quitRequested = 0;
    stopTimer();

    if (onQuit)
        onQuit();
}
