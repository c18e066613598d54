/*
 * Tests the main window on the simulated machine and data folder. It covers the window's size,
 * look and close button, how it gives up and regains its native window, and how quitting replaces
 * the session and cache files. It also covers the order in which plug-in editor windows and
 * plug-ins go, and the loading overlay with its error alerts. SetUp writes an empty plug-in cache
 * so no test runs as a first run, and TearDown dismisses any alert left showing. addGain appends
 * the fixture gain plug-in to the window's chain. EditorWindow records, as it is destroyed,
 * whether its plug-in and the audio device were still there.
 */
#include "app/MainComponent.h"
#include "app/MainWindow.h"

#include "AppFixture.h"
#include "ScreenshotSupport.h"
#include "WindowPlacementSupport.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    struct MainWindowTest : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
            // A cache, so that nothing here looks like a first run.
            pluginCache().getParentDirectory().createDirectory();
            // An empty plug-in list: the cache exists but holds no plug-ins.
            pluginCache().replaceWithText ("<KNOWNPLUGINS/>");
        }

        void TearDown() override { app_testing::dismissModals(); }

        /** A fixture plug-in appended to the window's chain; returns it. */
        static juce::AudioPluginInstance* addGain (MainWindow& window)
        {
            // Returns the chain's last plug-in, the one just added; a failed add is reported by
            // EXPECT_TRUE and the test goes on.
            auto& chain = window.audioEngine.pluginChain;
            EXPECT_TRUE (chain.addPlugin (fixtures::createInstance (fixtures::gainPlugin())));
            return chain.getPlugin (chain.getNumPlugins() - 1);
        }
    };

    /** A window showing a plug-in's editor that notes, as it goes, whether its
        plug-in and the audio were still there. */
    struct EditorWindow : juce::DocumentWindow
    {
        // The two flags belong to the test and are written by the destructor, so their values
        // outlive this window.
        EditorWindow (juce::AudioProcessor& p, MainWindow& w, platform::sim::SimulatedMachine& m, bool& pluginAlive, bool& audioRunning)
            : juce::DocumentWindow ("editor", juce::Colours::black, closeButton, true),
              plugin (p), owner (w), machine (m), aliveAtClose (pluginAlive), audioAtClose (audioRunning)
        {
            // The window owns the editor it shows.
            setContentOwned (plugin.createEditorIfNeeded(), true);
            setVisible (true);
        }

        ~EditorWindow() override
        {
            // True only when the chain still holds its one plug-in and that plug-in still has its
            // editor, that is, when this window went first.
            aliveAtClose = owner.audioEngine.pluginChain.getNumPlugins() == 1 && plugin.getActiveEditor() != nullptr;
            // Audio counts as running while exactly one simulated device is started.
            audioAtClose = machine.startedDeviceCount() == 1;
        }

        juce::AudioProcessor& plugin;
        MainWindow& owner;
        platform::sim::SimulatedMachine& machine;
        bool& aliveAtClose;
        bool& audioAtClose;
    };
} // namespace

TEST_F (MainWindowTest, OpensAt280By420AndItsCloseButtonOnlyHidesIt)
{
    MainWindow window;
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getWidth(), 280);
    EXPECT_EQ (window.getHeight(), 420);
    EXPECT_NE (window.getMainComponent(), nullptr);
    EXPECT_EQ (window.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff0a0a0cu);
    EXPECT_TRUE (window.isResizable());

    // Pressing close only hides the window; the content component stays in place.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_NE (window.getMainComponent(), nullptr);
    EXPECT_EQ (machine->startedDeviceCount(), 1); // the audio keeps running
}

// Each show makes a new native window: it must not land a little lower each
// time, nor stay partly off the screen.
TEST_F (MainWindowTest, ShownAgainAndAgainItKeepsItsPlaceWholeOnTheScreen)
{
    MainWindow window;
    const auto hide = [&window] { window.closeButtonPressed(); };
    // Each helper hides with the close button and shows again, checking that the window keeps its
    // position and lies wholly on the screen.
    window_testing::expectHideAndShowKeepItsPlace (window, hide);
    window_testing::expectShownAgainWholeOnTheScreen (window, hide);
    EXPECT_TRUE (testing_support::saveScreenshot (window, "main_window_shown_again"));
}

// A hidden window keeps no native window (it would tick at every frame of the
// display all day); shown again, it comes back where it was, whole.
TEST_F (MainWindowTest, HiddenItGivesUpItsNativeWindowAndShowsAgainWhereItWas)
{
    MainWindow window;
    // Moved to a known place first, so the later bounds check compares against a chosen position.
    window.setTopLeftPosition (120, 90);
    const auto bounds = window.getBounds();
    ASSERT_NE (window.getPeer(), nullptr);

    window.closeButtonPressed();
    // Hidden, the window has no peer, and its simple view's timer has stopped.
    EXPECT_EQ (window.getPeer(), nullptr);
    EXPECT_FALSE (window.getMainComponent()->getSimpleView().isTimerRunning());

    // Showing again makes a new peer at the same bounds and restarts the timer; the audio device
    // was never stopped.
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_TRUE (window.isShowing());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getBounds(), bounds);
    EXPECT_TRUE (window.getMainComponent()->getSimpleView().isShowing());
    EXPECT_TRUE (window.getMainComponent()->getSimpleView().isTimerRunning());
    EXPECT_EQ (machine->startedDeviceCount(), 1);
}

TEST_F (MainWindowTest, QuitWritesTheSessionAndTheCacheWithoutRewritingEitherInPlace)
{
    {
        // When this first window goes, it writes a session holding its gain plug-in, along with
        // the cache.
        MainWindow window;
        addGain (window);
    }
    ASSERT_TRUE (sessionFile().existsAsFile());
    ASSERT_TRUE (pluginCache().existsAsFile());

    const auto oldSession = sessionFile().loadFileAsString();
    const auto oldCache = pluginCache().loadFileAsString();
    const auto sessionLink = folders.root.getChildFile ("session-link");
    const auto cacheLink = folders.root.getChildFile ("cache-link");
    // Hard links share the files' contents. Had the next quit written into the files in place, the
    // links would show the new text; a file replaced whole leaves the old contents under the link.
    ASSERT_EQ (::link (sessionFile().getFullPathName().toRawUTF8(), sessionLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::link (pluginCache().getFullPathName().toRawUTF8(), cacheLink.getFullPathName().toRawUTF8()), 0);

    {
        MainWindow window;
        ASSERT_EQ (window.audioEngine.pluginChain.getNumPlugins(), 1); // the session came back
        addGain (window);
        // A new known type gives the cache something different to write.
        window.pluginScanner.knownPluginList.addType (fixtures::describe (fixtures::gainPlugin()));
    }

    const auto session = juce::parseXML (sessionFile());
    ASSERT_NE (session, nullptr);
    // Two plug-ins: the one restored from the session and the one just added.
    EXPECT_EQ (session->getChildByName ("Plugins")->getNumChildElements(), 2);
    EXPECT_TRUE (pluginCache().loadFileAsString().contains ("TvGain"));

    // Each file was replaced whole: the old contents are untouched under their other name.
    EXPECT_EQ (sessionLink.loadFileAsString(), oldSession);
    EXPECT_EQ (cacheLink.loadFileAsString(), oldCache);
}

TEST_F (MainWindowTest, PlugInEditorWindowsCloseBeforeTheirPlugInsGo)
{
    // Both start false, so an editor window whose destructor never ran fails both checks.
    bool pluginAlive = false, audioRunning = false;
    {
        MainWindow window;
        auto* plugin = addGain (window);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->hasEditor());
        // The main component keeps this editor window for the plug-in. When the MainWindow goes at
        // the block's end, that window's destructor must run while the plug-in is still in the
        // chain and the device is still started.
        window.getMainComponent()->keepPluginWindow (*plugin, std::make_unique<EditorWindow> (*plugin, window, *machine, pluginAlive, audioRunning));
        ASSERT_NE (window.getMainComponent()->findPluginWindow (*plugin), nullptr);
    }
    EXPECT_TRUE (pluginAlive);
    EXPECT_TRUE (audioRunning);
}

TEST_F (MainWindowTest, LoadingAPlugInShowsTheOverlayThenAddsItOrReportsTheError)
{
    MainWindow window;
    auto* content = window.getMainComponent();

    // Loading finishes only through the message loop. Right after the call the content is busy and
    // shows the plug-in's name and a cancel button.
    window.loadPlugin (fixtures::describe (fixtures::gainPlugin()));
    EXPECT_TRUE (content->isBusy());
    EXPECT_EQ (content->getSimpleView().getStatusLabel().getText(), "Loading TvGain...");
    EXPECT_TRUE (content->getSimpleView().getCancelButton().isVisible());
    // Once the plug-in is in the chain, the overlay is gone and the status label is empty and
    // hidden.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return window.audioEngine.pluginChain.getNumPlugins() == 1; }));
    EXPECT_FALSE (content->isBusy());
    EXPECT_TRUE (content->getSimpleView().getStatusLabel().getText().isEmpty());
    EXPECT_FALSE (content->getSimpleView().getStatusLabel().isVisible());

    juce::PluginDescription bogus;
    bogus.name = "Nowhere";
    bogus.pluginFormatName = "Bogus";
    // An unknown format name cannot load, so a "Plugin Error" alert appears, busy ends, and the
    // chain keeps its one plug-in.
    window.loadPlugin (bogus);
    ASSERT_TRUE (app_testing::pumpUntil ([] { return app_testing::findAlert ("Plugin Error") != nullptr; }));
    EXPECT_FALSE (content->isBusy());
    EXPECT_EQ (window.audioEngine.pluginChain.getNumPlugins(), 1);
    // Dismissed so that the next wait finds only the new alert.
    app_testing::dismissModals();

    // One the chain cannot run says why, and the chain stays as it was.
    window.loadPlugin (fixtures::describe (fixtures::monoPlugin()));
    ASSERT_TRUE (app_testing::pumpUntil ([] { return app_testing::findAlert ("Plugin Error") != nullptr; }));
    auto* refused = app_testing::findAlert ("Plugin Error");
    // The alert's message sits in its description, after the title and ". ".
    EXPECT_EQ (refused->getDescription(), "Plugin Error. Failed to load plugin: TvMono has no stereo input and output, so it cannot process the system's stereo sound.");
    testing_support::saveScreenshot (*refused, "plugin_error_refused_layout");
    EXPECT_FALSE (content->isBusy());
    EXPECT_EQ (window.audioEngine.pluginChain.getNumPlugins(), 1);
    EXPECT_EQ (machine->startedDeviceCount(), 1);
}

TEST_F (MainWindowTest, TheWindowShowsTheSimpleViewFrame)
{
    MainWindow window;
    // Brought to the front, with queued paint work run before the snapshot is taken.
    window.toFront (false);
    app_testing::pumpPending (50);

    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    ASSERT_EQ (shot.getWidth(), 280);
    ASSERT_EQ (shot.getHeight(), 420);
    testing_support::saveScreenshot (window, "main_window");

    // A pixel counts as dark when each channel is below 24 out of 255.
    auto isDark = [] (juce::Colour c) { return c.getRed() < 24 && c.getGreen() < 24 && c.getBlue() < 24; };
    // Dark background from the top to above the button.
    for (auto [x, y] : { std::pair { 5, 5 }, { 140, 60 }, { 270, 360 } })
        EXPECT_TRUE (isDark (shot.getPixelAt (x, y))) << x << "," << y << " " << shot.getPixelAt (x, y).toDisplayString (true);

    // "ADVANCED" at (50, 370, 180, 40): the gold accent bar at its left edge...
    const auto accent = shot.getPixelAt (53, 385);
    // Strong red, fairly strong green, low blue.
    EXPECT_TRUE (accent.getRed() > 150 && accent.getGreen() > 110 && accent.getBlue() < 110) << accent.toDisplayString (true);
    // ...a raised grey body...
    const auto body = shot.getPixelAt (220, 390);
    // Red between 20 and 90 and not dark: lighter than the background, but still grey.
    EXPECT_TRUE (body.getRed() > 20 && body.getRed() < 90 && ! isDark (body)) << body.toDisplayString (true);
    // ...and light text in its middle.
    int lightPixels = 0;
    // Counts pixels brighter than 0.6 in a 100 by 24 box (x 90 to 189, y 378 to 401) in the
    // button's middle.
    for (int y = 378; y < 402; ++y)
        for (int x = 90; x < 190; ++x)
            if (shot.getPixelAt (x, y).getBrightness() > 0.6f)
                ++lightPixels;
    // More than 20 bright pixels means text is drawn there.
    EXPECT_GT (lightPixels, 20);
}
