/*
 * Tests FrequencyDisplay's static response and mapping functions and how it samples its curve. The
 * local response helper calls responseDb with an 80 Hz crossover, and amount and harmonics both at
 * 0.5 unless given.
 */
#include "mastering/FrequencyDisplay.h"

#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

namespace
{
    float response (float hz, float amount = 0.5f, float harmonics = 0.5f) { return FrequencyDisplay::responseDb (hz, 80.0f, amount, harmonics); }
} // namespace

TEST (FrequencyDisplay, BoostRisesToTheCrossoverWithoutJumps)
{
    // Amount 0.5 at an 80 Hz crossover: 8A (2r)^2 below half the crossover,
    // then a quarter sine up to 12A at the crossover.
    EXPECT_NEAR (response (20.0f), 1.0f, 1e-5f);
    // At 20 Hz, r = 0.25, so 8 × 0.5 × 0.5² = 1. At 40 Hz, 8 × 0.5 × 1² = 4 from below as well as
    // at the point itself, so there is no jump.
    EXPECT_NEAR (response (39.999f), 4.0f, 1e-3f);
    EXPECT_NEAR (response (40.0f), 4.0f, 1e-5f);
    EXPECT_NEAR (response (79.999f), 6.0f, 1e-3f);
    // At the crossover the boost reaches 12A = 6 dB, which matches the value just below it.
    EXPECT_NEAR (response (80.0f), 6.0f, 1e-5f);
    EXPECT_NEAR (response (100.0f), 6.0f * 0.85f + 1.25f, 1e-3f) << "a quarter of the way into the harmonic blend";
    EXPECT_EQ (response (20.0f, 0.0f, 0.0f), 0.0f) << "no amount, no boost";
}

TEST (FrequencyDisplay, HarmonicsLiftTheOctavesAboveTheCrossoverAndFadeFarAbove)
{
    // Without harmonics only the amount's gentle tail is left above the crossover.
    EXPECT_NEAR (response (160.0f, 0.5f, 0.0f), 2.0f * std::exp (-0.8f), 1e-4f);
    EXPECT_GT (response (160.0f, 0.5f, 1.0f), response (160.0f, 0.5f, 0.0f) + 5.0f);
    EXPECT_GT (response (240.0f, 0.0f, 1.0f), 4.0f);
    EXPECT_LT (response (20000.0f, 1.0f, 1.0f), 0.01f) << "far above five times the crossover";
}

TEST (FrequencyDisplay, PlotsEverySecondPixelAndNothingWithoutRoom)
{
    FrequencyDisplay display;
    // Point counts by width match ceil((width − 8) / 2): none at 8 or less, one at 9 and 10, two
    // at 11 and 215 at 438.
    const std::pair<int, size_t> widths[] = { { 8, 0 }, { 0, 0 }, { 9, 1 }, { 10, 1 }, { 11, 2 }, { 438, 215 } };
    for (auto [width, points] : widths)
    {
        display.setSize (width, 100);
        const auto curve = display.curvePoints();
        ASSERT_EQ (curve.size(), points) << width;
        for (auto p : curve)
        {
            // Every point stays within a 4 px margin of the 100 px height.
            EXPECT_GE (p.y, 4.0f);
            EXPECT_LE (p.y, 96.0f);
        }
    }
    display.setSize (8, 8);
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    display.paint (g); // nothing to draw, and nothing breaks
}

TEST (FrequencyDisplay, MapsTwentyHertzToTwentyKilohertzAndMinus24ToPlus6Decibels)
{
    // A 422 px plot width is inset by 4, so 20 Hz lands at 4 and 20 kHz at 426. A 172 px height
    // puts +6 dB at 4 and −24 dB at 176.
    EXPECT_FLOAT_EQ (FrequencyDisplay::xForFrequency (20.0f, 422.0f), 4.0f);
    EXPECT_FLOAT_EQ (FrequencyDisplay::xForFrequency (20000.0f, 422.0f), 426.0f);
    EXPECT_FLOAT_EQ (FrequencyDisplay::yForDb (6.0f, 172.0f), 4.0f);
    EXPECT_FLOAT_EQ (FrequencyDisplay::yForDb (-24.0f, 172.0f), 176.0f);

    FrequencyDisplay display;
    display.setBounds (0, 0, 430, 180);
    display.setCrossover (100.0f);
    display.setAmount (0.9f);
    display.setHarmonics (0.7f);
    auto picture = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (testing_support::saveScreenshot (picture, "widget_frequency_display"));
    // Below the zero line, where no fill lies over it.
    const auto crossover = picture.getPixelAt ((int) FrequencyDisplay::xForFrequency (100.0f, 422.0f), 160);
    EXPECT_GT (crossover.getRed(), crossover.getBlue() + 40) << "the gold crossover line";
}
