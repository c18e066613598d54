#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace app_testing
{
    /** A wait is a limit, not an expectation: a sanitizer build on a loaded
        machine stretches every limit by TORVELIN_TEST_WAIT_SCALE. */
    inline int scaledWaitMs (int ms)
    {
        static const int scale = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("TORVELIN_TEST_WAIT_SCALE", "1").getIntValue());
        return ms * scale;
    }

    /** Runs the message loop until the condition holds or the (scaled) time is
        up; returns the condition's last value. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) scaledWaitMs (timeoutMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    /** Runs whatever is already posted to the message loop. */
    inline void pumpPending (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
} // namespace app_testing
