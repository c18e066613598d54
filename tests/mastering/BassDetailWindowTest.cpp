/*
 * Opens the bass detail window on a prepared processor, checks that its display starts from the
 * processor's bass values and its layout, then moves the sliders and waits for the display and
 * processor to follow before saving a screenshot.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/BassDetailWindow.h"

using namespace detail_testing;

TEST_F (DetailWindowTest, TheBassDisplayStartsFromTheProcessorAndFollowsTheSliders)
{
    // The processor values are set before the window opens, so the display's first values can only
    // come from the processor.
    dsp->bassFreq = 100.0f;
    dsp->bassAmount = 0.8f;
    dsp->bassHarmonics = 0.3f;
    auto window = openAs<BassDetailWindow> (DetailModule::bass);
    auto& display = window->getDisplay();

    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (10, 177, 430, 180));
    EXPECT_FALSE (window->getContent().isOpaque()) << "the window's own background shows";
    EXPECT_FLOAT_EQ (display.getCrossover(), 100.0f);
    EXPECT_FLOAT_EQ (display.getAmount(), 0.8f);
    EXPECT_FLOAT_EQ (display.getHarmonics(), 0.3f);
    EXPECT_EQ (window->findSlider ("Crossover:")->getMaximum(), 120.0) << "no position the stage would not play";

    window->findSlider ("Crossover:")->setValue (60.0, juce::sendNotificationSync);
    // The Amount, Harmonics and Drive sliders work in percent: 25 becomes 0.25, 75 becomes 0.75
    // and 5 becomes a drive of 0.05.
    window->findSlider ("Amount:")->setValue (25.0, juce::sendNotificationSync);
    window->findSlider ("Harmonics:")->setValue (75.0, juce::sendNotificationSync);
    window->findSlider ("Drive:")->setValue (5.0, juce::sendNotificationSync);

    // The display is updated through the message loop, so the test pumps it until all three values
    // arrive rather than checking at once.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return display.getCrossover() == 60.0f && display.getAmount() == 0.25f && display.getHarmonics() == 0.75f; }));
    EXPECT_FLOAT_EQ (dsp->bassFreq, 60.0f);
    EXPECT_FLOAT_EQ (dsp->bassDrive, 0.05f);

    // Pending messages are pumped first so the screenshot shows the window after it has repainted.
    app_testing::pumpPending (20);
    EXPECT_TRUE (testing_support::saveScreenshot (*window, "detail_window_bass_moved"));
}
