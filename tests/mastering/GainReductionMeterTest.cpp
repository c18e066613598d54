/*
 * Tests the gain reduction meter's per-frame animation and drawing. setLevel takes a new
 * reduction. Each advance call moves the displayed bar and the held peak on by one frame and
 * returns whether a redraw is needed. barColour picks green, gold or red from a proportion. The
 * paint tests use a width of 404 px, so the bar travels 396 px from x = 4.
 */
#include "mastering/GainReductionMeter.h"
#include "mastering/Palette.h"

#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::renderComponent;

    // advance's return value is ignored here.
    void advance (GainReductionMeter& meter, int frames)
    {
        for (int i = 0; i < frames; ++i)
            meter.advance();
    }
} // namespace

TEST (GainReductionMeter, PeakHoldsThirtyFramesThenReturnsHalfADecibelAFrame)
{
    GainReductionMeter meter;
    meter.setLevel (-6.0f);
    // The bar's target goes back to zero, but the peak keeps the −6.
    meter.setLevel (0.0f); // the reduction is over at once

    EXPECT_EQ (meter.getPeakLevel(), -6.0f);
    EXPECT_EQ (meter.getPeakHoldFrames(), 30);

    advance (meter, 30);
    EXPECT_EQ (meter.getPeakLevel(), -6.0f) << "held for 30 frames";

    // After the 30 held frames, each frame brings the peak back by 0.5 dB: −5.5, then −0.5 ten
    // frames later, then 0, where it stays.
    advance (meter, 1);
    EXPECT_EQ (meter.getPeakLevel(), -5.5f);
    advance (meter, 10);
    EXPECT_EQ (meter.getPeakLevel(), -0.5f);
    advance (meter, 1);
    EXPECT_EQ (meter.getPeakLevel(), 0.0f);
    advance (meter, 5);
    EXPECT_EQ (meter.getPeakLevel(), 0.0f) << "never above no reduction";
}

TEST (GainReductionMeter, ADeeperReductionRestartsTheHoldAShallowerOneDoesNot)
{
    GainReductionMeter meter;
    meter.setLevel (-4.0f);
    // After 20 frames, 10 hold frames remain. A shallower −2 leaves both the peak and the count
    // unchanged, while a deeper −9 takes over and restarts the count at 30.
    advance (meter, 20);

    meter.setLevel (-2.0f);
    EXPECT_EQ (meter.getPeakLevel(), -4.0f);
    EXPECT_EQ (meter.getPeakHoldFrames(), 10);

    meter.setLevel (-9.0f);
    EXPECT_EQ (meter.getPeakLevel(), -9.0f);
    EXPECT_EQ (meter.getPeakHoldFrames(), 30);
}

TEST (GainReductionMeter, BarFollowsTheLevelThirtyPercentAFrame)
{
    GainReductionMeter meter;
    meter.setLevel (-10.0f);

    advance (meter, 3);
    // Each frame closes 30 % of the gap that remains, so after 3 frames the bar has gone 1 − 0.7³
    // ≈ 0.657 of the way, and after 10 frames 1 − 0.7¹⁰ ≈ 0.972.
    EXPECT_NEAR (meter.getDisplayedLevel(), -10.0f * (1.0f - 0.7f * 0.7f * 0.7f), 1e-4f); // about 66 %
    advance (meter, 7);
    EXPECT_NEAR (meter.getDisplayedLevel() / -10.0f, 0.97f, 0.005f);
}

TEST (GainReductionMeter, ColourBandsOfTheBar)
{
    // The bands change at 0.33 and 0.66, and 0.329 and 0.659 check the values just below each
    // edge.
    const std::pair<float, juce::Colour> cases[] = {
        { 0.0f, Palette::green }, { 0.25f, Palette::green }, { 0.329f, Palette::green },
        { 0.33f, Palette::gold },  { 0.5f, Palette::gold },   { 0.659f, Palette::gold },
        { 0.66f, Palette::red },   { 1.0f, Palette::red },
    };
    for (const auto& [proportion, colour] : cases)
        EXPECT_EQ (GainReductionMeter::barColour (proportion), colour) << proportion;
}

TEST (GainReductionMeter, RedrawsOnlyWhileWhatItShowsMoves)
{
    GainReductionMeter meter;
    meter.setSize (490, 20);

    EXPECT_FALSE (meter.advance()) << "no reduction, nothing moves";

    meter.setLevel (-3.0f);
    EXPECT_TRUE (meter.advance());

    int redraws = 0;
    for (int i = 0; i < 200; ++i)
        redraws += meter.advance() ? 1 : 0;
    EXPECT_GT (redraws, 0);
    EXPECT_FALSE (meter.advance()) << "once the bar and the peak have settled, frames cost nothing";
}

TEST (GainReductionMeter, PaintsBarWidthColourAndPeakMarker)
{
    struct Case
    {
        const char* name;
        float level;
        float fraction; // of the bar's travel
        juce::Colour colour;
    };
    const Case cases[] = {
        { "quarter", -3.0f, 0.25f, Palette::green },
        { "half", -6.0f, 0.5f, Palette::gold },
        { "full", -14.0f, 1.0f, Palette::red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainReductionMeter meter;
        meter.setSize (404, 24); // the bar travels 396 px from x = 4
        meter.setLevel (c.level);
        // The fractions fit a 12 dB travel: −3 → 0.25, −6 → 0.5, and −14 lies past the end, so it
        // fills the bar.
        advance (meter, 120); // settled; the peak returned to 0 dB

        const auto image = renderComponent (meter);
        testing_support::saveScreenshot (image, juce::String ("gain_reduction_meter_") + c.name);

        // For example, a quarter gives 4 + round(99) = 103.
        const int barEnd = 4 + juce::roundToInt (396.0f * c.fraction);
        const auto inside = image.getPixelAt (barEnd - 3, 5);
        // The gradient runs from the colour brightened to it darkened: its hue shows near the end.
        EXPECT_NEAR (inside.getHue(), c.colour.getHue(), 0.03f) << inside.toDisplayString (true);
        if (c.fraction < 1.0f)
        {
            // A full bar has no background after its end to check.
            EXPECT_EQ (image.getPixelAt (barEnd + 3, 5), Palette::background);
        }

        EXPECT_EQ (meter.getPeakLevel(), 0.0f);
        // Row 19 lies within the marker's height, so a yellow pixel anywhere along it would mean a
        // marker was drawn.
        for (int x = 4; x < 400; ++x)
            ASSERT_NE (image.getPixelAt (x, 19), Palette::yellow) << "no marker at 0 dB, x = " << x;
    }
}

TEST (GainReductionMeter, PeakMarkerSitsAtTheDeepestReduction)
{
    GainReductionMeter meter;
    meter.setSize (404, 24);
    meter.setLevel (-6.0f);
    meter.setLevel (0.0f);
    // 25 frames is under the 30-frame hold, while the bar has shrunk to 0.7²⁵ of its depth.
    advance (meter, 25); // the bar is back at 0, the peak is still held
    ASSERT_EQ (meter.getPeakLevel(), -6.0f);

    const auto image = renderComponent (meter);
    // Marker: 2 px wide centred at 4 + 396 x 0.5, from y = 4 to 20.
    EXPECT_EQ (image.getPixelAt (202, 19), Palette::yellow);
    // x = 150 lies far from the marker, so it shows only the background.
    EXPECT_EQ (image.getPixelAt (150, 19), Palette::background);
}
