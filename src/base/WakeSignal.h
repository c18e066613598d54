#pragma once

#include <memory>

/** A counting wake-up between threads: every signal() lets one wait() return.
    signal() never blocks, never allocates and never takes a lock, so the audio
    thread may call it; at most it asks the system to wake a sleeping waiter. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    /** [any thread, real-time safe] */
    void signal() noexcept;

    /** [any thread but the audio thread] Sleeps until signalled, then takes the signal. */
    void wait() noexcept;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

private:
    struct Native;
    std::unique_ptr<Native> native;
};
