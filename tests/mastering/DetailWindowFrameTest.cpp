/*
 * Checks each detail window's frame and lifetime against a table of expected titles, sizes,
 * refresh intervals and first-row geometry. It takes and inspects a snapshot of each window.
 * Closing hides the window and drops its native peer and timer, and reopening restores the same
 * place and slider values. Opening and closing on deliberately off-grid processor values must
 * leave the settings file unchanged. The help bubbles are tested for placement inside the content,
 * replacement by the next bubble, survival across hiding, and dismissal by a press.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/EQDetailWindow.h"
#include "WindowPlacementSupport.h"

using namespace detail_testing;

namespace
{
    // The expected layout of one window: its size, its refresh interval (0 where the window has no
    // live display), and the bounds of the first row's label, slider and info button inside the
    // content.
    struct WindowCase
    {
        const char* name;
        DetailModule module;
        const char* title;
        int width, height, refreshMs;
        const char* firstRow;
        juce::Rectangle<int> label, slider, info;
    };

    const WindowCase windows[] = {
        { "eq", DetailModule::eq, "10-BAND EQ", 700, 520, 33, "HP FILTER", { 15, 462, 62, 18 }, { 80, 460, 70, 22 }, { 155, 460, 22, 22 } },
        { "warmth", DetailModule::warmth, "WARMTH", 420, 340, 0, "DRIVE", { 20, 72, 100, 24 }, { 125, 70, 250, 28 }, { 380, 73, 22, 22 } },
        { "bass", DetailModule::bass, "BASS - MaxxBass Style Enhancer", 450, 380, 66, "Amount:", { 10, 15, 85, 25 }, { 95, 15, 305, 25 }, { 405, 15, 22, 22 } },
        { "louder", DetailModule::louder, "LOUDER", 420, 400, 0, "THRESHOLD", { 15, 65, 95, 25 }, { 110, 65, 260, 28 }, { 375, 68, 22, 22 } },
        { "punch", DetailModule::punch, "PUNCH", 420, 360, 0, "AMOUNT", { 15, 65, 100, 25 }, { 115, 65, 255, 28 }, { 375, 68, 22, 22 } },
        { "exciter", DetailModule::exciter, "EXCITER", 420, 280, 0, "AMOUNT", { 15, 65, 100, 25 }, { 115, 65, 255, 28 }, { 375, 68, 22, 22 } },
        { "limiter", DetailModule::limiter, "LIMITER", 420, 390, 0, "CEILING", { 20, 67, 95, 24 }, { 120, 65, 260, 28 }, { 385, 68, 22, 22 } },
        { "clip", DetailModule::clip, "CLIP", 460, 520, 33, "AMOUNT", { 15, 65, 100, 25 }, { 115, 65, 290, 28 }, { 415, 68, 22, 22 } },
    };

    class EachDetailWindow : public DetailWindowTest,
                             public ::testing::WithParamInterface<WindowCase>
    {
    };

    std::string caseName (const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; }
    void PrintTo (const WindowCase& c, std::ostream* os) { *os << c.name; }

    /** Values the sliders cannot show exactly: a window that wrote back what
        it shows would change each of them. */
    void storeOffGridValues (MasteringDSP& d)
    {
        d.satDrive = 0.385f;
        d.bassFreq = 86.4f;
        d.compThreshold = -25.2f;
        // Auto makeup is on here, together with a makeup of 14.4 dB.
        d.compAutoMakeup = true;
        d.compMakeup = 14.4f;
        d.densAttackMs = 5.04f;
        d.densTransient = 0.123f;
        d.exciterFreq = 9950.0f;
        d.limCeilingGain = 0.9885f;
        d.limInputGain = 1.2345f;
        d.clipDrive = 15.05f;
        d.clipThreshold = 0.555f;
        d.eqHighPassFreq = 159.4f;
        d.eqLowShelfGain = -1.2f;
        d.paramEQGain[3] = 0.3f;
        d.paramEQGain[9] = 3.55f;
        // EQ coefficients are recomputed for the new gains and frequency before saving, for the
        // shelves and for all 10 bands.
        d.updateEQCoefficients();
        for (int band = 0; band < 10; ++band)
            d.updateParamEQBand (band);
        d.saveSettings();
    }
} // namespace

TEST_P (EachDetailWindow, OpensOnTopWithItsTitleSizeAndFirstRowAndSavesAPicture)
{
    const auto& c = GetParam();
    auto window = open (c.module);

    EXPECT_EQ (window->getName(), c.title);
    EXPECT_EQ (window->getWidth(), c.width);
    EXPECT_EQ (window->getHeight(), c.height);
    // The content fills the window, so the row rectangles below are also window coordinates.
    EXPECT_EQ (window->getContent().getBounds(), window->getLocalBounds()) << "the content fills the window";
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getRefreshIntervalMs(), c.refreshMs);

    auto* slider = window->findSlider (c.firstRow);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (window->findLabel (c.firstRow)->getBounds(), c.label);
    EXPECT_EQ (slider->getBounds(), c.slider);
    EXPECT_EQ (window->findInfoButton (c.firstRow)->getBounds(), c.info);
    EXPECT_EQ (window->findLabel (c.firstRow)->getText(), c.firstRow);
    EXPECT_EQ (slider->getParentComponent(), &window->getContent());

    // Lets pending layout and paint messages run before the snapshot is taken.
    app_testing::pumpPending (50);
    const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (testing_support::saveScreenshot (picture, juce::String ("detail_window_") + c.name));

    // Dark and opaque all over, with the gold title somewhere along the top.
    const auto corner = picture.getPixelAt (2, c.height - 2);
    EXPECT_EQ (corner.getAlpha(), 255);
    EXPECT_LT (corner.getBrightness(), 0.15f);
    bool goldTitle = false;
    // Scans rows 5 to 34 in a 120 px band around the centre. It looks for a pixel with red above
    // 150 and at least 60 more red than blue.
    for (int y = 5; y < 35 && ! goldTitle; ++y)
        for (int x = c.width / 2 - 60; x < c.width / 2 + 60 && ! goldTitle; ++x)
        {
            const auto p = picture.getPixelAt (x, y);
            goldTitle = p.getRed() > 150 && p.getRed() > p.getBlue() + 60;
        }
    EXPECT_TRUE (goldTitle || c.module == DetailModule::bass) << "the BASS window has no header";
}

TEST_P (EachDetailWindow, CloseOnlyHidesAndStopsTheDisplayAndReopeningKeepsTheSliders)
{
    const auto& c = GetParam();
    auto window = open (c.module);
    auto* slider = window->findSlider (c.firstRow);
    ASSERT_NE (slider, nullptr);

    // Three steps above the minimum lands exactly on the slider's grid, so the value read back can
    // be compared exactly.
    const auto moved = slider->getMinimum() + slider->getInterval() * 3;
    slider->setValue (moved, juce::sendNotificationSync);

    const auto placed = window->getScreenBounds();
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getRefreshIntervalMs(), 0) << "nothing ticks while hidden";
    EXPECT_EQ (window->getPeer(), nullptr) << "a native window would still be woken at every frame";

    // Changed elsewhere meanwhile (the editor's macros do this): the window
    // keeps what the user left in it.
    dsp->setLouder (10.0f);
    dsp->setWarmth (10.0f);
    dsp->setClip (10.0f);
    dsp->setLimCeilingDb (-3.0f);

    window->setVisible (true);
    window->toFront (true);
    EXPECT_TRUE (window->isVisible());
    EXPECT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (window->isAlwaysOnTop());
    // The new peer appears where the old one was.
    EXPECT_EQ (window->getScreenBounds(), placed);
    EXPECT_EQ (window->getRefreshIntervalMs(), c.refreshMs);
    EXPECT_DOUBLE_EQ (slider->getValue(), moved);
}

// A hidden detail window gives up its native window; each show makes a new one
// in the place the window had.
TEST_F (DetailWindowTest, ShownAgainAndAgainADetailWindowKeepsItsPlaceWholeOnTheScreen)
{
    auto window = open (DetailModule::eq);
    // Hides through closeButtonPressed, the same path the close button takes.
    const auto hide = [&window] { window->closeButtonPressed(); };
    window_testing::expectHideAndShowKeepItsPlace (*window, hide);
    window_testing::expectShownAgainWholeOnTheScreen (*window, hide);
    EXPECT_TRUE (testing_support::saveScreenshot (*window, "detail_window_shown_again"));
}

// Opening reads the processor without writing anything back, even where a
// slider's step cannot show the stored value; closing writes nothing either.
TEST_P (EachDetailWindow, OpeningAndClosingLeavesTheSettingsFileByteForByte)
{
    storeOffGridValues (*dsp);
    const auto before = settingsBytes();
    // A non-empty file shows storeOffGridValues wrote something to compare against.
    ASSERT_GT (before.getSize(), 0u);
    // A copy of the processor's parameter part, for checking fields the window might rewrite
    // without touching the file.
    const auto processorBefore = static_cast<const MasteringParameters&> (*dsp);

    auto window = open (GetParam().module);
    // Pumping after opening, closing and destroying gives any deferred write its chance to reach
    // the file.
    app_testing::pumpPending (100);
    window->closeButtonPressed();
    app_testing::pumpPending (50);
    window.reset();
    app_testing::pumpPending (20);

    EXPECT_EQ (settingsBytes(), before);
    EXPECT_EQ (dsp->compAutoMakeup, processorBefore.compAutoMakeup);
    EXPECT_EQ (dsp->compMakeup, processorBefore.compMakeup);
    EXPECT_EQ (dsp->paramEQQ[0], processorBefore.paramEQQ[0]) << "a Q of 1.41 stays 1.41 until the user moves it";
    EXPECT_EQ (dsp->clipDrive, processorBefore.clipDrive);
    EXPECT_EQ (dsp->eqHighPassFreq, processorBefore.eqHighPassFreq);
}

INSTANTIATE_TEST_SUITE_P (DetailWindows, EachDetailWindow, ::testing::ValuesIn (windows), caseName);

//==============================================================================
// Help bubbles

TEST_F (DetailWindowTest, BubblesOpenBesideTheirButtonInsideTheContent)
{
    struct BubbleCase
    {
        const char* what;
        DetailModule module;
        const char* row; // empty: the EQ's band section button
        juce::Rectangle<int> bounds;
        const char* title;
    };
    // Bubbles are 200 by 80 (210 by 85 in the EQ), centred vertically on their button with a 5 px
    // gap. The clip AMOUNT button at x 415 leaves too little room in a 460 px window, so its
    // bubble goes to 415 - 5 - 200 = 210. The button's centre at y 79 gives a top of 79 - 40 = 39.
    // The EQ high-pass button gives 155 + 22 + 5 = 182 and a top of 471 - 42 = 429.
    const BubbleCase cases[] = {
        // Too close to the right edge: to the left of the button.
        { "clip first row", DetailModule::clip, "AMOUNT", { 210, 39, 200, 80 }, "Amount" },
        // Above the top: held at 5, to the left, and the EQ's larger size.
        { "eq band section", DetailModule::eq, "", { 445, 5, 210, 85 }, "10-Band EQ" },
        // Room on the right.
        { "eq high shelf", DetailModule::eq, "HIGH", { 462, 429, 210, 85 }, "High Shelf" },
        { "eq high-pass", DetailModule::eq, "HP FILTER", { 182, 429, 210, 85 }, "High-Pass Filter" },
        { "limiter input gain", DetailModule::limiter, "INPUT GAIN", { 180, 89, 200, 80 }, "Input Gain" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto window = open (c.module);
        juce::Button* button = window->findInfoButton (c.row);
        // The empty row finds no info button, so the EQ's band section button is used instead.
        if (button == nullptr)
            if (auto* eq = dynamic_cast<EQDetailWindow*> (window.get()))
                button = &eq->getBandSectionInfoButton();
        ASSERT_NE (button, nullptr);

        button->triggerClick();
        // The bubble appears asynchronously, so the loop is pumped until it exists.
        ASSERT_TRUE (app_testing::pumpUntil ([&] { return window->getInfoPopup() != nullptr; }));
        auto* bubble = window->getInfoPopup();
        EXPECT_EQ (bubble->getBounds(), c.bounds);
        EXPECT_EQ (bubble->getTitle(), c.title);
        EXPECT_TRUE (bubble->getText().isNotEmpty());
        EXPECT_EQ (bubble->getParentComponent(), &window->getContent());
        EXPECT_TRUE (bubble->isVisible());
        EXPECT_TRUE (bubble->isAlwaysOnTop());
    }

    // A button near the bottom: the bubble is lifted to stay inside.
    auto window = open (DetailModule::clip);
    // A temporary button at y 500 in the 520 px clip window. Its bubble goes right at 10 + 22 + 5
    // = 37. Centred, the bubble would end at 551, so it is lifted to 520 - 5 - 80 = 435.
    juce::TextButton low ("i");
    low.setBounds (10, 500, 22, 22);
    window->getContent().addAndMakeVisible (low);
    window->showInfoPopup ("Title", "Text", low);
    ASSERT_NE (window->getInfoPopup(), nullptr);
    EXPECT_EQ (window->getInfoPopup()->getBounds(), juce::Rectangle<int> (37, 435, 200, 80));
    // Removed by hand because low is destroyed before window, and the content would otherwise
    // still list it as a child.
    window->getContent().removeChildComponent (&low);
}

TEST_F (DetailWindowTest, ABubbleIsReplacedByTheNextOutlivesHidingAndGoesWhenPressed)
{
    auto window = open (DetailModule::clip);
    window->findInfoButton ("KNEE")->triggerClick();
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return window->getInfoPopup() != nullptr; }));
    // The SafePointer turns null when the bubble is deleted, which shows the second click deleted
    // the first.
    juce::Component::SafePointer<juce::Component> first (window->getInfoPopup());

    window->findInfoButton ("DRIVE")->triggerClick();
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return first == nullptr; })) << "the first bubble is gone";
    ASSERT_NE (window->getInfoPopup(), nullptr);
    EXPECT_EQ (window->getInfoPopup()->getTitle(), "Drive");
    EXPECT_EQ (window->getInfoPopup()->getText(), "Push signal harder into clipper. Adds warmth and loudness.");

    app_testing::pumpPending (50);
    EXPECT_TRUE (testing_support::saveScreenshot (*window, "detail_window_clip_help"));

    window->closeButtonPressed();
    window->setVisible (true);
    // Hiding through the close button and showing again keeps the same bubble.
    ASSERT_NE (window->getInfoPopup(), nullptr) << "still open after hiding and showing";

    // A press anywhere on it, its cross included, dismisses it from inside its
    // own mouse handler (the sanitizer build catches any use after that).
    auto* bubble = window->getInfoPopup();
    // x 185 of a 200 px wide bubble, near its top edge.
    bubble->mouseDown (mouseEvent (*bubble, { 185.0f, 12.0f }));
    EXPECT_EQ (window->getInfoPopup(), nullptr);
    app_testing::pumpPending();
    // After pumping, no DetailInfoPopup may remain among the content's children.
    for (auto* child : window->getContent().getChildren())
        EXPECT_EQ (dynamic_cast<DetailInfoPopup*> (child), nullptr);
}

TEST_F (DetailWindowTest, EveryInfoButtonOfEveryWindowOpensHelp)
{
    for (auto& w : windows)
    {
        SCOPED_TRACE (w.name);
        auto window = open (w.module);
        int buttons = 0;
        // Info buttons are found as TextButtons whose text is "i". Each buttonClicked call
        // replaces the previous bubble.
        for (auto* child : window->getContent().getChildren())
            if (auto* info = dynamic_cast<juce::TextButton*> (child); info != nullptr && info->getButtonText() == "i")
            {
                ++buttons;
                window->buttonClicked (info);
                ASSERT_NE (window->getInfoPopup(), nullptr);
                EXPECT_TRUE (window->getInfoPopup()->getTitle().isNotEmpty());
                EXPECT_TRUE (window->getInfoPopup()->getText().isNotEmpty());
            }
        // The EQ has four info buttons: one for each of its three rows and one for the band
        // section. Every other window has one per row.
        EXPECT_EQ (buttons, w.module == DetailModule::eq ? 4 : window->getNumRows());
    }
}
