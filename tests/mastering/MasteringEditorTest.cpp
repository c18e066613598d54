/*
 * Drives MasteringEditor against a real MasteringDSP. It checks that sliders, toggles, the blend
 * slider and the master button write the processor's parameters and the settings file, and that
 * merely showing values writes nothing. It also checks that refresh carries limiter gain, the
 * waveform trace and the plugin list into the view. The fixture prepares the processor at 48 kHz
 * with 512-sample blocks and builds an editor whose callbacks only count or record into Calls, so
 * tests check what the editor asked for instead of opening real windows. Later groups cover the
 * settings menu, detail windows, help bubbles and pixel layout at several heights.
 */
#include "dsp/MasteringDSP.h"
#include "mastering/MasteringEditor.h"
#include "mastering/Presets.h"
#include "mastering/Palette.h"

#include "EditorTestSupport.h"
#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    /** What the editor's callbacks were asked to do. */
    struct Calls
    {
        // listReads counts reads of the plugin list; the list callback returns list as it stands
        // at that moment, so a test can change list between two reads and see when the editor
        // picks the change up.
        int driverSetup = 0, plugins = 0, simpleView = 0, updates = 0, listReads = 0;
        // Slot numbers handed to the click callback, in the order the clicks arrived.
        std::vector<int> clickedSlots;
        std::vector<PluginDisplayInfo> list;
    };

    // Every callback captures calls by reference, so calls must outlive the editor; the fixture
    // declares calls before editor, which destroys the editor first.
    std::unique_ptr<MasteringEditor> makeEditor (MasteringDSP& processor, Calls& calls)
    {
        return std::make_unique<MasteringEditor> (
            processor,
            [&calls] { ++calls.driverSetup; },
            [&calls] { ++calls.plugins; },
            [&calls] { ++calls.simpleView; },
            [&calls]
            {
                ++calls.listReads;
                return calls.list;
            },
            [&calls] (int slot) { calls.clickedSlots.push_back (slot); },
            [&calls] { ++calls.updates; });
    }

    std::unique_ptr<MasteringEditor> makeEditorWithoutCallbacks (MasteringDSP& processor)
    {
        // All six callbacks are null, to check that the editor tests each one before calling it.
        return std::make_unique<MasteringEditor> (processor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    juce::MouseEvent pressOn (juce::Component& c)
    {
        // Builds a single left-button press at (20, 20) with c as both event and originating
        // component, for controls that act on mouseDown rather than on a click.
        const juce::Point<float> p (20.0f, 20.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, {}, p, {}, 1, false);
    }

    void click (juce::Button& b)
    {
        // triggerClick goes through the message queue, so the pump is what runs the click handler
        // before the test looks at its effects.
        b.triggerClick();
        app_testing::pumpPending();
    }

    // Each test gets fresh temporary folders, a freshly prepared processor and a counting editor;
    // tests that need a bare or rebuilt editor replace editor themselves.
    class MasteringEditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Built after folders exists, so it reads its settings from the temporary location and
            // not from a real user file.
            processor = std::make_unique<MasteringDSP>();
            processor->prepareToPlay (48000.0, 512);
            editor = makeEditor (*processor, calls);
        }

        void TearDown() override
        {
            // The editor goes before the processor it refers to; pumping afterwards lets queued
            // messages run out before the remaining members are destroyed.
            editor.reset();
            app_testing::pumpPending();
        }

        juce::File settingsFile() const { return MasteringDSP::getSettingsFile(); }

        juce::MemoryBlock settingsBytes() const
        {
            juce::MemoryBlock bytes;
            // Raw bytes, so a test can compare the file exactly rather than its parsed values; a
            // missing file gives an empty block.
            settingsFile().loadFileAsData (bytes);
            return bytes;
        }

        double savedValue (const char* attribute) const
        {
            const auto xml = juce::parseXML (settingsFile());
            // NaN for a missing file, unparsable XML or an absent attribute, so EXPECT_NEAR
            // against it fails instead of matching some default.
            return xml == nullptr ? std::nan ("") : xml->getDoubleAttribute (attribute, std::nan (""));
        }

        /** The parameters the audio thread works with, once it has run its next block. */
        const MasteringParameters& parametersOfNextBlock()
        {
            // 64 silent samples on two channels are enough for processBlock to run once;
            // audioParameters is the audio side's copy, not the fields the editor writes directly.
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            processor->processBlock (buffer);
            return processor->audioParameters();
        }

        void refresh (int times)
        {
            // Lets a test stop one refresh short of, or exactly on, the refresh that reads the
            // plugin list.
            for (int i = 0; i < times; ++i)
                editor->refresh();
        }

        testing_support::ScopedTempFolders folders; // first: the processor reads its settings from there
        std::unique_ptr<MasteringDSP> processor;
        Calls calls;
        // Declared after calls and processor, so it is destroyed first and never outlives what its
        // callbacks and reference point to.
        std::unique_ptr<MasteringEditor> editor;
    };

    using M = DetailModule;
} // namespace

//==============================================================================
TEST_F (MasteringEditorTest, OpeningAndClosingTheEditorLeavesTheSettingsFileAlone)
{
    struct Case
    {
        const char* name;
        std::function<void (MasteringDSP&)> state;
    };
    // Two states that display rounding could disturb: values the sliders cannot show exactly, and
    // the state CRISP leaves behind.
    const Case cases[] = {
        { "as CRISP leaves it: LOUDER and EXCITER at 100 with their own make-up and amount", editor_testing::leaveAsCrispDoes },
        { "values between the sliders' steps",
          [] (MasteringDSP& p)
          {
              p.eqHighPassFreq = 159.4f;
              p.blend = 0.004f;
              p.bassAmount = 0.333f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The editor is closed first, so nothing it does can write while the state is changed and
        // saved.
        editor.reset();
        c.state (*processor);
        processor->saveSettings();
        // These exact bytes are compared after a fresh processor and editor have opened, shown the
        // values and closed; any save in between would have to reproduce them byte for byte to
        // pass.
        const auto before = settingsBytes();
        ASSERT_GT (before.getSize(), 0u);

        // As after a restart: a fresh processor reads the file, then the editor opens.
        processor = std::make_unique<MasteringDSP>();
        processor->prepareToPlay (48000.0, 512);
        editor = makeEditor (*processor, calls);
        // Lets whatever the new editor queued run as it would in the app, both before and after
        // the controls are set from the processor.
        app_testing::pumpPending (100);
        editor->updateControlsFromDSP();
        app_testing::pumpPending (50);
        editor.reset();

        EXPECT_TRUE (settingsBytes() == before);
    }

    // Checked after both cases, so the processor holds the second case's values.
    EXPECT_EQ (processor->eqHighPassFreq, 159.4f) << "shown as 159, kept as it was";
    editor = makeEditor (*processor, calls);
    // The slider reports the step-rounded 159.0 while the processor field still holds 159.4:
    // showing a value does not push its rounded form back.
    EXPECT_EQ (editor->getRow (M::eq).slider.getValue(), 159.0);
}

TEST_F (MasteringEditorTest, EachSliderWritesItsParametersAndRewritesTheSettingsFile)
{
    struct Case
    {
        const char* name;
        juce::Slider& (*slider) (MasteringEditor&);
        double value;
        const char* savedAttribute;
        double savedExpected;
        std::function<void (const MasteringDSP&)> check;
    };
    // Each slider moves to a mid value. savedAttribute names the XML attribute checked in the
    // file, which for several rows is a derived parameter rather than the slider itself, and check
    // looks at a processor field the move should have set.
    const Case cases[] = {
        { "EQ high-pass", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::eq).slider; }, 120.0, "eqHighPassFreq", 120.0,
          [] (const MasteringDSP& p) { EXPECT_EQ (p.eqHighPassFreq, 120.0f); } },
        { "WARMTH", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::warmth).slider; }, 50.0, "warmthSlider", 50.0,
          [] (const MasteringDSP& p) { EXPECT_FLOAT_EQ (p.satDrive, 0.2f); } },
        { "BASS", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::bass).slider; }, 40.0, "bassAmount", 0.4,
          [] (const MasteringDSP& p) { EXPECT_FLOAT_EQ (p.bassAmount, 0.4f); } },
        { "LOUDER", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::louder).slider; }, 50.0, "compMakeup", 9.0,
          [] (const MasteringDSP& p) { EXPECT_FLOAT_EQ (p.compThreshold, -18.0f); } },
        { "PUNCH", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::punch).slider; }, 50.0, "punchSlider", 50.0,
          [] (const MasteringDSP& p) { EXPECT_FLOAT_EQ (p.densAmount, 0.4f); } },
        { "EXCITER", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::exciter).slider; }, 50.0, "exciterAmount", 0.5,
          [] (const MasteringDSP& p) { EXPECT_EQ (p.exciterSlider, 50.0f); } },
        { "LIMITER", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::limiter).slider; }, 50.0, "maxSlider", 50.0,
          [] (const MasteringDSP& p) { EXPECT_EQ (p.maxSlider, 50.0f); } },
        { "CLIP", [] (MasteringEditor& e) -> juce::Slider& { return e.getRow (M::clip).slider; }, 50.0, "clipDrive", 6.0,
          [] (const MasteringDSP& p) { EXPECT_FLOAT_EQ (p.clipAmount, 0.5f); } },
        { "BLEND to 30 %", [] (MasteringEditor& e) -> juce::Slider& { return e.getBlendSlider(); }, 30.0, "blend", 0.3,
          [] (const MasteringDSP& p) { EXPECT_TRUE (p.enabled); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleted first, so the value read back can only come from the save this move triggered.
        settingsFile().deleteFile();
        // sendNotificationSync runs the slider's listener, and thus the write and save, before
        // setValue returns.
        c.slider (*editor).setValue (c.value, juce::sendNotificationSync);
        EXPECT_NEAR (savedValue (c.savedAttribute), c.savedExpected, 1e-4);
        c.check (*processor);
    }
}

TEST_F (MasteringEditorTest, EqSliderRecomputesTheHighPassThatTheAudioThreadRuns)
{
    // A copy, so the comparison below sets the old coefficient bytes against the new ones.
    const auto before = processor->highPassCoeffs;
    editor->getRow (M::eq).slider.setValue (250.0, juce::sendNotificationSync);
    // Moving the high-pass to 250 Hz must change the raw coefficients; the next check shows the
    // audio thread's copy equals them after one block.
    EXPECT_NE (std::memcmp (&before, &processor->highPassCoeffs, sizeof (before)), 0);
    EXPECT_EQ (std::memcmp (&parametersOfNextBlock().highPassCoeffs, &processor->highPassCoeffs, sizeof (before)), 0)
        << "handed over with the save";
}

TEST_F (MasteringEditorTest, BlendAtZeroSwitchesTheProcessorOffAndAnyStepAboveSwitchesItOn)
{
    struct Case
    {
        double value;
        float blend;
        bool enabled;
    };
    // Off, on at the smallest step, off again, then full, so each transition is checked both ways;
    // the slider's 0 to 100 maps to blend 0 to 1, so 1 gives 0.01.
    for (const auto& c : { Case { 0.0, 0.0f, false }, Case { 1.0, 0.01f, true }, Case { 0.0, 0.0f, false }, Case { 100.0, 1.0f, true } })
    {
        SCOPED_TRACE (c.value);
        editor->getBlendSlider().setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor->blend, c.blend);
        EXPECT_EQ (processor->enabled, c.enabled);
        EXPECT_EQ (parametersOfNextBlock().enabled, c.enabled) << "the audio thread sees it on its next block";
        // The master button mirrors the enabled flag the blend slider set.
        EXPECT_EQ (editor->getMasterButton().isOn(), c.enabled);
    }
}

TEST_F (MasteringEditorTest, EachOnToggleWritesItsStageFlagAndSaves)
{
    // Pointers into MasteringParameters; they apply to the processor through (*processor).*flag
    // because MasteringDSP is a MasteringParameters.
    const std::pair<M, bool MasteringParameters::*> toggles[] = {
        { M::eq, &MasteringParameters::eqEnabled },           { M::warmth, &MasteringParameters::saturationEnabled },
        { M::bass, &MasteringParameters::bassEnabled },       { M::louder, &MasteringParameters::compressorEnabled },
        { M::punch, &MasteringParameters::densityEnabled },   { M::exciter, &MasteringParameters::exciterEnabled },
        { M::limiter, &MasteringParameters::limiterEnabled }, { M::clip, &MasteringParameters::clipEnabled },
    };

    for (const auto& [module, flag] : toggles)
    {
        auto& toggle = editor->getRow (module).onToggle;
        SCOPED_TRACE (editor->getRow (module).nameButton.getButtonText());
        // Before any click the toggle must already agree with the processor.
        ASSERT_EQ (toggle.getToggleState(), (*processor).*flag) << "shows the processor's flag";

        // Two clicks per toggle flip the flag away and back, so both directions save and each row
        // leaves the processor as it found it.
        for (int i = 0; i < 2; ++i)
        {
            settingsFile().deleteFile();
            const bool expected = ! ((*processor).*flag);
            click (toggle);
            EXPECT_EQ ((*processor).*flag, expected);
            EXPECT_EQ (toggle.getToggleState(), expected);
            // The file was deleted before the click, so its presence proves this click saved.
            EXPECT_TRUE (settingsFile().existsAsFile());
        }
    }
}

TEST_F (MasteringEditorTest, AMacroThatSwitchesItsStageMovesItsToggleToo)
{
    auto& exciter = editor->getRow (M::exciter);
    ASSERT_TRUE (exciter.onToggle.getToggleState());

    // At 0 the exciter switches its stage off and at 30 back on; the toggle must follow the
    // processor without being clicked.
    exciter.slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_FALSE (processor->exciterEnabled);
    EXPECT_FALSE (exciter.onToggle.getToggleState());

    exciter.slider.setValue (30.0, juce::sendNotificationSync);
    EXPECT_TRUE (processor->exciterEnabled);
    EXPECT_TRUE (exciter.onToggle.getToggleState());
}

TEST_F (MasteringEditorTest, ShowingTheProcessorsValuesAgainWritesNothing)
{
    // Values that differ from the fixture's, so each shown control has to change; deleting the
    // file afterwards exposes any save.
    processor->louderSlider = 33.0f;
    processor->bassAmount = 0.25f;
    processor->clipEnabled = true;
    processor->blend = 0.5f;
    processor->enabled = false;
    settingsFile().deleteFile();

    // Sets the controls, and the pump runs anything they queued, yet nothing may be written.
    editor->updateControlsFromDSP();
    app_testing::pumpPending (50);

    EXPECT_EQ (editor->getRow (M::louder).slider.getValue(), 33.0);
    // bassAmount 0.25 shows as 25 because the slider works in percent.
    EXPECT_EQ (editor->getRow (M::bass).slider.getValue(), 25.0);
    EXPECT_TRUE (editor->getRow (M::clip).onToggle.getToggleState());
    EXPECT_EQ (editor->getBlendSlider().getValue(), 50.0);
    // The master button shows the processor's off flag even though blend is above zero.
    EXPECT_FALSE (editor->getMasterButton().isOn());
    EXPECT_FALSE (settingsFile().existsAsFile());
    EXPECT_FALSE (processor->enabled) << "showing a blend above zero does not switch the processor on";
}

//==============================================================================
TEST (MasteringEditorReadout, GainReductionTextAndColour)
{
    struct Case
    {
        float limiterGain;
        const char* text;
        juce::Colour colour;
    };
    // Limiter gain is shown in decibels, 20·log10(gain) to one place, so 0.5 gives -6.02, shown as
    // -6.0. Slight reductions read OK, the colour goes from green to gold to red as the reduction
    // deepens, and zero or negative gain reads -100.0 dB.
    const Case cases[] = {
        { 1.0f, "OK", Palette::green },          { 0.99f, "OK", Palette::green }, // -0.09 dB
        { 0.95f, "-0.4 dB", Palette::green },    { 0.75f, "-2.5 dB", Palette::green },
        { 0.6f, "-4.4 dB", Palette::gold },      { 0.5f, "-6.0 dB", Palette::red },
        { 0.0f, "-100.0 dB", Palette::red },     { -1.0f, "-100.0 dB", Palette::red },
    };
    for (const auto& c : cases)
    {
        // A static function, so this test needs neither editor nor processor.
        const auto readout = MasteringEditor::gainReductionReadout (c.limiterGain);
        EXPECT_EQ (readout.text, c.text) << c.limiterGain;
        EXPECT_EQ (readout.colour, c.colour) << c.limiterGain;
    }
}

TEST_F (MasteringEditorTest, RefreshCarriesTheLimiterIntoReadoutAndMeter)
{
    // Half gain is -6.02 dB: the label rounds it, while the meter keeps it unrounded.
    processor->limiterGain = 0.5f;
    editor->refresh();
    EXPECT_EQ (editor->getGainReductionLabel().getText(), "-6.0 dB");
    EXPECT_EQ (editor->getGainReductionLabel().findColour (juce::Label::textColourId), Palette::red);
    EXPECT_NEAR (editor->getMeter().getLevel(), -6.02f, 0.01f);
    EXPECT_NEAR (editor->getMeter().getPeakLevel(), -6.02f, 0.01f);

    // Back at unity the level returns to 0, while the meter's peak still holds the earlier -6.02.
    processor->limiterGain = 1.0f;
    editor->refresh();
    EXPECT_EQ (editor->getGainReductionLabel().getText(), "OK");
    EXPECT_EQ (editor->getMeter().getLevel(), 0.0f);
    EXPECT_NEAR (editor->getMeter().getPeakLevel(), -6.02f, 0.01f) << "the deepest reduction is held";
}

TEST_F (MasteringEditorTest, MasterButtonFollowsTheOnFlagOnEveryRefreshAndItsClickInvertsIt)
{
    processor->enabled = false; // as the simple view's knob or a restart would
    editor->refresh();
    EXPECT_FALSE (editor->getMasterButton().isOn());

    processor->enabled = true;
    editor->refresh();
    EXPECT_TRUE (editor->getMasterButton().isOn());

    settingsFile().deleteFile();
    // The button is pressed through mouseDown alone; that press switches the processor off without
    // a separate click.
    editor->getMasterButton().mouseDown (pressOn (editor->getMasterButton()));
    EXPECT_FALSE (processor->enabled);
    // The audio thread's copy switches off too.
    EXPECT_FALSE (parametersOfNextBlock().enabled);
    EXPECT_FALSE (editor->getMasterButton().isOn());
    EXPECT_FALSE (settingsFile().existsAsFile()) << "the on flag is not saved";

    // A second press switches the processor back on.
    editor->getMasterButton().mouseDown (pressOn (editor->getMasterButton()));
    EXPECT_TRUE (processor->enabled);
}

TEST_F (MasteringEditorTest, RefreshHandsTheNewestTraceToTheMasterButton)
{
    // Eight blocks of a sine at 0.3, continuous across blocks because the phase counts from block
    // 0, so the trace holds varying, non-zero values.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.01f * (float) (block * 512 + i)));
        processor->processBlock (buffer);
    }

    float newest[128];
    // The processor's newest 128-point trace, read just before the refresh copies it.
    processor->getWaveformData (newest);
    editor->refresh();

    const auto history = editor->getMasterButton().getHistory();
    // History slots 120 to 127 must hold every sixteenth point of that trace (0, 16, …, 112), so
    // the refresh takes a downsampled copy of the newest trace.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (history[(size_t) (120 + k)], newest[16 * k]) << k;
}

TEST_F (MasteringEditorTest, RefreshReadsTheTraceWhileTheAudioThreadWritesIt)
{
    // Run under ThreadSanitizer this shows any unsynchronised access to the trace.
    std::atomic<bool> stop { false };
    // Writes blocks without pause until told to stop, while the main thread refreshes 200 times at
    // the same time.
    std::thread audio ([this, &stop]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);
                           for (int block = 0; ! stop.load(); ++block)
                           {
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < 512; ++i)
                                       buffer.setSample (ch, i, 0.4f * std::sin (0.02f * (float) (block * 512 + i)));
                               processor->processBlock (buffer);
                           }
                       });

    for (int i = 0; i < 200; ++i)
        editor->refresh();
    // stop is atomic, so the loop sees it; joining before the checks means no block runs during
    // the reads below.
    stop = true;
    audio.join();

    // Every value in the history must be a finite number.
    for (auto v : editor->getMasterButton().getHistory())
        EXPECT_TRUE (std::isfinite (v));
}

//==============================================================================
TEST_F (MasteringEditorTest, PluginListIsReadEveryTenthRefreshAndAClickPassesTheSlot)
{
    // Slots 7, 3 and 9 differ from the positions 0 to 2, so the click below can tell slot from
    // index; Beta is bypassed.
    calls.list = { { "Alpha", false, 7 }, { "Beta", true, 3 }, { "Gamma", false, 9 } };

    // Nine refreshes stop one short of a read, so the callback has not yet run and no buttons
    // exist.
    refresh (9);
    EXPECT_EQ (calls.listReads, 0);
    EXPECT_TRUE (editor->getPluginListButtons().empty());

    refresh (1);
    EXPECT_EQ (calls.listReads, 1);
    const auto& buttons = editor->getPluginListButtons();
    ASSERT_EQ (buttons.size(), 3u);

    // Entries are numbered from 1 by position, bypassed ones are marked (OFF); buttons sit 32 px
    // apart and are 28 px tall, leaving 4 px between them.
    const char* texts[] = { "1. Alpha", "2. Beta (OFF)", "3. Gamma" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (buttons[(size_t) i]->getButtonText(), texts[i]);
        EXPECT_EQ (buttons[(size_t) i]->getY(), 32 * i);
        EXPECT_EQ (buttons[(size_t) i]->getHeight(), 28);
    }
    // Label and viewport show once a read has found entries.
    EXPECT_TRUE (editor->getPluginListLabel().isVisible());
    EXPECT_TRUE (editor->getPluginListViewport().isVisible());

    // Beta's button is at index 1, but its slot is 3.
    click (*buttons[1]);
    EXPECT_EQ (calls.clickedSlots, std::vector<int> { 3 }) << "the slot, not the entry's place in the list";
}

TEST_F (MasteringEditorTest, PluginListChangesOnlyOnItsReadsAndHidesWhenEmpty)
{
    calls.list = { { "Alpha", false, 0 } };
    refresh (10);
    ASSERT_EQ (editor->getPluginListButtons().size(), 1u);
    auto* kept = editor->getPluginListButtons()[0].get();

    calls.list.push_back ({ "Beta", false, 1 });
    // Beta is added, yet nine more refreshes reach no read, so the list stays at one button.
    refresh (9);
    EXPECT_EQ (editor->getPluginListButtons().size(), 1u) << "between reads the list stands still";
    refresh (1);
    ASSERT_EQ (editor->getPluginListButtons().size(), 2u);
    EXPECT_EQ (editor->getPluginListButtons()[1]->getButtonText(), "2. Beta");

    kept = editor->getPluginListButtons()[0].get();
    // Ten refreshes reach a read of the same list, which must reuse the existing button objects.
    refresh (10);
    EXPECT_EQ (editor->getPluginListButtons()[0].get(), kept) << "an unchanged list keeps its buttons";

    // A change of bypass alone is enough to update the button's text.
    calls.list[0].bypassed = true;
    refresh (10);
    EXPECT_EQ (editor->getPluginListButtons()[0]->getButtonText(), "1. Alpha (OFF)");

    calls.list.clear();
    refresh (10);
    EXPECT_TRUE (editor->getPluginListButtons().empty());
    EXPECT_FALSE (editor->getPluginListLabel().isVisible());
    EXPECT_FALSE (editor->getPluginListViewport().isVisible());
    // Without the list, simple view sits 5 + 8 px below the master button; a master bottom of 874
    // gives 887, as in the layout tests.
    EXPECT_EQ (editor->getSimpleViewButton().getY(), editor->getMasterButton().getBottom() + 5 + 8)
        << "the list's room closes as the list hides";
}

TEST_F (MasteringEditorTest, WithoutAListCallbackTheListStaysHidden)
{
    // Replaces the fixture's editor with one whose list callback is null.
    editor = makeEditorWithoutCallbacks (*processor);
    EXPECT_TRUE (editor->getPluginListLabel().isVisible()) << "until the first read";
    // The tenth refresh is the read; with no callback it finds nothing and hides the list.
    for (int i = 0; i < 10; ++i)
        editor->refresh();
    EXPECT_FALSE (editor->getPluginListLabel().isVisible());
    EXPECT_FALSE (editor->getPluginListViewport().isVisible());
}

//==============================================================================
TEST_F (MasteringEditorTest, SettingsMenuItems)
{
    // Static, so the menu's contents do not depend on any editor state.
    const auto menu = MasteringEditor::createSettingsMenu();
    std::vector<std::pair<int, juce::String>> items;
    bool separatorAfterPlugins = false;
    // Walks the top-level items; separatorAfterPlugins ends true only when the last separator came
    // after exactly two items, Driver Setup and Plugins.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            separatorAfterPlugins = items.size() == 2;
        else
            items.emplace_back (item.itemID, item.text);
        // Holds for every item, separators included.
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
    }
    const std::vector<std::pair<int, juce::String>> expected { { 1, "Driver Setup" }, { 2, "Plugins" }, { 3, "Save Preset" }, { 4, "Load Preset" } };
    EXPECT_EQ (items, expected);
    EXPECT_TRUE (separatorAfterPlugins);
}

TEST_F (MasteringEditorTest, SettingsMenuResultsReachTheirCallbacksAndEmptyOnesAreSkipped)
{
    // The preset items open a chooser each; record them instead of opening native ones.
    juce::StringArray choosers;
    // The launcher only records each title and drops the result callback, so no preset is ever
    // saved or loaded.
    Presets::setChooserLauncherForTesting ([&] (const Presets::ChooserRequest& r, auto) { choosers.add (r.title); });

    // 0, 5 and -1 lie outside the menu's IDs 1 to 4 and must do nothing; 1 and 2 reach their
    // callbacks once each, and 3 and 4 each launch a chooser.
    for (int result : { 0, 1, 2, 3, 4, 5, -1 })
        editor->onSettingsMenuResult (result);
    EXPECT_EQ (calls.driverSetup, 1);
    EXPECT_EQ (calls.plugins, 1);
    EXPECT_EQ (choosers, juce::StringArray ({ "Save Preset", "Load Preset" }));

    auto bare = makeEditorWithoutCallbacks (*processor);
    for (int result : { 0, 1, 2, 3, 4, 5 })
        bare->onSettingsMenuResult (result); // no callbacks to call, nothing happens

    // Clears the test launcher, whose lambda refers to the local choosers and must not outlive
    // them.
    Presets::setChooserLauncherForTesting (nullptr);
}

TEST_F (MasteringEditorTest, NavigationButtonsCallTheirCallbacksOnlyWhenSet)
{
    // Simple view and back both reach the simpleView callback, hence a count of 2.
    click (editor->getSimpleViewButton());
    click (editor->getBackButton());
    click (editor->getCheckForUpdatesButton());
    EXPECT_EQ (calls.simpleView, 2);
    EXPECT_EQ (calls.updates, 1);

    auto bare = makeEditorWithoutCallbacks (*processor);
    // No callbacks are set: each click must simply be ignored.
    for (auto* b : { &bare->getSimpleViewButton(), &bare->getBackButton(), &bare->getCheckForUpdatesButton() })
        click (*b);
}

TEST_F (MasteringEditorTest, NameButtonsOpenTheirDetailWindowOnceAndShowItAgainAfterClosing)
{
    const std::pair<M, const char*> windows[] = {
        { M::eq, "10-BAND EQ" }, { M::warmth, "WARMTH" }, { M::bass, "BASS" }, { M::louder, "LOUDER" },
        { M::punch, "PUNCH" }, { M::exciter, "EXCITER" }, { M::limiter, "LIMITER" }, { M::clip, "CLIP" },
    };

    for (const auto& [module, title] : windows)
    {
        SCOPED_TRACE (title);
        auto& nameButton = editor->getRow (module).nameButton;
        // The first click creates the module's window and shows it.
        click (nameButton);
        auto* window = editor->getDetailWindow (module);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isAlwaysOnTop());
        EXPECT_TRUE (window->getName().containsIgnoreCase (title)) << window->getName();

        // Closing hides the window but keeps it, so the next click shows the same object again.
        window->closeButtonPressed();
        EXPECT_FALSE (window->isVisible());
        click (nameButton);
        EXPECT_EQ (editor->getDetailWindow (module), window) << "the same window, shown again";
        EXPECT_TRUE (window->isVisible());
    }
}

//==============================================================================
TEST_F (MasteringEditorTest, EachHelpButtonOpensItsOwnBubble)
{
    for (int i = 0; i < MasteringEditor::numModules; ++i)
    {
        // The cast relies on DetailModule values running from 0 to numModules - 1.
        auto& row = editor->getRow ((M) i);
        click (row.infoButton);
        ASSERT_NE (editor->getInfoPopup(), nullptr);
        // Each bubble is titled with its row's name button text.
        EXPECT_EQ (editor->getInfoPopup()->getTitle(), row.nameButton.getButtonText());
        EXPECT_FALSE (editor->getInfoPopup()->getText().isEmpty());
    }
    click (editor->getBlendInfoButton());
    EXPECT_EQ (editor->getInfoPopup()->getTitle(), "BLEND");

    // Counts InfoPopup children to show that the editor holds a single bubble after nine opens.
    int bubbles = 0;
    for (auto* child : editor->getChildren())
        bubbles += dynamic_cast<MasteringEditor::InfoPopup*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (bubbles, 1) << "each new bubble replaces the last";
}

TEST_F (MasteringEditorTest, BubblePlacementBesideItsAnchorAndInsideTheEditor)
{
    // A bare child placed by each case to act as the bubble's anchor.
    juce::Component anchor;
    editor->addAndMakeVisible (anchor);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> anchorBounds; // empty: no anchor
        juce::Point<int> expected;
    };
    // Bubbles are 220 × 100 in a 520 × 1000 editor. Left anchor: x = 20 + 22 + 5 = 47, y = 300 +
    // 29/2 - 50 = 264. Right-edge anchor: x = 483 - 5 - 220 = 258. Near the top, 10 + 10 - 50 is
    // negative and is clamped to 5. Near the bottom, 975 + 10 - 50 = 935 is clamped to 1000 - 5 -
    // 100 = 895. No anchor: (520 - 220)/2 = 150 and (1000 - 100)/2 = 450.
    const Case cases[] = {
        { "right of a left anchor", { 20, 300, 22, 29 }, { 47, 264 } },
        { "left of a right-edge anchor", { 483, 300, 22, 29 }, { 258, 264 } },
        { "near the top: 5 px down", { 483, 10, 22, 20 }, { 258, 5 } },
        { "near the bottom: 5 px above the edge", { 483, 975, 22, 20 }, { 258, 895 } },
        { "no anchor: centred", {}, { 150, 450 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        anchor.setBounds (c.anchorBounds);
        // An empty rectangle stands for no anchor, passed on as null.
        editor->showInfoPopup ("T", "text", c.anchorBounds.isEmpty() ? nullptr : &anchor);
        ASSERT_NE (editor->getInfoPopup(), nullptr);
        EXPECT_EQ (editor->getInfoPopup()->getBounds(), juce::Rectangle<int> (c.expected.x, c.expected.y, 220, 100));
        EXPECT_TRUE (editor->getInfoPopup()->isAlwaysOnTop());
    }
}

TEST_F (MasteringEditorTest, PressingABubbleDismissesItAfterThePressIsHandled)
{
    editor->showInfoPopup ("EQ", "text", &editor->getRow (M::eq).infoButton);
    auto* bubble = editor->getInfoPopup();
    ASSERT_NE (bubble, nullptr);

    // The press hides the bubble at once but defers deleting it, since the press is still being
    // delivered to it.
    bubble->mouseDown (pressOn (*bubble));
    // Still alive while the press is delivered (JUCE goes on using it).
    EXPECT_EQ (bubble->getTitle(), "EQ");
    EXPECT_FALSE (bubble->isVisible());

    // The deferred deletion runs here and clears the editor's pointer.
    app_testing::pumpPending();
    EXPECT_EQ (editor->getInfoPopup(), nullptr);

    // A dismissal still on its way must not close a bubble opened after it.
    editor->showInfoPopup ("EQ", "text", nullptr);
    // Queues a dismissal for the EQ bubble, then replaces that bubble with BLEND before the queue
    // runs; the dismissal must not reach the new bubble.
    editor->getInfoPopup()->mouseDown (pressOn (*editor->getInfoPopup()));
    editor->showInfoPopup ("BLEND", "text", nullptr);
    app_testing::pumpPending();
    ASSERT_NE (editor->getInfoPopup(), nullptr);
    EXPECT_EQ (editor->getInfoPopup()->getTitle(), "BLEND");
}

//==============================================================================
TEST_F (MasteringEditorTest, LayoutAtItsNaturalHeightKeepsEveryRowAtItsPitch)
{
    // At 1064 px the rows keep their natural 65 px pitch plus a 3 px gap, 68 px apart, starting at
    // 75.
    editor->setSize (520, 1064);

    EXPECT_EQ (editor->getBackButton().getBounds(), juce::Rectangle<int> (0, 5, 30, 30));
    for (int i = 0; i < MasteringEditor::numModules; ++i)
    {
        auto& row = editor->getRow ((M) i);
        // The layout formula used in the next test with pitch 65: 65 + 68i + (65 - 45)/2.
        const int y = 75 + 68 * i;
        EXPECT_EQ (row.nameButton.getBounds(), juce::Rectangle<int> (15, y, 90, 45)) << i;
        EXPECT_EQ (row.slider.getBounds(), juce::Rectangle<int> (117, y, 284, 45)) << i;
        EXPECT_EQ (row.onToggle.getBounds(), juce::Rectangle<int> (409, y, 70, 45)) << i;
        EXPECT_EQ (row.infoButton.getBounds(), juce::Rectangle<int> (483, y + 8, 22, 29)) << i;
    }
    // Blend, meter, presets, settings and master follow below the eighth row, which starts at 75 +
    // 68 × 7 = 551.
    EXPECT_EQ (editor->getBlendSlider().getBounds(), juce::Rectangle<int> (95, 622, 383, 30));
    EXPECT_EQ (editor->getBlendInfoButton().getBounds(), juce::Rectangle<int> (484, 627, 20, 20));
    EXPECT_EQ (editor->getMeter().getBounds(), juce::Rectangle<int> (15, 694, 490, 20));
    EXPECT_EQ (editor->getPresetButton (0).getBounds(), juce::Rectangle<int> (15, 746, 115, 35));
    EXPECT_EQ (editor->getPresetButton (3).getBounds(), juce::Rectangle<int> (390, 746, 115, 35));
    EXPECT_EQ (editor->getSettingsButton().getBounds(), juce::Rectangle<int> (425, 793, 80, 28));
    EXPECT_EQ (editor->getMasterButton().getBounds(), juce::Rectangle<int> (35, 834, 450, 40));
    // The list keeps its full 100 px at this height, and simple view follows 8 px below it.
    EXPECT_EQ (editor->getPluginListViewport().getBounds(), juce::Rectangle<int> (25, 909, 470, 100));
    EXPECT_EQ (editor->getSimpleViewButton().getBounds(), juce::Rectangle<int> (115, 1017, 290, 28));
}

// The list's room exists only while the list shows: without it the rows keep
// their natural pitch and "SIMPLE VIEW" follows the master button, at the
// advanced view's size (950), the editor's own (1000) and a taller one.
TEST_F (MasteringEditorTest, LayoutWithAndWithoutThePluginList)
{
    struct Case
    {
        int height;
        int rowPitchWithList;
        juce::Rectangle<int> listWhenShown, simpleViewWhenShown;
    };
    const Case cases[] = {
        { 950, 55, { 25, 829, 470, 66 }, { 115, 903, 290, 28 } },
        { 1000, 61, { 25, 877, 470, 68 }, { 115, 953, 290, 28 } },
        { 1100, 65, { 25, 909, 470, 100 }, { 115, 1017, 290, 28 } },
    };
    // Without the list, the lower layout no longer depends on height: the master button stays at
    // 834 and simple view sits 13 px below it.
    const juce::Rectangle<int> masterWithoutList (35, 834, 450, 40), simpleViewWithoutList (115, 887, 290, 28);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // 950 is the advanced view's size and 1000 the editor's own; at 1100 the list gets its
        // full 100 px.
        editor->setSize (520, c.height);

        // Shown, hidden, shown again: each change of the list lays the editor out anew.
        for (const bool shown : { true, false, true })
        {
            SCOPED_TRACE (shown ? "list shown" : "list hidden");
            calls.list.clear();
            if (shown)
                calls.list.push_back ({ "Alpha", false, 0 });
            // This many refreshes guarantee exactly one read of the changed list.
            refresh (MasteringEditor::refreshesPerListRead);
            ASSERT_EQ (editor->getPluginListLabel().isVisible(), shown);

            // Each row's 45 px controls sit in the middle of its pitch, rows 3 px apart.
            const int pitch = shown ? c.rowPitchWithList : 65;
            for (int i = 0; i < MasteringEditor::numModules; ++i)
                EXPECT_EQ (editor->getRow ((M) i).slider.getY(), 65 + i * (pitch + 3) + (pitch - 45) / 2) << i;

            if (shown)
            {
                // At smaller heights the list shrinks (66 px at 950, 68 at 1000) and pulls simple
                // view up with it.
                EXPECT_EQ (editor->getPluginListViewport().getBounds(), c.listWhenShown);
                EXPECT_EQ (editor->getSimpleViewButton().getBounds(), c.simpleViewWhenShown);
            }
            else
            {
                EXPECT_EQ (editor->getMasterButton().getBounds(), masterWithoutList);
                EXPECT_EQ (editor->getSimpleViewButton().getBounds(), simpleViewWithoutList);
            }
        }
    }
}

TEST_F (MasteringEditorTest, PluginListKeepsRoomForTwoEntriesAtTheAdvancedViewsSizes)
{
    // Three entries, more than the list has room for, so the viewport has to scroll.
    calls.list = { { "Alpha", false, 0 }, { "Beta", false, 1 }, { "Gamma", false, 2 } };

    for (int height : { 950, 1000, 1040 })
    {
        SCOPED_TRACE (height);
        editor->setSize (520, height);
        // Ten refreshes make the list read, and the layout adapts for this height.
        refresh (10);

        const auto list = editor->getPluginListViewport().getBounds();
        const auto simpleView = editor->getSimpleViewButton().getBounds();
        // Even at 950 the list keeps at least its minimum height and its full 470 px width.
        EXPECT_GE (list.getHeight(), MasteringEditor::minimumListHeight);
        EXPECT_EQ (list.getWidth(), 470);
        EXPECT_GE (list.getY(), editor->getMasterButton().getBottom());
        EXPECT_GE (list.getY(), editor->getPluginListLabel().getBottom());
        // The list sits between the master button and simple view, which keeps a 15 px margin to
        // the bottom.
        EXPECT_GE (simpleView.getY(), list.getBottom());
        EXPECT_LE (simpleView.getBottom(), height - 15);

        // The rows still follow each other without touching.
        for (int i = 1; i < MasteringEditor::numModules; ++i)
            EXPECT_GT (editor->getRow ((M) i).slider.getY(), editor->getRow ((M) (i - 1)).slider.getBottom());

        // Two entries show in full; the third is a scroll away.
        auto& viewport = editor->getPluginListViewport();
        // Two 28 px buttons 32 px apart need 2 × 32 - 4 = 60 px; three entries make 96 px of
        // content.
        EXPECT_GE (viewport.getMaximumVisibleHeight(), 2 * 32 - 4);
        EXPECT_EQ (viewport.getViewedComponent()->getHeight(), 3 * 32);
        EXPECT_TRUE (viewport.canScrollVertically());
    }
}
