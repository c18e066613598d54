#pragma once

// Checks that a top-level window hidden and shown again comes back where it
// was, and whole on the screen. Without a window manager (Xvfb) a native
// window is never moved by anyone else, so a window that drifts or stays off
// the screen here has been moved by the app itself.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

namespace window_testing
{
    inline void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    /** Pumps messages until the condition holds (a window manager places a
        window a little later), for two seconds at most; returns whether it held. */
    inline bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pump();
        return condition();
    }

    /** The frame a window manager put around the window (none without one). */
    inline juce::BorderSize<int> frameOf (juce::Component& window)
    {
        if (auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return *frame;
        return {};
    }

    /** Hides (as its owner does) and shows the window several times at a place
        of its own; it must come back exactly there each time. */
    inline void expectHideAndShowKeepItsPlace (juce::DocumentWindow& window, const std::function<void()>& hide, int cycles = 6)
    {
        const juce::Point<int> place (137, 211);
        window.setTopLeftPosition (place);
        ASSERT_TRUE (pumpUntil ([&] { return window.getScreenPosition() == place; }));
        const auto placed = window.getScreenBounds();

        for (int i = 0; i < cycles; ++i)
        {
            SCOPED_TRACE ("cycle " + std::to_string (i));
            hide();
            pump();
            ASSERT_FALSE (window.isVisible());
            window.setVisible (true);
            pumpUntil ([&] { return window.isShowing() && window.getScreenBounds() == placed; });
            ASSERT_TRUE (window.isShowing());
            EXPECT_EQ (window.getScreenBounds(), placed);
            EXPECT_EQ (window.getScreenPosition(), placed.getPosition());
        }
    }

    /** A window left partly off the screen (by a window manager, a display
        unplugged, a size the screen cannot hold) is shown again whole, its
        frame included. */
    inline void expectShownAgainWholeOnTheScreen (juce::DocumentWindow& window, const std::function<void()>& hide)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        const auto area = display->userArea;
        const auto w = window.getWidth(), h = window.getHeight();
        ASSERT_LE (w, area.getWidth());
        ASSERT_LE (h, area.getHeight());

        struct Case
        {
            const char* name;
            juce::Point<int> placed, shown; // shown: where it lands without a frame
        };
        const Case cases[] = {
            { "above and left of the screen", { area.getX() - 150, area.getY() - 90 }, area.getPosition() },
            { "past the right and bottom edges", { area.getRight() - w / 2, area.getBottom() - h / 3 }, { area.getRight() - w, area.getBottom() - h } },
            { "above the screen only", { area.getX() + 40, area.getY() - 5 }, { area.getX() + 40, area.getY() } },
            { "whole already", { area.getX() + 10, area.getY() + 20 }, { area.getX() + 10, area.getY() + 20 } },
        };

        const auto framedBounds = [&window] { return frameOf (window).addedTo (window.getScreenBounds()); };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            window.setTopLeftPosition (c.placed);
            pump();
            hide();
            pump();
            window.setVisible (true);
            // A window manager frames a new native window a little later.
            pumpUntil ([&] { return area.contains (framedBounds()) && (! frameOf (window).isEmpty() || window.getScreenPosition() == c.shown); });
            EXPECT_TRUE (area.contains (framedBounds())) << framedBounds().toString();
            EXPECT_EQ (window.getScreenBounds().getWidth(), w);
            EXPECT_EQ (window.getScreenBounds().getHeight(), h);
            if (frameOf (window).isEmpty())
            {
                EXPECT_EQ (window.getScreenPosition(), c.shown);
            }
        }
    }
} // namespace window_testing
