#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Tells when a component comes on screen and when it leaves it: when it, a
    parent or its window is shown or hidden, or the window is minimised or
    restored. Whatever only the screen shows (an animation, a meter, a repaint
    timer) should run only in between, since the app spends most of its life
    with its window hidden.

    onChange is called once at construction with the current state and then
    on every change. Message thread only.
*/
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    using Callback = std::function<void (bool isShowing)>;

    ShowingWatcher (juce::Component& watched, Callback onChange);
    ~ShowingWatcher() override;

    bool isShowing() const { return watched.isShowing(); }

    /** A callback that runs the timer every intervalMs while showing, and stops it otherwise. */
    static Callback runs (juce::Timer&, int intervalMs);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { componentVisibilityChanged(); }
    void componentVisibilityChanged() override;

    juce::Component& watched;
    Callback onChange;

    JUCE_DECLARE_NON_COPYABLE (ShowingWatcher)
};

/** Shows or hides a top-level window; a hidden one gives up its native window,
    because JUCE wakes every native window at each display frame, hidden or
    not, and windows of this app spend most of their life hidden. Showing it
    again makes a new native window in the place it had when hidden, whole on
    a screen (see WindowPlacement). Returns true when it made one. Call it
    from the window's setVisible override. */
bool setVisibleReleasingNativeWindow (juce::DocumentWindow&, bool shouldBeVisible);

/** Shows or hides a top-level window that keeps its native window; shown
    again, it is where it was when hidden, whole on a screen. Call it from the
    window's setVisible override. */
void setVisibleInPlace (juce::DocumentWindow&, bool shouldBeVisible);
