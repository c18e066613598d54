/*
 * Tests the EQ window in two layers. The first is the graph's static response function, fed ten
 * gains and ten Qs through a local Bands struct. The second is the window itself, opened through
 * the shared fixture, where band sliders, Q knobs, labels and the graph's drawn points are checked
 * against the processor. Graph pixels are found by placing 1 kHz on a log axis that spans three
 * decades from 20 Hz across the 660 px graph, and a gain on the 150 px height.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/EQDetailWindow.h"

using namespace detail_testing;

namespace
{
    using Graph = EQDetailWindow::EQGraphComponent;

    // All bands start flat with a Q of 1.41.
    struct Bands
    {
        float gains[10] = {};
        float qs[10] = { 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f };
    };

    float at (const Bands& b, float hz) { return Graph::responseDb (b.gains, b.qs, hz); }
} // namespace

TEST (EQGraphResponse, FlatBandsDrawTheZeroLine)
{
    // The edges of the range are included, and flat bands must give exactly zero there.
    const Bands flat;
    for (auto hz : { 20.0f, 31.0f, 440.0f, 1000.0f, 16000.0f, 20000.0f })
        EXPECT_EQ (at (flat, hz), 0.0f) << hz;
}

TEST (EQGraphResponse, EachBandAddsABellOfItsGainAroundItsCentre)
{
    Bands one;
    one.gains[5] = 6.0f; // 1 kHz
    EXPECT_FLOAT_EQ (at (one, 1000.0f), 6.0f);
    // Half an octave away with Q 1.41 is 1.41 standard deviations of the bell.
    EXPECT_NEAR (at (one, 1000.0f * std::sqrt (2.0f)), 6.0f * std::exp (-0.5f * 1.41f * 1.41f), 1e-3f);
    // 100 Hz is more than three octaves from the band, so the bell has almost nothing left there.
    EXPECT_LT (at (one, 100.0f), 0.01f);

    one.qs[5] = 4.0f;
    // With Q 4, half an octave is four standard deviations: 6 × exp(−8) ≈ 0.002, under 0.01.
    EXPECT_LT (at (one, 1000.0f * std::sqrt (2.0f)), 0.01f) << "a higher Q is narrower";

    Bands cut;
    cut.gains[0] = -9.0f;
    EXPECT_NEAR (at (cut, 31.0f), -9.0f, 1e-4f);
}

TEST (EQGraphResponse, BandsBelowATenthOfADecibelAreLeftOut)
{
    Bands small;
    small.gains[3] = 0.3f;
    // 250 Hz is taken as band 3's centre, where its 0.3 dB comes back whole.
    EXPECT_NEAR (at (small, 250.0f), 0.3f, 1e-5f);

    small.gains[3] = 0.05f;
    // Gains under 0.1 dB in size are dropped entirely, and the same rule applies to cuts, as −0.09
    // shows.
    EXPECT_EQ (at (small, 250.0f), 0.0f);
    small.gains[3] = -0.09f;
    EXPECT_EQ (at (small, 250.0f), 0.0f);
}

TEST (EQGraphResponse, TheSumIsHeldWithinTwelveDecibels)
{
    Bands loud;
    // Three neighbouring 12 dB bands add to more than 12 at 1 kHz, but the sum is clamped to
    // exactly 12, and to −12 for cuts.
    loud.gains[4] = loud.gains[5] = loud.gains[6] = 12.0f;
    EXPECT_EQ (at (loud, 1000.0f), 12.0f);

    Bands quiet;
    quiet.gains[4] = quiet.gains[5] = quiet.gains[6] = -12.0f;
    EXPECT_EQ (at (quiet, 1000.0f), -12.0f);
}

//==============================================================================
TEST_F (DetailWindowTest, BandControlsUpdateTheirLabelAndTheGraph)
{
    auto window = openAs<EQDetailWindow> (DetailModule::eq);
    // The band's value comes from the processor's starting settings, shown with one decimal.
    EXPECT_EQ (window->getBandValueLabel (9).getText(), "3.5 dB") << "the processor's starting 16 kHz band";
    // The layout is pinned here, so the pixel arithmetic below stays valid.
    EXPECT_EQ (window->getBandGainSlider (5).getBounds(), juce::Rectangle<int> (350, 210, 42, 180));
    EXPECT_EQ (window->getBandQKnob (5).getBounds(), juce::Rectangle<int> (348, 400, 46, 35));

    auto& graph = window->getGraph();
    ASSERT_EQ (graph.getBounds(), juce::Rectangle<int> (20, 45, 660, 150));
    const auto pointOf1k = [] (float db)
    {
        // For 1 kHz, x = (3 − 1.301) / 3 × 660 ≈ 373, and y = 75 − dB / 12 × 0.45 × 150, so 0 dB
        // sits at the middle (75) and 6 dB at about 41.
        const auto x = (std::log10 (1000.0f) - std::log10 (20.0f)) / 3.0f * 660.0f;
        return juce::Point<int> ((int) x, (int) (75.0f - db / 12.0f * 0.45f * 150.0f));
    };
    // A fresh snapshot is taken on each call, so it shows the graph as it is at that moment.
    const auto pixel = [&graph] (juce::Point<int> p) { return graph.createComponentSnapshot (graph.getLocalBounds()).getPixelAt (p.x, p.y); };

    const auto grey = pixel (pointOf1k (0.0f));
    EXPECT_EQ (grey.getRed(), grey.getBlue()) << "a flat band's point is grey";

    window->getBandGainSlider (5).setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (window->getBandValueLabel (5).getText(), "6.0 dB");
    const auto gold = pixel (pointOf1k (6.0f));
    EXPECT_GT (gold.getRed(), gold.getBlue() + 60) << "a raised band's point is gold";

    // A double-click goes back to flat, and to the processor's starting width.
    auto& gain = window->getBandGainSlider (5);
    // Returning to the double-click value must reset both the label and the processor's gain to
    // zero.
    gain.setValue (gain.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_EQ (window->getBandValueLabel (5).getText(), "0.0 dB");
    EXPECT_EQ (dsp->paramEQGain[5], 0.0f);
    auto& q = window->getBandQKnob (5);
    // The knob is moved away first, because setting a slider to the value it already holds sends
    // no change.
    q.setValue (6.0, juce::sendNotificationSync);
    q.setValue (q.getDoubleClickReturnValue(), juce::sendNotificationSync);
    // 1.41 snaps to the knob's 0.1 interval, so it becomes 1.4.
    EXPECT_NEAR (dsp->paramEQQ[5], 1.4f, 1e-6f) << "1.41 on the knob's tenth grid";

    window->getBandGainSlider (2).setValue (-4.5, juce::sendNotificationSync);
    // Pending messages are pumped so the repaints are done before the screenshot.
    app_testing::pumpPending (50);
    EXPECT_TRUE (testing_support::saveScreenshot (*window, "detail_window_eq_bands"));
}

TEST_F (DetailWindowTest, TheNarrowBottomBoxesShowTheirWholeValues)
{
    auto window = openAs<EQDetailWindow> (DetailModule::eq);
    // Each row is set to the value that gives its longest text.
    const std::pair<const char*, double> widest[] = { { "HP FILTER", 300.0 }, { "LOW", -12.0 }, { "HIGH", -12.0 } };
    for (auto [row, value] : widest)
    {
        auto& slider = *window->findSlider (row);
        slider.setValue (value, juce::sendNotificationSync);
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr) << row;

        // Text that does not fit even when squeezed as far as a label allows turns into dots.
        const auto text = box->getText();
        // The room is the label's width minus its border.
        const auto room = box->getBorderSize().subtractedFrom (box->getLocalBounds()).getWidth();
        // When the label sets no minimum horizontal scale of its own, the font's default minimum
        // is used.
        const auto squeeze = box->getMinimumHorizontalScale() > 0.0f ? box->getMinimumHorizontalScale() : juce::Font::getDefaultMinimumHorizontalScaleFactor();
        EXPECT_EQ (text, slider.getTextFromValue (value)) << row;
        // Even squeezed as far as allowed, the text must fit, or the label would cut it short with
        // dots.
        EXPECT_LE (box->getFont().getStringWidthFloat (text) * squeeze, (float) room) << row << ": \"" << text << "\" shows whole";
    }
}

TEST_F (DetailWindowTest, TheGraphFollowsBandsChangedElsewhere)
{
    auto window = openAs<EQDetailWindow> (DetailModule::eq);
    auto& graph = window->getGraph();
    // The point moves to the 9 dB height: 75 − 9 / 12 × 0.45 × 150 ≈ 24.
    const juce::Point<int> at1k ((int) ((std::log10 (1000.0f) - std::log10 (20.0f)) / 3.0f * 660.0f), (int) (75.0f - 9.0f / 12.0f * 0.45f * 150.0f));

    // A preset, say, while the window is open: the slider stays, the graph follows.
    dsp->paramEQGain[5] = 9.0f;
    // The processor is changed directly, not through the window.
    dsp->updateParamEQBand (5);
    // The graph catches up through the message loop, so the test waits until the point turns gold.
    ASSERT_TRUE (app_testing::pumpUntil ([&]
                                         {
                                             const auto p = graph.createComponentSnapshot (graph.getLocalBounds()).getPixelAt (at1k.x, at1k.y);
                                             return p.getRed() > p.getBlue() + 60;
                                         }));
    // The slider is not pushed to the new value.
    EXPECT_EQ (window->getBandGainSlider (5).getValue(), 0.0);
}
