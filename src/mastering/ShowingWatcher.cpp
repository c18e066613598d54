/*
 * Reports whether a component is showing to a callback, once at construction and again on each
 * visibility change, and runs() makes a callback that starts or stops a timer to match.
 * setVisibleReleasingNativeWindow creates a window's native peer before showing it and removes the
 * peer after hiding it.
 */
#include "mastering/ShowingWatcher.h"

ShowingWatcher::ShowingWatcher (juce::Component& component, Callback callback)
    : juce::ComponentMovementWatcher (&component)
    , watched (component)
    , onChange (std::move (callback))
{
    if (onChange)
        onChange (watched.isShowing());
}

ShowingWatcher::~ShowingWatcher() = default;

void ShowingWatcher::componentVisibilityChanged()
{
    if (onChange)
        onChange (watched.isShowing());
}

ShowingWatcher::Callback ShowingWatcher::runs (juce::Timer& timer, int intervalMs)
{
    return [&timer, intervalMs] (bool showing)
    {
        if (! showing)
            timer.stopTimer();
        else if (! timer.isTimerRunning())
            timer.startTimer (intervalMs);
    };
}

bool setVisibleReleasingNativeWindow (juce::DocumentWindow& window, bool shouldBeVisible)
{
    const auto makesNativeWindow = shouldBeVisible && ! window.isOnDesktop();
    if (makesNativeWindow)
        window.addToDesktop();

    window.juce::DocumentWindow::setVisible (shouldBeVisible);

    if (! shouldBeVisible && window.isOnDesktop())
        window.removeFromDesktop();

    return makesNativeWindow;
}
