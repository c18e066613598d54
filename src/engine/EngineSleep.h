#pragma once

#include <functional>

namespace engine_clock
{
    /** Blocks the calling thread for the given time, as the engine's open and
        restart sequences do between driver steps. [message thread] */
    void sleepMs (int milliseconds);

    /** Test seam: replaces the sleep (nullptr puts the real one back), so tests
        can skip or record the waits. */
    void setSleepHookForTesting (std::function<void (int)> hook);
} // namespace engine_clock
