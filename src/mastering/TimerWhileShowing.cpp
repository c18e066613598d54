/*
 * Keeps a timer running only while the watched component is showing, checked at construction and
 * whenever the watcher reports a change.
 */
#include "mastering/TimerWhileShowing.h"

TimerWhileShowing::TimerWhileShowing (juce::Component& c, juce::Timer& t, int interval)
    : juce::ComponentMovementWatcher (&c)
    , watched (c)
    , timer (t)
    , intervalMs (interval)
{
    update();
}

void TimerWhileShowing::update()
{
    if (watched.isShowing())
    {
        if (! timer.isTimerRunning())
            timer.startTimer (intervalMs);
    }
    else
    {
        timer.stopTimer();
    }
}
