/*
 * Sends every engine sleep through one replaceable hook, and falls back to juce::Thread::sleep
 * when no hook is set.
 */
#include "engine/EngineSleep.h"

#include <juce_core/juce_core.h>

namespace
{
    std::function<void (int)>& hook()
    {
        static std::function<void (int)> h;
        return h;
    }
} // namespace

namespace engine_clock
{
    void sleepMs (int milliseconds)
    {
        // An empty hook means the real sleep.
        if (auto& h = hook())
            h (milliseconds);
        else
            juce::Thread::sleep (milliseconds);
    }

    void setSleepHookForTesting (std::function<void (int)> newHook)
    {
        hook() = std::move (newHook);
    }
} // namespace engine_clock
