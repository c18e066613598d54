/*
 * Tests the curve display's static transfer function and its mouse handling. The transfer is
 * checked for pass-through below the threshold, for no step at the threshold, for a rise that
 * never falls and for a ceiling under 0.99. The fixture's display reports threshold and softness
 * changes through two callbacks that record into vectors, so each test can count which axis a drag
 * moved. Drags use the shared helper, which sends the press, the drag and the release straight to
 * the component.
 */
#include "mastering/DrawableCurveDisplay.h"

#include "DetailWindowTestSupport.h"

#include <gtest/gtest.h>

using detail_testing::drag;
using detail_testing::mouseEvent;

TEST (DrawableCurveDisplayTransfer, PassesBelowTheThresholdAndBendsTowardsTheCeilingAbove)
{
    // Nine combinations of softness and threshold, each named in the trace so a failure shows
    // which one it was.
    for (auto softness : { 0.0f, 0.5f, 1.0f })
        for (auto threshold : { 0.1f, 0.5f, 0.95f })
        {
            SCOPED_TRACE (juce::String (threshold) + " " + juce::String (softness));
            // Below the threshold the value must come back exactly, not just nearly.
            EXPECT_EQ (DrawableCurveDisplay::transfer (threshold * 0.5f, threshold, softness), threshold * 0.5f);
            EXPECT_EQ (DrawableCurveDisplay::transfer (threshold, threshold, softness), threshold);
            EXPECT_NEAR (DrawableCurveDisplay::transfer (threshold + 1e-4f, threshold, softness), threshold, 1e-3f) << "no step";

            float previous = 0.0f;
            // The sweep runs past 1.0 up to 1.5 in steps of 0.005, so inputs above full scale must
            // also stay under 0.99 and keep rising or level.
            for (float x = 0.0f; x <= 1.5f; x += 0.005f)
            {
                const auto y = DrawableCurveDisplay::transfer (x, threshold, softness);
                EXPECT_GE (y, previous - 1e-6f) << x;
                EXPECT_LE (y, 0.99f) << x;
                previous = y;
            }
        }
}

class DrawableCurveDisplayTest : public ::testing::Test
{
protected:
    DrawableCurveDisplayTest()
    {
        // The expected values below assume this size, including the 212 px of vertical travel in
        // the softness check.
        display.setBounds (0, 0, 430, 220);
        // Every reported value is recorded, so an empty vector proves that axis was never moved.
        display.onThresholdChanged = [this] (float t) { thresholds.push_back (t); };
        display.onSoftnessChanged = [this] (float s) { softnesses.push_back (s); };
    }

    DrawableCurveDisplay display;
    std::vector<float> thresholds, softnesses;
};

TEST_F (DrawableCurveDisplayTest, ADragWithoutAPressDoesNothing)
{
    // With no mouseDown first, the drag must be ignored, and the threshold stays at its starting
    // 0.7.
    display.mouseDrag (mouseEvent (display, { 300.0f, 20.0f }));
    EXPECT_TRUE (thresholds.empty());
    EXPECT_TRUE (softnesses.empty());
    EXPECT_FLOAT_EQ (display.getThreshold(), 0.7f);
}

TEST_F (DrawableCurveDisplayTest, EachAxisMovesItsOwnValueWithinItsLimits)
{
    const auto p = display.getPointPosition();
    // Moving 70.67 px up from a softness of 0.5 gives 0.5 + 1.5 × 70.67 / 212 ≈ 1.0.
    drag (display, p, { p + juce::Point<float> (0.0f, -70.67f) });
    EXPECT_TRUE (thresholds.empty()) << "a vertical drag leaves the threshold";
    ASSERT_EQ (softnesses.size(), 1u);
    EXPECT_NEAR (softnesses[0], 1.0f, 1e-3f) << "0.5 + 1.5 x 70.67 / 212";

    softnesses.clear();
    // Far left and down pushes both values past their limits, so they clamp at 0.1 and 0.0, and
    // the last reported threshold is the clamped one.
    drag (display, p, { p + juce::Point<float> (-1000.0f, 5000.0f) });
    EXPECT_FLOAT_EQ (display.getThreshold(), 0.1f);
    EXPECT_FLOAT_EQ (display.getSoftness(), 0.0f);
    ASSERT_FALSE (thresholds.empty());
    EXPECT_FLOAT_EQ (thresholds.back(), 0.1f);

    // The opposite corner clamps at 0.95 and 1.0, and the release ends the drag.
    drag (display, display.getPointPosition(), { display.getPointPosition() + juce::Point<float> (1000.0f, -5000.0f) });
    EXPECT_FLOAT_EQ (display.getThreshold(), 0.95f);
    EXPECT_FLOAT_EQ (display.getSoftness(), 1.0f);
    EXPECT_FALSE (display.isDragging());
}

TEST_F (DrawableCurveDisplayTest, AnAxisWithNoLengthMovesNothing)
{
    struct Size
    {
        int w, h;
        bool thresholdMoves, softnessMoves;
    };
    // Each case gives a size and whether each axis should move. 8×8 and 0×0 move neither, 8×120
    // moves only softness and 200×6 moves only threshold, so an axis too short to drag along must
    // produce no change rather than a division by its length.
    for (auto s : { Size { 8, 8, false, false }, Size { 0, 0, false, false }, Size { 8, 120, false, true }, Size { 200, 6, true, false } })
    {
        SCOPED_TRACE (juce::String (s.w) + "x" + juce::String (s.h));
        thresholds.clear();
        softnesses.clear();
        // Values are reset so every size starts from the same point.
        display.setThreshold (0.5f);
        display.setSoftness (0.5f);
        display.setSize (s.w, s.h);

        drag (display, { 4.0f, 4.0f }, { { 30.0f, -20.0f } });

        EXPECT_TRUE (std::isfinite (display.getThreshold()));
        EXPECT_TRUE (std::isfinite (display.getSoftness()));
        EXPECT_EQ (! thresholds.empty(), s.thresholdMoves);
        EXPECT_EQ (! softnesses.empty(), s.softnessMoves);
        for (auto v : thresholds)
            EXPECT_TRUE (std::isfinite (v));
        for (auto v : softnesses)
            EXPECT_TRUE (std::isfinite (v));
    }

    // Painting at 8×8 only has to finish without failing.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    display.setSize (8, 8);
    display.paint (g);
}

TEST_F (DrawableCurveDisplayTest, HoveringThePointHighlightsIt)
{
    display.setLevel (0.8f);
    const auto p = display.getPointPosition();
    const juce::MouseCursor pointing (juce::MouseCursor::PointingHandCursor), moving (juce::MouseCursor::UpDownLeftRightResizeCursor);
    EXPECT_EQ (display.getMouseCursor(), pointing);
    // An offset of (10, 10) is about 14.1 px away, inside the 15 px radius, and (12, 12) is about
    // 17.0 px, outside it.
    display.mouseMove (mouseEvent (display, p + juce::Point<float> (10.0f, 10.0f)));
    EXPECT_TRUE (display.isHovering()) << "within 15 pixels";
    EXPECT_EQ (display.getMouseCursor(), moving);
    display.mouseMove (mouseEvent (display, p + juce::Point<float> (12.0f, 12.0f)));
    EXPECT_FALSE (display.isHovering());
    EXPECT_EQ (display.getMouseCursor(), pointing);

    display.mouseMove (mouseEvent (display, p));
    auto picture = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (testing_support::saveScreenshot (picture, "widget_curve_display_hover"));
    // With the mouse on the point, the pixel at its centre must be strongly red and green.
    const auto centre = picture.getPixelAt ((int) p.x, (int) p.y);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_GT (centre.getGreen(), 180) << "the point's yellow core";
}
