#include "app/QuitSignalWatcher.h"

#include <csignal>

#if JUCE_LINUX || JUCE_BSD
    #include <cerrno>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    // Read end watched by the message loop, write end used by the handler.
    int wakePipe[2] = { -1, -1 };

    extern "C" void onQuitSignal (int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1); // async-signal-safe; a full pipe already says enough
        errno = savedErrno;
    }
   #endif
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
   #if JUCE_LINUX || JUCE_BSD
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], [this] (int) { handleSignal(); });
    std::signal (SIGINT, onQuitSignal);
    std::signal (SIGTERM, onQuitSignal);
   #endif
}

QuitSignalWatcher::~QuitSignalWatcher()
{
   #if JUCE_LINUX || JUCE_BSD
    if (wakePipe[0] < 0)
        return;

    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (wakePipe[0]);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
   #endif
}

void QuitSignalWatcher::handleSignal()
{
   #if JUCE_LINUX || JUCE_BSD
    char bytes[64];
    while (::read (wakePipe[0], bytes, sizeof (bytes)) > 0)
    {
    }

    if (quitting)
        return;

    // A second signal while shutting down takes the default road and ends the process.
    quitting = true;
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);

    if (onQuit)
        onQuit();
   #endif
}
