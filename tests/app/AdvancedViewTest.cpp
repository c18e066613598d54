/*
 * Tests the main window's advanced view, driving the app the way a user would. The fixture skips
 * each test without a display and writes an empty known-plug-ins cache first; each test then
 * builds its own MainWindow, switches views through the same buttons a user clicks, and calls
 * pumpPending so posted messages run before it checks anything. Plug-ins are added straight to the
 * engine's chain. Music comes from a generated WAV played by the simulated machine and reaches the
 * processor through playFrames, which also advances the editor's animations by hand so every
 * screenshot lands in a known state.
 */
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/PlaybackRouting.h"
#include "mastering/MasteringEditor.h"
#include "mastering/Presets.h"

#include "AppFixture.h"
#include "ScreenshotSupport.h"
#include "mastering/EditorTestSupport.h"
#include "engine/MinimalPluginInstance.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

namespace
{
    // A plug-in that leaves its buffer untouched and is known only by the name given to its
    // constructor; the tests expect no window to open for its slot.
    struct SilentPlugin : MinimalPluginInstance
    {
        using MinimalPluginInstance::MinimalPluginInstance;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    };

    /** Two seconds of something like music: a pulsing bass, a chord and a
        hi-hat, loud enough for the limiter to work. */
    juce::File writeMusic (const juce::File& file)
    {
        // 2 * 48000 = 96000 frames per channel; both channels get the same samples.
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> audio (2, (int) (2 * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = (double) i / rate;
            // beat is the time since the last half-second, so the kick restarts twice a second and
            // fades by exp(-12 * beat), to about 0.05 of its start at beat = 0.25 s.
            const auto beat = std::fmod (t, 0.5);
            const auto kick = std::exp (-beat * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
            // Two tones of 0.25 each, so the chord alone peaks at 0.5; with the kick (0.8) and hat
            // (0.2) the sum can reach 1.5.
            const auto chord = 0.25 * (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + std::sin (2.0 * juce::MathConstants<double>::pi * 277.2 * t));
            // (t + 0.25) mod 0.5 < 0.03 holds for 30 ms starting a quarter second into each beat,
            // so the noise bursts fall between kicks.
            const auto hat = std::fmod (t + 0.25, 0.5) < 0.03 ? 0.2 * juce::Random::getSystemRandom().nextFloat() : 0.0;
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, (float) (0.8 * kick + chord + hat));
        }

        // Removed first so no earlier file's content is left behind.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // 48 kHz, stereo, 24-bit, no metadata; when no writer can be made, nothing is written but
        // the file is still returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // The members used without being declared here (machine, folders, pluginCache, sessionFile)
    // come from AppFixtureBase.
    struct AdvancedViewTest : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
            // The cache's folder may not exist yet in the fresh temporary tree, so it is made
            // before the empty list is written.
            pluginCache().getParentDirectory().createDirectory();
            pluginCache().replaceWithText ("<KNOWNPLUGINS/>"); // not a first run
        }

        // Closes any dialog or menu a test left open so the next test starts without it.
        void TearDown() override { app_testing::dismissModals(); }

        // Assumes the window has its main component; nothing here checks for null.
        static MainComponent& content (MainWindow& w) { return *w.getMainComponent(); }

        static void clickAdvanced (MainWindow& w)
        {
            content (w).getSimpleView().getAdvancedButton().triggerClick();
            // The switch completes in posted messages, so they are run before the caller looks at
            // the view.
            app_testing::pumpPending();
        }

        static void addPlugin (MainWindow& w, std::unique_ptr<juce::AudioPluginInstance> plugin)
        {
            // These ASSERTs return from this helper only, not from the calling test, which goes on
            // after a failure.
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (w.audioEngine.pluginChain.addPlugin (std::move (plugin)));
        }

        /** Audio through the engine while the editor refreshes, as 33 ms frames would go. */
        void playFrames (MainWindow& w, int frames)
        {
            auto& editor = *content (w).getMasteringEditor();
            for (int i = 0; i < frames; ++i)
            {
                // Three audio blocks per 33 ms frame, then one refresh and one step of each
                // animation, so the result depends on the frame count and not on timers or wall
                // time; 40 frames stand for about 1.3 s.
                machine->pumpBlocks (3);
                editor.refresh();
                editor.getMeter().advance();
                editor.getMasterButton().advance();
            }
        }

        void playMusic() const
        {
            // Writes music.wav under the test's temporary root, so each test gets a fresh file
            // that is removed with the root.
            platform::sim::PlayerSettings music;
            music.kind = platform::sim::PlayerSettings::Kind::wavFile;
            music.file = writeMusic (folders.root.getChildFile ("music.wav"));
            music.amplitude = 1.0f;
            machine->setPlayer (music);
            routePlaybackToCable(); // as at start-up: what plays reaches the engine
        }

        // Pictures only the content component, not the window's title bar or frame.
        static juce::Image snapshot (MainWindow& w)
        {
            auto& c = content (w);
            return c.createComponentSnapshot (c.getLocalBounds());
        }
    };
} // namespace

TEST_F (AdvancedViewTest, AdvancedAndBackKeepOneEditorAndSwitchTheWindowSize)
{
    MainWindow window;
    auto& main = content (window);
    // The editor is expected to stay unmade until the advanced view is first asked for.
    ASSERT_EQ (main.getMasteringEditor(), nullptr) << "made on the first switch only";

    clickAdvanced (window);
    auto* editor = main.getMasteringEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (main.isSimpleMode());
    // Advanced view: 520 x 950; the simple view checked below is 280 x 420.
    EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 520);
    EXPECT_EQ (window.getContentComponent()->getBounds().getHeight(), 950);
    EXPECT_EQ (editor->getBounds(), main.getLocalBounds());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_FALSE (main.getSimpleView().isVisible());

    editor->getRow (DetailModule::louder).slider.setValue (40.0, juce::sendNotificationSync);
    editor->getBlendSlider().setValue (70.0, juce::sendNotificationSync);

    editor->getSimpleViewButton().triggerClick();
    app_testing::pumpPending();
    EXPECT_TRUE (main.isSimpleMode());
    EXPECT_EQ (main.getWidth(), 280);
    EXPECT_EQ (main.getHeight(), 420);
    EXPECT_FALSE (editor->isVisible());
    EXPECT_TRUE (main.getSimpleView().isVisible());
    // Blend crosses views as a percentage: the editor's 70 shows as 70 on the knob.
    EXPECT_EQ (main.getSimpleView().getBlendSlider().getValue(), 70.0) << "the knob shows the blend the editor set";

    // The knob's own call takes a fraction, so 0.25 shows in the editor as 25.
    main.getSimpleView().applyBlend (0.25f);
    clickAdvanced (window);
    EXPECT_EQ (main.getMasteringEditor(), editor) << "no second editor";
    EXPECT_EQ (editor->getRow (DetailModule::louder).slider.getValue(), 40.0);
    EXPECT_EQ (editor->getBlendSlider().getValue(), 25.0) << "the editor shows the blend the knob set";

    // Pressed again while already there: nothing changes.
    main.showAdvancedView();
    EXPECT_EQ (main.getMasteringEditor(), editor);
    editor->getBackButton().triggerClick();
    app_testing::pumpPending();
    EXPECT_TRUE (main.isSimpleMode());
    main.showSimpleView();
    EXPECT_TRUE (main.getSimpleView().isVisible());
}

TEST_F (AdvancedViewTest, TheEditorAndItsMetersRunOnlyWhileTheyCanBeSeen)
{
    MainWindow window;
    auto& main = content (window);
    clickAdvanced (window);
    auto& editor = *main.getMasteringEditor();

    const auto running = [&editor]
    {
        return std::vector<bool> { editor.isTimerRunning(), editor.getMeter().isTimerRunning(), editor.getMasterButton().isTimerRunning() };
    };
    // Order matches running(): the editor, its meter, its master button.
    const std::vector<bool> all (3, true), none (3, false);

    EXPECT_EQ (running(), all);
    EXPECT_EQ (editor.getTimerInterval(), 33);

    main.showSimpleView();
    EXPECT_EQ (running(), none) << "the simple view shows";
    main.showAdvancedView();
    EXPECT_EQ (running(), all);

    // Closing the window hides it to the tray instead of ending the app; its timers must stop too.
    window.closeButtonPressed();
    EXPECT_EQ (running(), none) << "the window went to the tray";
    window.setVisible (true);
    EXPECT_EQ (running(), all);
    EXPECT_FALSE (main.isSimpleMode()) << "hiding the window keeps the view";
}

// The editor is first laid out before its list was read; once the list shows
// nothing, "SIMPLE VIEW" sits right below the master button, with no empty room.
TEST_F (AdvancedViewTest, WithoutPluginsTheListLeavesNoRoomBehind)
{
    MainWindow window;
    clickAdvanced (window);
    auto& editor = *content (window).getMasteringEditor();
    // The editor's height is checked first because every rectangle below is in its coordinates.
    ASSERT_EQ (editor.getHeight(), MainComponent::advancedHeight);

    const auto read = [&editor]
    {
        // The editor re-reads the plug-in list only every refreshesPerListRead refreshes, so it
        // refreshes exactly that many times to force one read.
        for (int i = 0; i < MasteringEditor::refreshesPerListRead; ++i)
            editor.refresh();
    };
    const juce::Rectangle<int> simpleViewWithoutList (115, 887, 290, 28);

    read();
    EXPECT_FALSE (editor.getPluginListLabel().isVisible());
    EXPECT_EQ (editor.getSimpleViewButton().getBounds(), simpleViewWithoutList);
    // 5 + 8 pixels of gap below the master button when no list is shown.
    EXPECT_EQ (editor.getSimpleViewButton().getY(), editor.getMasterButton().getBottom() + 5 + 8);
    EXPECT_TRUE (testing_support::saveScreenshot (snapshot (window), "advanced_view_without_plugins"));

    addPlugin (window, std::make_unique<SilentPlugin> ("Alpha"));
    read();
    ASSERT_TRUE (editor.getPluginListLabel().isVisible());
    // With one plug-in the list ends at 829 + 66 = 895, and the button sits 8 below at 903, 16
    // lower than at 887 without a list.
    EXPECT_EQ (editor.getPluginListViewport().getBounds(), juce::Rectangle<int> (25, 829, 470, 66));
    EXPECT_EQ (editor.getSimpleViewButton().getBounds(), juce::Rectangle<int> (115, 903, 290, 28));

    window.audioEngine.pluginChain.clearPlugins();
    read();
    EXPECT_EQ (editor.getSimpleViewButton().getBounds(), simpleViewWithoutList);
}

TEST_F (AdvancedViewTest, PluginListKeepsSlotPositionsAndBypassFlags)
{
    MainWindow window;
    auto& chain = window.audioEngine.pluginChain;
    for (auto* name : { "Alpha", "Beta", "Gamma" })
        addPlugin (window, std::make_unique<SilentPlugin> (name));
    // Bypass is set by slot index, so only the second entry, Beta, should report it.
    chain.setPluginBypassed (1, true);

    const auto list = content (window).getPluginList();
    // Each entry: name, bypassed, slot index.
    const std::vector<PluginDisplayInfo> expected { { "Alpha", false, 0 }, { "Beta", true, 1 }, { "Gamma", false, 2 } };
    EXPECT_EQ (list, expected);

    chain.clearPlugins();
    EXPECT_TRUE (content (window).getPluginList().empty());
}

TEST_F (AdvancedViewTest, APluginsWindowIsMadeOnceAndShownAgain)
{
    MainWindow window;
    auto& main = content (window);
    addPlugin (window, std::make_unique<SilentPlugin> ("No Editor"));
    addPlugin (window, fixtures::createInstance (fixtures::gainPlugin()));

    main.openPluginWindow (0);
    // Slot 0 has no editor, 7 is past the two slots and -1 is before them; none of them may make a
    // window.
    main.openPluginWindow (7);
    main.openPluginWindow (-1);
    EXPECT_EQ (main.getNumPluginWindows(), 0) << "no editor, or no plug-in: no window";

    // The editor is the plug-in's own native window inside ours: only the X
    // server has its pixels, kept apart from whatever covers the window.
    const testing_support::KeptWindowPixels kept;
    main.openPluginWindow (1);
    ASSERT_EQ (main.getNumPluginWindows(), 1);
    auto* plugin = window.audioEngine.pluginChain.getPlugin (1);
    auto* pluginWindow = main.findPluginWindow (*plugin);
    ASSERT_NE (pluginWindow, nullptr);
    EXPECT_TRUE (pluginWindow->isVisible());
    EXPECT_NE (plugin->getActiveEditor(), nullptr);

    juce::Image picture;
    // The plug-in paints its native editor after the window appears, so the picture is retaken for
    // up to 10 seconds until it shows the editor painted.
    EXPECT_TRUE (app_testing::pumpUntil ([&]
    {
        picture = kept.grab (*pluginWindow);
        return fixtures::showsPaintedEditor (picture);
    }, 10000)) << "the editor never painted itself whole";
    EXPECT_TRUE (testing_support::saveScreenshot (picture, "plugin_window_from_list"));

    // Closing only hides the window; reopening the slot must bring back the same object rather
    // than a second one.
    pluginWindow->closeButtonPressed();
    EXPECT_FALSE (pluginWindow->isVisible());

    main.openPluginWindow (1);
    EXPECT_EQ (main.getNumPluginWindows(), 1);
    EXPECT_EQ (main.findPluginWindow (*plugin), pluginWindow);
    EXPECT_TRUE (pluginWindow->isVisible());
}

TEST_F (AdvancedViewTest, TheEditorsListOpensTheWindowOfTheSlotClicked)
{
    MainWindow window;
    addPlugin (window, std::make_unique<SilentPlugin> ("No Editor"));
    addPlugin (window, fixtures::createInstance (fixtures::gainPlugin()));
    clickAdvanced (window);
    auto& editor = *content (window).getMasteringEditor();

    // Forces one list read so the buttons exist.
    for (int i = 0; i < MasteringEditor::refreshesPerListRead; ++i)
        editor.refresh();
    const auto& buttons = editor.getPluginListButtons();
    ASSERT_EQ (buttons.size(), 2u);
    // The label numbers slots from one, so slot 1 reads "2.".
    EXPECT_EQ (buttons[1]->getButtonText(), "2. TvGain");
    EXPECT_TRUE (buttons[1]->isShowing());

    buttons[1]->triggerClick();
    app_testing::pumpPending();
    EXPECT_NE (content (window).findPluginWindow (*window.audioEngine.pluginChain.getPlugin (1)), nullptr);
}

TEST_F (AdvancedViewTest, ScreenshotsWithMusicPlaying)
{
    playMusic();

    struct Case
    {
        const char* name;
        std::function<void (MainWindow&)> before;
        // Only the default case checks that the limiter reduced gain.
        bool limits; // the quieter settings leave the limiter idle
    };
    const Case cases[] = {
        { "advanced_view_default", [] (MainWindow&) {}, true },
        { "advanced_view_after_crisp",
          [] (MainWindow& w) { editor_testing::leaveAsCrispDoes (w.audioEngine.masteringDSP); },
          false },
        { "advanced_view_two_plugins",
          [] (MainWindow& w)
          {
              addPlugin (w, fixtures::createInstance (fixtures::gainPlugin()));
              addPlugin (w, std::make_unique<SilentPlugin> ("Stereo Widener"));
              w.audioEngine.pluginChain.setPluginBypassed (1, true);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleting the saved settings and session before each window is built keeps one case's
        // changes out of the next case's picture.
        MasteringDSP::getSettingsFile().deleteFile(); // each picture starts from the processor's own values
        sessionFile().deleteFile();
        MainWindow window;
        c.before (window);
        clickAdvanced (window);
        // before() may change the processor directly, so the editor is told to read it again
        // before frames are played.
        content (window).getMasteringEditor()->updateControlsFromDSP();
        playFrames (window, 40);

        const auto shot = snapshot (window);
        EXPECT_EQ (shot.getWidth(), 520);
        EXPECT_EQ (shot.getHeight(), 950);
        EXPECT_TRUE (testing_support::saveScreenshot (shot, c.name));

        // Music went through the processor, and the master button drew its trace.
        auto& editor = *content (window).getMasteringEditor();
        if (c.limits)
        {
            EXPECT_LT (window.audioEngine.masteringDSP.limiterGain.load(), 1.0f);
        }
        const auto history = editor.getMasterButton().getHistory();
        // At least one non-zero value in the master button's history shows audio reached it during
        // the 40 frames.
        EXPECT_TRUE (std::any_of (history.begin(), history.end(), [] (float v) { return v != 0.0f; }));
    }
}

TEST_F (AdvancedViewTest, ScreenshotOfAHelpBubble)
{
    MainWindow window;
    clickAdvanced (window);
    auto& editor = *content (window).getMasteringEditor();
    // A help button is clicked through the row it belongs to; the bubble is expected to exist once
    // posted messages have run.
    editor.getRow (DetailModule::bass).infoButton.triggerClick();
    app_testing::pumpPending();
    ASSERT_NE (editor.getInfoPopup(), nullptr);
    EXPECT_TRUE (testing_support::saveScreenshot (snapshot (window), "advanced_view_help_bubble"));
}

TEST_F (AdvancedViewTest, PresetButtonsApplyTheirPresetWhileMusicPlaysAndTheEditorShowsIt)
{
    playMusic();

    // Each built-in preset is tried on a fresh window with its settings file removed, so no
    // earlier preset carries over.
    for (int index = 0; index < Presets::builtInNames().size(); ++index)
    {
        const auto name = Presets::builtInNames()[index];
        SCOPED_TRACE (name);
        MasteringDSP::getSettingsFile().deleteFile();
        MainWindow window;
        clickAdvanced (window);
        auto& editor = *content (window).getMasteringEditor();
        auto& dsp = window.audioEngine.masteringDSP;
        // A few frames first so the preset is applied while audio is already running.
        playFrames (window, 10);

        // What the preset makes of a processor at its own values.
        std::unique_ptr<juce::XmlElement> expected;
        {
            // A processor made here starts from its own default values, so its XML after the
            // preset is what the window's processor should equal.
            MasteringDSP reference;
            Presets::applyBuiltIn (reference, index);
            expected = Presets::createPresetXml (reference);
        }

        const auto wasOn = dsp.enabled;
        editor.getPresetButton (index).triggerClick();
        app_testing::pumpPending();

        EXPECT_TRUE (Presets::createPresetXml (dsp)->isEquivalentTo (expected.get(), false));
        EXPECT_EQ (dsp.enabled, wasOn) << "a preset never switches the processor";
        EXPECT_EQ (editor.getRow (DetailModule::louder).slider.getValue(), (double) dsp.louderSlider);
        EXPECT_EQ (editor.getRow (DetailModule::exciter).onToggle.getToggleState(), dsp.exciterEnabled);
        // The processor holds blend as a fraction; the slider shows it rounded to a percent.
        EXPECT_EQ (editor.getBlendSlider().getValue(), std::round (dsp.blend * 100.0f));

        // Applying a preset is also expected to save the settings file right away.
        const auto saved = juce::parseXML (MasteringDSP::getSettingsFile());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ ((float) saved->getDoubleAttribute ("louderSlider"), dsp.louderSlider);

        playFrames (window, 40);
        const auto shot = snapshot (window);
        EXPECT_TRUE (testing_support::saveScreenshot (shot, "advanced_view_preset_" + name.toLowerCase().replace (" ", "_")));
    }
}

TEST_F (AdvancedViewTest, SettingsMenuOpensTheAudioSettingsAndSavesAndLoadsPresets)
{
    MainWindow window;
    clickAdvanced (window);
    auto& editor = *content (window).getMasteringEditor();
    auto& dsp = window.audioEngine.masteringDSP;

    // Menu results used here: 1 opens the audio settings, 3 saves a preset, 4 loads one.
    editor.onSettingsMenuResult (1);
    app_testing::pumpPending();
    juce::DialogWindow* settings = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (d->getName() == "TORVELIN Settings")
                settings = d;
    ASSERT_NE (settings, nullptr) << "\"Driver Setup\" opens the audio settings";
    settings->exitModalState (0);
    app_testing::pumpPending();

    std::function<void (const juce::File&)> answer;
    // The chooser is replaced by one that only keeps its callback, so the test picks the file
    // itself without any dialog.
    Presets::setChooserLauncherForTesting ([&] (const Presets::ChooserRequest&, std::function<void (const juce::File&)> onChosen)
                                           { answer = std::move (onChosen); });
    const auto file = folders.root.getChildFile ("Mine.sbpreset");

    dsp.setLouder (37.0f);
    editor.onSettingsMenuResult (3);
    ASSERT_TRUE (answer != nullptr) << "\"Save Preset\" opens a chooser";
    // std::exchange empties answer before calling it, so the next check proves that a second
    // chooser was opened.
    std::exchange (answer, nullptr) (file);
    app_testing::pumpPending();
    ASSERT_TRUE (file.existsAsFile());
    app_testing::dismissModals();

    // Changed away from 37 so that the load must restore it, both in the processor and, after
    // updateControlsFromDSP, in the editor.
    dsp.setLouder (80.0f);
    editor.updateControlsFromDSP();
    editor.onSettingsMenuResult (4);
    ASSERT_TRUE (answer != nullptr) << "\"Load Preset\" opens a chooser";
    std::exchange (answer, nullptr) (file);
    app_testing::pumpPending();
    EXPECT_EQ (dsp.louderSlider, 37.0f);
    EXPECT_EQ (editor.getRow (DetailModule::louder).slider.getValue(), 37.0) << "the editor shows what was loaded";

    Presets::setChooserLauncherForTesting (nullptr);
}
