/*
 * Tests SimpleView on a fake backend, with no window and no ticking. The tests cover the start
 * state, how a blend maps to processor enable, chain bypass and mode text, the knob's off and on
 * toggle with its remembered blend, the knob's hit area, the layout at 280 by 420, the busy
 * overlay and the advanced button. Each write through the view is read back from the fake's
 * recorded fields.
 */
#include "SimpleViewFakeBackend.h"

#include <gtest/gtest.h>

namespace
{
    using FakeBackend = testing_support::FakeViewBackend;

    // A single left-button press at p on c, with p as both the event position and the mouse-down
    // position.
    juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
    }

    class SimpleViewTest : public ::testing::Test
    {
    protected:
        FakeBackend backend;
        SimpleView view { backend };

        juce::String modeText() { return view.getModeLabel().getText(); }
        juce::Colour modeColour() { return view.getModeLabel().findColour (juce::Label::textColourId); }
        void click (juce::Point<float> p) { view.mouseDown (pressAt (view, p)); }
    };

    // The slider runs 0 to 100, so the fake's starting blend of 1 shows as 100. The view is never
    // put on screen, so nothing ticks.
    TEST_F (SimpleViewTest, StartsReadyAtTheProcessorsBlend)
    {
        EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 280, 420));
        EXPECT_EQ (modeText(), "READY");
        EXPECT_EQ (modeColour(), juce::Colour (0xff9ca3af));
        EXPECT_EQ (view.getBlendSlider().getValue(), 100.0);
        EXPECT_EQ (view.getLastBlend(), 1.0f);
        EXPECT_EQ (backend.saves, 0) << "building the view changes nothing";
        EXPECT_FALSE (view.isTimerRunning()) << "off screen, nothing ticks";
    }

    // The cases run in order on one view and trace the thresholds. The processor turns on between
    // 0.001 and 0.005, while the text still reads bypass at 0.005. The text then changes at 0.01,
    // 0.4, 0.6 and 0.99, and the colour moves with the blend. Every applyBlend saves exactly once.
    TEST_F (SimpleViewTest, BlendSetsProcessorChainAndModeText)
    {
        struct Case
        {
            float b;
            bool enabled, chainBypassed;
            const char* text;
            juce::uint32 colour;
        };
        const Case cases[] = {
            { 0.0f, false, true, "ORIGINAL (BYPASS)", 0xff323232 },
            { 0.001f, false, true, "ORIGINAL (BYPASS)", 0xff323232 },
            { 0.005f, true, false, "ORIGINAL (BYPASS)", 0xff333232 },
            { 0.01f, true, false, "SUBTLE BLEND", 0xff343332 },
            { 0.39f, true, false, "SUBTLE BLEND", 0xff817237 },
            { 0.4f, true, false, "PARALLEL COMPRESSION", 0xff847438 },
            { 0.5f, true, false, "PARALLEL COMPRESSION", 0xff988439 },
            { 0.6f, true, false, "HEAVY BLEND", 0xffad953b },
            { 0.98f, true, false, "HEAVY BLEND", 0xfffad340 },
            { 0.99f, true, false, "TORVELIN", 0xfffcd540 },
            { 1.0f, true, false, "TORVELIN", 0xffffd741 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.b);
            const auto savesBefore = backend.saves;
            view.applyBlend (c.b);
            EXPECT_EQ (backend.blend, c.b);
            EXPECT_EQ (backend.saves, savesBefore + 1);
            EXPECT_EQ (backend.enabled, c.enabled);
            EXPECT_EQ (backend.chainBypassed, c.chainBypassed);
            EXPECT_EQ (modeText(), c.text);
            EXPECT_EQ (modeColour(), juce::Colour (c.colour));
        }
    }

    // The slider value maps linearly to the blend (100 to 1.0). Synchronous notification makes the
    // view's change handler run before the checks.
    TEST_F (SimpleViewTest, DraggingTheTrackToEitherEnd)
    {
        struct Case
        {
            double sliderValue;
            float blend;
            bool enabled;
            const char* text;
            juce::Colour colour;
        };
        const Case cases[] = {
            { 0.0, 0.0f, false, "ORIGINAL (BYPASS)", juce::Colour (50, 50, 50) },
            { 100.0, 1.0f, true, "TORVELIN", juce::Colour (255, 215, 65) },
        };

        for (const auto& c : cases)
        {
            view.getBlendSlider().setValue (c.sliderValue, juce::sendNotificationSync);
            EXPECT_EQ (backend.blend, c.blend);
            EXPECT_EQ (backend.enabled, c.enabled);
            EXPECT_EQ (backend.chainBypassed, ! c.enabled);
            EXPECT_EQ (modeText(), c.text);
            EXPECT_EQ (modeColour(), c.colour);
        }
    }

    // Off remembers 0.7 and moves the slider to 0, and on restores both. The knob path sets
    // colours that differ from the applyBlend table. After turning on it reads TORVELIN, although
    // applyBlend at 0.7 would give HEAVY BLEND.
    TEST_F (SimpleViewTest, KnobClickOffAndOnRestoresTheRememberedBlend)
    {
        const auto knob = view.getKnobHitArea().getCentre();
        view.getBlendSlider().setValue (70.0, juce::sendNotificationSync);
        ASSERT_FLOAT_EQ (backend.blend, 0.7f);

        click (knob);
        EXPECT_EQ (backend.blend, 0.0f);
        EXPECT_FLOAT_EQ (view.getLastBlend(), 0.7f);
        EXPECT_EQ (view.getBlendSlider().getValue(), 0.0);
        EXPECT_FALSE (backend.enabled);
        EXPECT_TRUE (backend.chainBypassed);
        EXPECT_EQ (modeText(), "ORIGINAL (BYPASS)");
        EXPECT_EQ (modeColour(), juce::Colour (0xff505050));

        click (knob);
        EXPECT_FLOAT_EQ (backend.blend, 0.7f);
        EXPECT_EQ (view.getBlendSlider().getValue(), 70.0);
        EXPECT_TRUE (backend.enabled);
        EXPECT_FALSE (backend.chainBypassed);
        EXPECT_EQ (modeText(), "TORVELIN");
        EXPECT_EQ (modeColour(), juce::Colour (0xffd4af37));
    }

    // Each case uses a fresh backend and view. For each of these small blends, 0.01 included, a
    // knob click turns processing on at full blend with the slider at 100.
    TEST_F (SimpleViewTest, KnobClickWithNothingRememberedRestoresFullBlend)
    {
        struct Case
        {
            float blendBeforeClick;
            float expectedAfter;
        };
        // 0.005 runs the processor but counts as off for the knob.
        for (auto c : { Case { 0.0f, 1.0f }, Case { 0.005f, 1.0f }, Case { 0.01f, 1.0f } })
        {
            SCOPED_TRACE (c.blendBeforeClick);
            FakeBackend b;
            SimpleView v (b);
            v.applyBlend (c.blendBeforeClick);
            v.mouseDown (pressAt (v, v.getKnobHitArea().getCentre()));
            EXPECT_EQ (b.blend, c.expectedAfter);
            EXPECT_TRUE (b.enabled);
            EXPECT_FALSE (b.chainBypassed);
            EXPECT_EQ (v.getBlendSlider().getValue(), 100.0);
        }
    }

    // The hit area is half-open: the left and top edges count, the right and bottom do not.
    // Corners of the square count although they lie outside the drawn circle. Each click toggles,
    // so the blend before each click is compared rather than a fixed value.
    TEST_F (SimpleViewTest, KnobHitAreaIsTheHalfOpenBoundingSquare)
    {
        // At 280 by 420 the knob is 140 wide, centred at (140, 195).
        EXPECT_EQ (view.getKnobHitArea(), juce::Rectangle<float> (70.0f, 125.0f, 140.0f, 140.0f));

        struct Case
        {
            juce::Point<float> p;
            bool toggles;
        };
        const Case cases[] = {
            { { 70.0f, 125.0f }, true },       // corner of the square, outside the circle
            { { 209.9f, 264.9f }, true },      // far corner, still inside
            { { 210.0f, 195.0f }, false },     // right edge is outside
            { { 140.0f, 265.0f }, false },     // bottom edge is outside
            { { 140.0f, 20.0f }, false },      // the title
            { { 69.9f, 195.0f }, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.p.toString());
            const auto before = backend.blend;
            click (c.p);
            EXPECT_EQ (backend.blend != before, c.toggles);
        }
    }

    // The mode label sits where the painter draws the mode text, and is hidden because the text is
    // painted. The status label and cancel button stay hidden until the view is busy.
    TEST_F (SimpleViewTest, LayoutAt280By420)
    {
        EXPECT_EQ (view.getBlendSlider().getBounds(), juce::Rectangle<int> (35, 285, 210, 40));
        EXPECT_EQ (view.getModeLabel().getBounds(), juce::Rectangle<int> (20, 340, 240, 25));
        EXPECT_EQ (SimpleViewPainter::modeTextBounds (280.0f, 420.0f), juce::Rectangle<int> (20, 340, 240, 25));
        EXPECT_FALSE (view.getModeLabel().isVisible());
        EXPECT_EQ (view.getAdvancedButton().getBounds(), juce::Rectangle<int> (50, 370, 180, 40));
        EXPECT_EQ (view.getAdvancedButton().getButtonText(), "ADVANCED");
        EXPECT_FALSE (view.getStatusLabel().isVisible());
        EXPECT_FALSE (view.getCancelButton().isVisible());
    }

    // Going busy shows the status and cancel controls over the upper part of the view. Ending it
    // clears the text and collapses the label's bounds, and the text passed with false is not
    // used.
    TEST_F (SimpleViewTest, BusyOverlayComesAndGoes)
    {
        view.setStatus (true, "Loading TvGain...");
        EXPECT_TRUE (view.isBusy());
        EXPECT_EQ (view.getStatusLabel().getText(), "Loading TvGain...");
        EXPECT_TRUE (view.getStatusLabel().isVisible());
        EXPECT_TRUE (view.getCancelButton().isVisible());
        EXPECT_EQ (view.getStatusLabel().getBounds(), juce::Rectangle<int> (20, 20, 240, 190));
        EXPECT_EQ (view.getCancelButton().getBounds(), juce::Rectangle<int> (70, 220, 140, 30));
        EXPECT_EQ (view.getCancelButton().getButtonText(), "Cancel");

        view.setStatus (false, "ignored");
        EXPECT_FALSE (view.isBusy());
        EXPECT_EQ (view.getStatusLabel().getText(), "");
        EXPECT_FALSE (view.getStatusLabel().isVisible());
        EXPECT_FALSE (view.getCancelButton().isVisible());
        EXPECT_TRUE (view.getStatusLabel().getBounds().isEmpty());
    }

    // triggerClick delivers the click through the message loop, so the loop runs briefly before
    // counting. The advanced button must not touch the blend.
    TEST_F (SimpleViewTest, AdvancedButtonCallsItsSeam)
    {
        int clicks = 0;
        view.onAdvancedClicked = [&clicks] { ++clicks; };
        view.getAdvancedButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (clicks, 1);
        EXPECT_EQ (backend.saves, 0);
    }
} // namespace
