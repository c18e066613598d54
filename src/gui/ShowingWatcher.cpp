/*
 * Implements ShowingWatcher, which passes the watched component's isShowing to its callback once
 * at construction and again whenever JUCE reports a visibility or peer change. It also holds two
 * helpers that a window's setVisible override calls to hide or show the window, noting and
 * restoring its place through WindowPlacement.
 */
#include "gui/ShowingWatcher.h"

#include "gui/WindowPlacement.h"

ShowingWatcher::ShowingWatcher (juce::Component& component, Callback callback)
    : juce::ComponentMovementWatcher (&component)
    , watched (component)
    , onChange (std::move (callback))
{
    // The state is reported at once, so a timer made by runs starts straight away when the
    // component is already on screen. An empty callback is allowed and skipped.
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
        // The timer is started only when it is not already running, because calling startTimer on
        // a running timer would restart its countdown.
        if (! showing)
            timer.stopTimer();
        else if (! timer.isTimerRunning())
            timer.startTimer (intervalMs);
    };
}

bool setVisibleReleasingNativeWindow (juce::DocumentWindow& window, bool shouldBeVisible)
{
    if (! shouldBeVisible)
    {
        // rememberPlace expects a visible window that still has its native window; in any other
        // case the place noted earlier is kept.
        if (window.isVisible() && window.isOnDesktop())
            WindowPlacement::rememberPlace (window);

        // The base class is named so that the call does not re-enter the window's own setVisible
        // override, which is what calls this function.
        window.juce::DocumentWindow::setVisible (false);
        if (window.isOnDesktop())
            window.removeFromDesktop();
        return false;
    }

    // For example, a window hidden by this function has no native window, so showing it adds one
    // to the desktop and the function returns true.
    const auto makesNativeWindow = ! window.isOnDesktop();
    if (makesNativeWindow)
        window.addToDesktop();

    // restorePlace runs only after addToDesktop and only for a window not yet visible, which is
    // the order restorePlace requires.
    if (! window.isVisible())
        WindowPlacement::restorePlace (window);

    window.juce::DocumentWindow::setVisible (true);
    return makesNativeWindow;
}

void setVisibleInPlace (juce::DocumentWindow& window, bool shouldBeVisible)
{
    // When nothing changes, the function returns here, so a window already shown is not moved back
    // to its remembered place.
    if (shouldBeVisible == window.isVisible())
        return;

    if (shouldBeVisible)
        WindowPlacement::restorePlace (window);
    else if (window.isOnDesktop())
        WindowPlacement::rememberPlace (window);

    window.juce::DocumentWindow::setVisible (shouldBeVisible);
}
