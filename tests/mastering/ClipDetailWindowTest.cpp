/*
 * Checks that the clip window's curve display and its AMOUNT and KNEE sliders stay in step with
 * the processor. The threshold shown is 1 - 0.7 × amount, so an amount of 0.5 starts the point at
 * 0.65. Dragging the point moves both sliders at once, and the processor, the settings file and
 * the audio thread's copy then follow those sliders. While dragging, the display can go past what
 * the slider can reach. A hidden window stops refreshing the display.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/ClipDetailWindow.h"

using namespace detail_testing;

namespace
{
    class ClipWindowTest : public DetailWindowTest
    {
    protected:
        void SetUp() override
        {
            DetailWindowTest::SetUp();
            dsp->clipAmount = 0.5f; // the point at 1 - 0.35 = 0.65
            dsp->clipKnee = 0.2f;
            // Written to the settings file before the window opens, so the window and the stored
            // values both start from 0.5 and 0.2.
            dsp->saveSettings();
            window = openAs<ClipDetailWindow> (DetailModule::clip);
        }

        void TearDown() override { window.reset(); }

        DrawableCurveDisplay& curve() { return window->getCurveDisplay(); }
        juce::Slider& amount() { return *window->findSlider ("AMOUNT"); }
        juce::Slider& knee() { return *window->findSlider ("KNEE"); }

        std::unique_ptr<ClipDetailWindow> window;
    };
} // namespace

TEST_F (ClipWindowTest, TheCurveSitsBelowTheRowsAndStartsFromTheProcessor)
{
    EXPECT_EQ (curve().getBounds(), juce::Rectangle<int> (15, 270, 430, 220));
    EXPECT_FLOAT_EQ (curve().getThreshold(), 0.65f);
    EXPECT_FLOAT_EQ (curve().getSoftness(), 0.2f);
    EXPECT_EQ (curve().getCurveColour(), juce::Colour (0xffff6644));
}

TEST_F (ClipWindowTest, DraggingThePointMovesAmountAndKneeAndTheProcessorFollows)
{
    const auto point = curve().getPointPosition();
    // 422 wide and 212 high inside: +42.2 px is +0.1 threshold, -28.27 px is +0.2 softness.
    drag (curve(), point, { point + juce::Point<float> (20.0f, -10.0f), point + juce::Point<float> (42.2f, -28.27f) });

    // The sliders move at once; the processor hears of it through their rules.
    EXPECT_DOUBLE_EQ (amount().getValue(), 36.0) << "(1 - 0.75) / 0.7 = 35.7%";
    EXPECT_DOUBLE_EQ (knee().getValue(), 40.0);
    // The processor takes the slider values asynchronously, so the loop is pumped until both
    // arrive. They are the snapped 0.36 and 0.4, not the dragged 0.357.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return std::abs (dsp->clipAmount - 0.36f) < 1e-6f && std::abs (dsp->clipKnee - 0.4f) < 1e-6f; }));
    EXPECT_NEAR (storedValue ("clipAmount"), 0.36, 1e-6);
    EXPECT_NEAR (storedValue ("clipKnee"), 0.4, 1e-6);

    // runBlock hands the new values to the copy the audio thread reads, which is checked through
    // audioParameters.
    runBlock();
    EXPECT_FLOAT_EQ (dsp->audioParameters().clipAmount, 0.36f);
    EXPECT_FLOAT_EQ (dsp->audioParameters().clipKnee, 0.4f);

    // The display then follows the snapped sliders.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return std::abs (curve().getThreshold() - (1.0f - 0.36f * 0.7f)) < 1e-6f; }));
}

TEST_F (ClipWindowTest, ThePointCannotGoPastFullAmountAndTheDisplayShowsWhereAmountEnds)
{
    const auto point = curve().getPointPosition();
    // At 422 px per unit, -400 px would be about -0.95 of threshold, which would take 0.65 well
    // below zero.
    drag (curve(), point, { point + juce::Point<float> (-400.0f, 0.0f) });

    // The drag holds the threshold at 0.1, even though a full amount only reaches 0.3.
    EXPECT_FLOAT_EQ (curve().getThreshold(), 0.1f) << "held at the lowest threshold while dragging";
    EXPECT_DOUBLE_EQ (amount().getValue(), 100.0);
    EXPECT_DOUBLE_EQ (knee().getValue(), 20.0) << "a level drag leaves the knee";
    // Once the slider's value comes back, the display snaps to 1 - 1.0 × 0.7 = 0.3.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return std::abs (curve().getThreshold() - 0.3f) < 1e-6f; }))
        << "full amount is a threshold of 0.3";
    EXPECT_FLOAT_EQ (dsp->clipAmount, 1.0f);
}

TEST_F (ClipWindowTest, TheDisplayFollowsTheSlidersAndTheOutputLevel)
{
    amount().setValue (20.0, juce::sendNotificationSync);
    knee().setValue (90.0, juce::sendNotificationSync);
    dsp->outputLevel = 0.42f;

    // outputLevel is written directly and only read on the window's refresh, so the level appears
    // only after the loop has run.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return curve().getLevel() == 0.42f; }));
    // An amount of 20% gives 1 - 0.2 × 0.7 = 0.86, and a knee of 90 gives a softness of 0.9.
    EXPECT_FLOAT_EQ (curve().getThreshold(), 0.86f);
    EXPECT_FLOAT_EQ (curve().getSoftness(), 0.9f);

    window->closeButtonPressed();
    dsp->outputLevel = 0.1f;
    // Had the display's timer kept running after the close, this pumping would have shown 0.1.
    app_testing::pumpPending (100);
    EXPECT_EQ (curve().getLevel(), 0.42f) << "a hidden window does not refresh";
}
