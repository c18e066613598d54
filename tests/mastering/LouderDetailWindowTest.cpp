/*
 * Tests how the Louder window passes makeup gain between the user and the processor. The fixture
 * sets a compressor curve before each window opens. Two helpers check the MAKEUP slider and the
 * AUTO toggle in each mode. In manual mode the slider is enabled at full alpha and shows the given
 * value. In automatic mode it is disabled, dimmed to half and shows the processor's automatic
 * gain.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/LouderDetailWindow.h"

using namespace detail_testing;

namespace
{
    class LouderWindowTest : public DetailWindowTest
    {
    protected:
        void SetUp() override
        {
            // The base SetUp runs first, so a test without a display is skipped before anything is
            // set.
            DetailWindowTest::SetUp();
            // This curve gives an automatic gain above 1 dB, which expectAutomatic requires, and
            // keeps the manual makeup at 4 dB.
            dsp->compThreshold = -30.0f;
            dsp->compRatio = 8.0f;
            dsp->compKnee = 6.0f;
            dsp->compMakeup = 4.0f;
        }

        void expectManual (LouderDetailWindow& window, double shown)
        {
            auto& makeup = *window.findSlider ("MAKEUP");
            EXPECT_FALSE (window.getAutoToggle().getToggleState());
            EXPECT_TRUE (makeup.isEnabled());
            EXPECT_NEAR (makeup.getAlpha(), 1.0f, 0.01f);
            EXPECT_DOUBLE_EQ (makeup.getValue(), shown);
        }

        void expectAutomatic (LouderDetailWindow& window)
        {
            auto& makeup = *window.findSlider ("MAKEUP");
            EXPECT_TRUE (window.getAutoToggle().getToggleState());
            EXPECT_FALSE (makeup.isEnabled()) << "the user cannot move what the processor sets";
            EXPECT_NEAR (makeup.getAlpha(), 0.5f, 0.01f) << "dimmed";
            // The automatic gain, on the slider's half-decibel grid.
            EXPECT_NEAR (makeup.getValue(), dsp->getAutoMakeupGain(), 0.25);
            // Requiring more than 1 dB means a slider and a gain that are both zero cannot pass.
            EXPECT_GT (dsp->getAutoMakeupGain(), 1.0f);
        }
    };
} // namespace

TEST_F (LouderWindowTest, OpeningWithAutomaticMakeupKeepsItOnAndDimsTheSlider)
{
    dsp->compAutoMakeup = true;
    dsp->saveSettings();

    auto window = openAs<LouderDetailWindow> (DetailModule::louder);
    app_testing::pumpPending (50);

    EXPECT_TRUE (dsp->compAutoMakeup);
    // Opening in automatic mode leaves the stored manual makeup as it was.
    EXPECT_FLOAT_EQ (dsp->compMakeup, 4.0f);
    expectAutomatic (*window);
    EXPECT_TRUE (testing_support::saveScreenshot (*window, "detail_window_louder_auto"));
}

TEST_F (LouderWindowTest, TickingAutoHandsTheMakeupToTheProcessorAndUntickingGivesItBack)
{
    auto window = openAs<LouderDetailWindow> (DetailModule::louder);
    expectManual (*window, 4.0);

    window->getAutoToggle().triggerClick();
    // The click reaches the processor through the message loop, so the test waits for it there.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return dsp->compAutoMakeup; }));
    expectAutomatic (*window);
    // The flag is written to the settings file as 1 and 0.
    EXPECT_EQ (storedValue ("compAutoMakeup"), 1.0);
    EXPECT_FLOAT_EQ (dsp->compMakeup, 4.0f) << "the manual gain is kept for later";

    window->getAutoToggle().triggerClick();
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return ! dsp->compAutoMakeup; }));
    expectManual (*window, 4.0);
    EXPECT_EQ (storedValue ("compAutoMakeup"), 0.0);
}

TEST_F (LouderWindowTest, MovingTheMakeupTurnsAutomaticMakeupOff)
{
    dsp->compAutoMakeup = true;
    dsp->saveSettings();
    auto window = openAs<LouderDetailWindow> (DetailModule::louder);

    // A synchronous change, as a user's move would be, and no waiting is needed afterwards.
    window->findSlider ("MAKEUP")->setValue (7.5, juce::sendNotificationSync);

    EXPECT_FALSE (dsp->compAutoMakeup);
    EXPECT_FLOAT_EQ (dsp->compMakeup, 7.5f);
    expectManual (*window, 7.5);
    EXPECT_EQ (storedValue ("compAutoMakeup"), 0.0);
    EXPECT_EQ (storedValue ("compMakeup"), 7.5);

    // After one block the audio side holds the manual makeup as well.
    runBlock();
    EXPECT_FALSE (dsp->audioParameters().compAutoMakeup);
    EXPECT_FLOAT_EQ (dsp->audioParameters().compMakeup, 7.5f);
}

TEST_F (LouderWindowTest, WithAutomaticMakeupTheDimmedSliderShowsTheGainTheCurveNowGives)
{
    dsp->compAutoMakeup = true;
    dsp->compThreshold = -10.0f;
    dsp->compRatio = 2.0f;
    dsp->saveSettings();
    auto window = openAs<LouderDetailWindow> (DetailModule::louder);
    const auto before = window->findSlider ("MAKEUP")->getValue();

    // Each value is typed into the box and confirmed with return, and after each one the window
    // must still be in automatic mode.
    for (auto [row, text] : { std::pair { "THRESHOLD", "-20" }, { "RATIO", "4" }, { "KNEE", "0" } })
    {
        SCOPED_TRACE (row);
        ASSERT_TRUE (typeInto (*window->findSlider (row), text));
        expectAutomatic (*window);
    }
    // Going from −10 dB and 2:1 to −20 dB, 4:1 and no knee raises the automatic gain by more than
    // 1 dB.
    EXPECT_GT (window->findSlider ("MAKEUP")->getValue(), before + 1.0);
    EXPECT_TRUE (dsp->compAutoMakeup);
    // Through all the curve changes, the manual gain stays untouched.
    EXPECT_FLOAT_EQ (dsp->compMakeup, 4.0f);
}
