#include "base/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Signals are counted, so one given before anybody waits is not lost: the log
// writer relies on that for a line posted just as it goes to sleep.
TEST (WakeSignal, SignalsGivenBeforeWaitingAreKept)
{
    WakeSignal wake;
    std::thread poster ([&] {
        for (int i = 0; i < 3; ++i)
            wake.signal();
    });
    poster.join();

    for (int i = 0; i < 3; ++i)
        wake.wait(); // would hang if a signal were lost
}

TEST (WakeSignal, WakesAWaiterAsleepOnAnotherThread)
{
    WakeSignal wake, ready;
    std::atomic<int> wokenUp { 0 };

    std::thread waiter ([&] {
        ready.signal();
        wake.wait();
        ++wokenUp;
        wake.wait();
        ++wokenUp;
    });

    ready.wait();
    wake.signal();
    wake.signal();
    waiter.join();
    EXPECT_EQ (wokenUp.load(), 2);
}
