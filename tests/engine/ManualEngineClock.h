#pragma once

#include "engine/EngineSleep.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace testing_support
{
    /** A pumped stand-in for the engine's clock. Delayed calls (through
        scheduler()) wait until the test advances time; pauses (the sleep hook,
        installed for its lifetime) return at once but move time on, as the
        message thread is blocked meanwhile and no delayed call runs inside one.
        Message thread only. */
    class ManualEngineClock
    {
    public:
        ManualEngineClock()
        {
            engine_clock::setSleepHookForTesting ([this] (int ms)
                                                  {
                                                      sleeps.push_back (ms);
                                                      now += ms;
                                                  });
        }

        ~ManualEngineClock()
        {
            engine_clock::setSleepHookForTesting (nullptr);
        }

        /** A scheduler for AudioEngine::setDelayedCallSchedulerForTesting. */
        std::function<void (int, std::function<void()>)> scheduler()
        {
            return [this] (int ms, std::function<void()> call)
            {
                requestedDelays.push_back (ms);
                pending.emplace (now + ms, std::move (call));
            };
        }

        /** Moves time on, running every call that falls due, in due order
            (calls scheduled meanwhile run too when they fall within the span). */
        void advance (long long milliseconds)
        {
            const auto end = now + milliseconds;
            while (! pending.empty() && pending.begin()->first <= end)
            {
                auto due = pending.begin();
                now = std::max (now, due->first);
                auto call = std::move (due->second);
                pending.erase (due);
                call();
            }
            now = std::max (now, end);
        }

        /** Runs every pending call, however far away, until none is left. */
        void runAll()
        {
            while (! pending.empty())
                advance (std::max (0LL, pending.begin()->first - now));
        }

        size_t pendingCount() const { return pending.size(); }

        long long now = 0;
        std::vector<int> requestedDelays;
        std::vector<int> sleeps;

    private:
        std::multimap<long long, std::function<void()>> pending;

        JUCE_DECLARE_NON_COPYABLE (ManualEngineClock)
    };
} // namespace testing_support
