#include "base/WakeSignal.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <chrono>
    #include <semaphore.h>
    #include <thread>
#endif

// A semaphore from the system: posting one is a single atomic step, with a
// wake-up call only when a waiter sleeps (a condition variable would want its
// mutex taken by the poster).
#if JUCE_WINDOWS
struct WakeSignal::Native
{
    HANDLE semaphore = CreateSemaphoreW (nullptr, 0, LONG_MAX, nullptr);
    ~Native() { CloseHandle (semaphore); }
};

void WakeSignal::signal() noexcept { ReleaseSemaphore (native->semaphore, 1, nullptr); }
void WakeSignal::wait() noexcept { WaitForSingleObject (native->semaphore, INFINITE); }
#else
struct WakeSignal::Native
{
    Native() : usable (sem_init (&semaphore, 0, 0) == 0) {}
    ~Native()
    {
        if (usable)
            sem_destroy (&semaphore);
    }

    sem_t semaphore;
    const bool usable;
};

void WakeSignal::signal() noexcept
{
    if (native->usable)
        sem_post (&native->semaphore);
}

void WakeSignal::wait() noexcept
{
    // Where the system has no unnamed semaphores, a short nap instead of a busy loop.
    if (! native->usable)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return;
    }

    while (sem_wait (&native->semaphore) != 0 && errno == EINTR)
    {
    }
}
#endif

WakeSignal::WakeSignal() : native (std::make_unique<Native>()) {}
WakeSignal::~WakeSignal() = default;
