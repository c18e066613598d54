#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Puts a top-level window shown again back where it was when it was hidden,
    whole on a screen.

    A window manager frames a window with its title bar, and places a window
    by its frame. A native window that does not know its frame yet (a new one,
    made each time a window that gave up its own is shown) is placed as if it
    had none, so its content lands a title bar lower each time; one that hid
    its native window may come back wherever the window manager likes. So the
    window's place and frame are noted as it hides, and the place is asked for
    again, frame included, before the native window is mapped.

    Message thread only.
*/
namespace WindowPlacement
{
    /** Notes where a visible window is, and its frame; call it just before hiding it. */
    void rememberPlace (juce::Component& window);

    /** Moves a window about to show to its remembered place (or where it is,
        when none), whole on a screen; call it after its native window exists
        and before it is made visible. */
    void restorePlace (juce::Component& window);

    /** The bounds moved, keeping their size, so that with the frame around them
        they lie inside the user area of the display they are mostly on. When
        they are too big for it, their top left (the title bar) stays inside. */
    juce::Rectangle<int> wholeOnScreen (juce::Rectangle<int> bounds, juce::BorderSize<int> frame);

    /** wholeOnScreen within the given area. */
    juce::Rectangle<int> wholeWithin (juce::Rectangle<int> bounds, juce::BorderSize<int> frame, juce::Rectangle<int> area);
} // namespace WindowPlacement
