/*
 * Checks the simple view's picture two ways: painter functions rendered straight into images, and
 * a real SimpleView shown in a desktop window over a fake backend with a clock the test controls.
 * The painter tests compare the pixels of neighbouring frames against the area that effectsReach
 * reports, because the view's partial redraws depend on that area containing every change. The
 * on-screen fixture moves time by setting `now` and calling timerCallback directly. It then reads
 * pixels from snapshots or checks the rectangle the view last asked to repaint. The fixed pixel
 * coordinates assume the 280 by 420 size the frames and the view use here.
 */
#include "SimpleViewFakeBackend.h"

#include <gtest/gtest.h>

namespace
{
    using FakeBackend = testing_support::FakeViewBackend;

    // Draws the moving picture of a frame as the view layers it, background first and picture on
    // top, into a transparent ARGB image of the frame's size; title and mode text are not drawn
    // here.
    juce::Image paintFrame (const SimpleViewPainter::Frame& f)
    {
        juce::Image image (juce::Image::ARGB, (int) f.width, (int) f.height, true);
        juce::Graphics g (image);
        SimpleViewPainter::paintBackground (g, f.width, f.height);
        SimpleViewPainter::paintPicture (g, f);
        return image;
    }

    // Turns effectsReach into the pixels it covers: a square of side 2 × reach centred on the
    // geometry's centre, rounded outward and clipped to the frame. A negative reach means the
    // effects may touch anything, so the whole frame is returned. For example, reach 50 around a
    // centre at (140, 195) gives (90, 145, 100, 100).
    juce::Rectangle<int> reachArea (const SimpleViewPainter::Frame& f)
    {
        const auto reach = SimpleViewPainter::effectsReach (f);
        const juce::Rectangle<int> all (0, 0, (int) f.width, (int) f.height);
        if (reach < 0.0f)
            return all;
        const SimpleViewPainter::Geometry k (f.width, f.height);
        // Rounding outward keeps fractional edges covered, and the intersection keeps the
        // rectangle inside the image, so contains() answers for real pixels only.
        return juce::Rectangle<float> (k.cx - reach, k.cy - reach, 2 * reach, 2 * reach).getSmallestIntegerContainer().getIntersection (all);
    }

    // The redraw logic leans on this: between two frames, every pixel that
    // changes lies inside the reach of one of them.
    TEST (SimpleViewPicture, FrameChangesStayWithinTheEffectsReach)
    {
        struct Levels
        {
            float blend, low, sub, transient;
        };
        // Rows run from off, through silent, to loud, so the pairs below cover small reaches as
        // well as large ones.
        const Levels levels[] = {
            { 0.0f, 0.9f, 0.9f, 0.9f }, // off: levels are ignored
            { 1.0f, 0.0f, 0.0f, 0.0f }, // on, silent: the idle comet
            { 0.6f, 0.15f, 0.1f, 0.25f },
            { 1.0f, 0.3f, 0.2f, 0.45f },
            { 1.0f, 0.55f, 0.4f, 0.5f },
            { 0.8f, 0.8f, 0.6f, 0.7f },
            { 1.0f, 0.97f, 0.5f, 0.99f }, // crackles at the edges, flash
        };
        // Frame a takes times[i % 3] and frame b takes times[(i + 1) % 3], so every pair also
        // differs in time; for example, i = 2 pairs 11.37 with 10.0.
        const double times[] = { 10.0, 10.4, 11.37 };

        for (size_t i = 0; i < std::size (levels); ++i)
        {
            // j is i or i + 1, capped at the last row, so each row is paired with itself (only the
            // time changes) and with the next row (levels change too).
            for (size_t j = i; j < std::min (i + 2, std::size (levels)); ++j)
            {
                SimpleViewPainter::Frame a { 280.0f, 420.0f, times[i % 3], levels[i].blend, levels[i].low, levels[i].sub, levels[i].transient };
                SimpleViewPainter::Frame b { 280.0f, 420.0f, times[(i + 1) % 3], levels[j].blend, levels[j].low, levels[j].sub, levels[j].transient };
                if (a.isOn() != b.isOn())
                    continue; // an on/off change redraws everything

                const auto imageA = paintFrame (a), imageB = paintFrame (b);
                // A pixel may change because something left the old reach or entered the new one,
                // so either frame's area is allowed.
                const auto allowed = reachArea (a).getUnion (reachArea (b));
                // changed counts every differing pixel and outside only those the union misses;
                // the loops use the same 280 by 420 as the frames.
                int changed = 0, outside = 0;
                for (int y = 0; y < 420; ++y)
                    for (int x = 0; x < 280; ++x)
                        if (imageA.getPixelAt (x, y) != imageB.getPixelAt (x, y))
                        {
                            ++changed;
                            outside += allowed.contains (x, y) ? 0 : 1;
                        }

                EXPECT_EQ (outside, 0) << "levels " << i << " -> " << j;
                // While on, time alone moves the picture, so even a row paired with itself must
                // differ. Only row 0 is off, and it can only pair with itself, so the off check
                // compares one frame at two times.
                if (a.isOn())
                    EXPECT_GT (changed, 0) << "the picture animates while on";
                else
                    EXPECT_EQ (changed, 0) << "the picture is still while off";
            }
        }
    }

    // The default frame, given only a time, stands for silence. Its reach must miss the band at
    // the top holding the title and the blend track's strip, so quiet frames do not repaint them.
    // A loud low level makes the reach negative, which reachArea turns into the whole frame.
    TEST (SimpleViewPicture, ReachIsSmallForQuietAudioAndEverythingForLoud)
    {
        SimpleViewPainter::Frame quiet;
        quiet.time = 3.0;
        const auto quietArea = reachArea (quiet);
        EXPECT_FALSE (quietArea.intersects (juce::Rectangle<int> (0, 0, 280, 45))) << "the title stays untouched";
        EXPECT_FALSE (quietArea.intersects (juce::Rectangle<int> (35, 307, 210, 16))) << "so does the blend track";

        auto loud = quiet;
        loud.low = 0.95f;
        EXPECT_LT (SimpleViewPainter::effectsReach (loud), 0.0f);
    }

    //==========================================================================
    class SimpleViewOnScreen : public ::testing::Test
    {
    protected:
        // The clock returns `now`, so the animation only moves when a test changes it. The view is
        // put in the window without being owned by it, and is resized with it.
        SimpleViewOnScreen()
        {
            view.setClock ([this] { return now; });
            window.setContentNonOwned (&view, true);
            window.setVisible (true);
        }

        // Detaches the view in the destructor body, before any member is destroyed, so the window
        // never holds a dangling content component.
        ~SimpleViewOnScreen() override { window.clearContentComponent(); }

        // Runs one tick so the view takes up the backend's state and `now`, then captures the view
        // with its child controls at scale 1.
        juce::Image snapshot()
        {
            view.timerCallback();
            return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        }

        // Starts at the same time as the painter tests.
        double now = 10.0;
        FakeBackend backend;
        // Declared after backend, which it is built on, and before window, so it exists when the
        // constructor hands it to the window.
        SimpleView view { backend };
        juce::DocumentWindow window { "", juce::Colours::black, 0, true };
    };

    // Equal channels mean no tint; the tests use this to tell effect colouring from plain drawing.
    bool isGrey (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); }

    TEST_F (SimpleViewOnScreen, ScreenshotWithAudioFlowingKnobOnAndOff)
    {
        backend.levels = { 0.6f, 0.3f, 0.5f };

        // The power symbol's bar at (139, 180); a point on the dial between two
        // ticks; the thumb of the blend track; the title's gold.
        const juce::Point<int> bar (139, 180), dial (219, 205), thumbOn (245, 315), thumbOff (35, 315);

        // The fake backend starts at blend 1, so this first snapshot shows the view on.
        const auto on = snapshot();
        EXPECT_EQ (on.getPixelAt (bar.x, bar.y), juce::Colour (0xff00ff44));
        EXPECT_FALSE (isGrey (on.getPixelAt (dial.x, dial.y))) << "the audio colours the dial";
        EXPECT_GT (on.getPixelAt (thumbOn.x, thumbOn.y).getRed(), 200);
        // A pixel equals its fully opaque copy only if its alpha is already full, so this checks
        // that the lower corner is opaque.
        EXPECT_EQ (on.getPixelAt (5, 410), on.getPixelAt (5, 410).withAlpha (1.0f)) << "opaque";

        bool titleIsGold = false;
        // Scans row 28 across the title's middle and stops at the first pixel whose red is above
        // 150 and beats blue by more than 60.
        for (int x = 60; x < 220 && ! titleIsGold; ++x)
        {
            const auto c = on.getPixelAt (x, 28);
            titleIsGold = c.getRed() > 150 && c.getRed() > c.getBlue() + 60;
        }
        EXPECT_TRUE (titleIsGold);

        // A press at the knob's centre turns processing off. The assertion stops the test here
        // because the checks below mean nothing if the click missed.
        view.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 140.0f, 195.0f }, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, {}, { 140.0f, 195.0f }, {}, 1, false));
        ASSERT_EQ (backend.blend, 0.0f);

        // Half a second later, so the next tick is a new frame rather than a repeat.
        now = 10.5;
        const auto off = snapshot();
        EXPECT_EQ (off.getPixelAt (bar.x, bar.y), juce::Colour (0xff505050));
        EXPECT_TRUE (isGrey (off.getPixelAt (dial.x, dial.y))) << "no effects while off";
        EXPECT_TRUE (isGrey (off.getPixelAt (thumbOff.x, thumbOff.y))) << "grey thumb at the left end";
        EXPECT_NE (on.getPixelAt (dial.x, dial.y), off.getPixelAt (dial.x, dial.y));
    }

    // Largest absolute difference of any colour channel over all pixels; alpha is not compared.
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
            }
        return largest;
    }

    // The view draws its still parts from cached layers; what it shows must
    // stay the picture drawn whole, also after the blend or the size changed.
    TEST_F (SimpleViewOnScreen, CachedLayersShowTheSamePictureAsDrawingWhole)
    {
        backend.levels = { 0.5f, 0.3f, 0.4f };
        // The reference: the same frame the view last built, drawn whole in one pass, with the
        // mode text taken from the label's own text and colour.
        const auto drawnWhole = [this]
        {
            const auto& f = view.getFrame();
            juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (image);
            SimpleViewPainter::paintBackground (g, f.width, f.height);
            SimpleViewPainter::paintPicture (g, f);
            SimpleViewPainter::paintTitle (g, f.width, SimpleViewPainter::makeTitlePath (f.width));
            SimpleViewPainter::paintModeText (g, SimpleViewPainter::modeTextBounds (f.width, f.height), view.getModeLabel().getText(), view.getModeLabel().findColour (juce::Label::textColourId));
            return image;
        };

        // Step 0 is the baseline, step 1 changes the blend and step 2 resizes the window, and with
        // it the view. Each step advances time and ticks so the view rebuilds its frame and layers
        // before painting.
        for (auto step : { 0, 1, 2 })
        {
            SCOPED_TRACE (step);
            if (step == 1)
                view.applyBlend (0.45f);
            if (step == 2)
                window.setSize (320, 480);
            now += 0.1;
            view.timerCallback();
            juce::Image shown (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            {
                juce::Graphics g (shown);
                view.paint (g); // the view's own picture, without its controls
            }
            // A tolerance of 2 per channel allows for rounding between layers composited from
            // caches and a picture drawn in one go.
            EXPECT_LE (largestDifference (shown, drawnWhole()), 2);
        }
    }

    // The app spends its day hidden: the 33 ms tick runs only while the view
    // is on screen, whatever takes it off (its window, or the view itself).
    TEST_F (SimpleViewOnScreen, TicksOnlyWhileOnScreen)
    {
        // The fixture has already shown the window, so the timer is expected to be running at the
        // frame interval.
        EXPECT_TRUE (view.isTimerRunning());
        EXPECT_EQ (view.getTimerInterval(), SimpleView::frameIntervalMs);

        // Hiding the window stops the tick, and showing it again restarts it at the same interval.
        window.setVisible (false);
        EXPECT_FALSE (view.isTimerRunning());
        window.setVisible (true);
        EXPECT_TRUE (view.isTimerRunning());
        EXPECT_EQ (view.getTimerInterval(), SimpleView::frameIntervalMs);

        // Hiding the view itself, with its window still shown, must stop the tick as well.
        view.setVisible (false);
        EXPECT_FALSE (view.isTimerRunning());
        view.setVisible (true);
        EXPECT_TRUE (view.isTimerRunning());
    }

    TEST_F (SimpleViewOnScreen, TicksRedrawOnlyWhatChanges)
    {
        // A first tick settles the baseline, so the next request reflects only the blend change.
        view.timerCallback();

        backend.blend = 0.0f; // changed elsewhere: everything once
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), view.getLocalBounds());
        // Another tick at the same time, then one a frame later: while off nothing moves, so the
        // view asks for no area.
        view.timerCallback();
        now += 0.033;
        view.timerCallback();
        EXPECT_TRUE (view.getLastRedrawRequest().isEmpty()) << "off and still: nothing";

        // Turning back on redraws everything once; the two ticks that follow first erase that and
        // then settle into the steady quiet area.
        backend.blend = 1.0f;
        view.timerCallback();
        now += 0.033;
        view.timerCallback(); // erases what the full redraw covered
        now += 0.033;
        view.timerCallback();
        const auto quiet = view.getLastRedrawRequest();
        EXPECT_FALSE (quiet.isEmpty());
        // The quiet area must stay within 45 pixels of the knob's square.
        EXPECT_TRUE (view.getKnobHitArea().toNearestInt().expanded (45).contains (quiet)) << quiet.toString();

        // A loud low level makes the reach negative, so the whole view is requested.
        backend.levels = { 0.95f, 0.0f, 0.0f };
        now += 0.033;
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), view.getLocalBounds());

        // After silence returns, one more full redraw erases the previous frame, and the next tick
        // is back to exactly the quiet rectangle.
        backend.levels = {};
        now += 0.033;
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), view.getLocalBounds()) << "last frame's crackles are erased";
        now += 0.033;
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), quiet);

        // Once the window is hidden, a tick must not request anything, even though the blend
        // changed.
        window.setVisible (false);
        backend.blend = 0.5f;
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), quiet) << "a hidden view does nothing";
    }

    // A strong sub level displaces the whole picture, so that frame requests the full bounds.
    TEST_F (SimpleViewOnScreen, SubBassShakesTheKnobForAFrameOrTwo)
    {
        view.timerCallback();
        backend.levels = { 0.0f, 0.95f, 0.0f };
        now += 0.033;
        view.timerCallback();
        EXPECT_EQ (view.getLastRedrawRequest(), view.getLocalBounds()) << "the whole picture moves";
        const auto shaken = snapshot();

        backend.levels = {};
        // Three snapshot ticks at frame spacing let the jolt decay before the next request is
        // checked.
        for (int i = 0; i < 3; ++i)
        {
            now += 0.033;
            snapshot();
        }
        now += 0.033;
        view.timerCallback();
        EXPECT_NE (view.getLastRedrawRequest(), view.getLocalBounds()) << "the jolt has died away";

        // The shaken picture is displaced: the track's left caption moved.
        const auto still = snapshot();
        int differing = 0;
        // Row 330 runs through the track's caption; a displaced picture moves it, so some pixels
        // along the row must differ.
        for (int x = 20; x < 260; ++x)
            differing += shaken.getPixelAt (x, 330) != still.getPixelAt (x, 330) ? 1 : 0;
        EXPECT_GT (differing, 0);
    }
} // namespace
