#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a timer only while a component is showing: started when it and every
    parent up to its window are visible, stopped as soon as one of them is
    hidden or taken off the screen. A display that nobody can see then costs
    nothing at all. Message thread only. */
class TimerWhileShowing : private juce::ComponentMovementWatcher
{
public:
    TimerWhileShowing (juce::Component& watched, juce::Timer& timer, int intervalMs);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void update();

    juce::Component& watched;
    juce::Timer& timer;
    const int intervalMs;
};
