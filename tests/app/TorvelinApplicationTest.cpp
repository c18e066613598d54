/*
 * Tests the application object from start to quit: the parser for the minimized flag, the start-up
 * in which routing makes the cable the default before the audio engine opens its device, the
 * shutdown that puts the saved playback device back, how later launches are handed over through
 * the single-instance key, and when the first-run scan prompt appears. The fixture base supplies
 * the machine, folders and debug log. Fixture tests skip without a display and dismiss leftover
 * modal boxes on teardown, so no box outlives its test.
 */
#include "app/MainWindow.h"
#include "app/PlaybackRouting.h"
#include "app/TorvelinApplication.h"
#include "platform/SingleInstance.h"

#include "AppFixture.h"

#include <gtest/gtest.h>

#include <thread>

using app_testing::speakers;
using platform::DeviceRole;

namespace
{
    /** The application object, counting the launches that reached it. */
    struct CountingApplication : TorvelinApplication
    {
        // Counts first and then runs the normal handler, so a test that waits for the count to
        // rise knows the launch has reached the application.
        void anotherInstanceStarted (const juce::String& commandLine) override
        {
            ++launches;
            TorvelinApplication::anotherInstanceStarted (commandLine);
        }
        int launches = 0;
    };

    struct ApplicationTest : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        void TearDown() override { app_testing::dismissModals(); }

        // Flushes the debug log so lines written moments ago are on disk, then returns the index
        // of the first line containing the text, or -1. Comparing two indices tells which event
        // was logged first.
        int indexOfLogLine (const juce::String& text) const
        {
            flushDebugLog();
            juce::StringArray lines;
            lines.addLines (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString());
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains (text))
                    return i;
            return -1;
        }
    };
} // namespace

TEST (TorvelinApplicationCommandLine, MinimizedIsAnExactCaseSubstring)
{
    // Only the exact lower-case flag counts, found anywhere in the line, even when glued to other
    // characters as in "x--minimizedy". Other casings, a single dash and an empty line all give
    // false.
    const std::pair<const char*, bool> cases[] = {
        { "--minimized", true },
        { "\"C:\\Program Files\\TORVELIN.exe\" --minimized", true },
        { "x--minimizedy", true },
        { "--MINIMIZED", false },
        { "--Minimized", false },
        { "-minimized", false },
        { "", false },
    };
    for (auto& [line, expected] : cases)
        EXPECT_EQ (TorvelinApplication::commandLineAsksToStartMinimized (line), expected) << line;
}

TEST_F (ApplicationTest, StartUpRoutesBeforeTheEngineAndQuitRestoresAfterTheWindowIsDone)
{
    const auto speakersId = machine->endpointId (speakers);
    auto app = std::make_unique<TorvelinApplication>();
    EXPECT_EQ (app->getApplicationName(), "TORVELIN");
    EXPECT_EQ (app->getApplicationVersion(), "1.0.20");

    app->initialise ("--minimized");

    // Routing has saved the speakers as the device to restore and made the cable the default for
    // every role.
    EXPECT_TRUE (cableIsDefaultForEveryRole());
    EXPECT_EQ (loadOriginalAudioDevice().deviceId, speakersId);
    auto* window = app->getMainWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getContentComponent()->getWidth(), 280);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 420);

    // The whole road: the engine opened FlexASIO on the cable the routing made the default.
    auto* device = window->audioEngine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->getName().contains ("FlexASIO"));
    // Exactly one device is running after start-up.
    EXPECT_EQ (machine->startedDeviceCount(), 1);

    const auto routed = indexOfLogLine ("[AutoRouting] SUCCESS: Hi-Fi Cable Input is now the Windows default playback device");
    const auto engineStart = indexOfLogLine ("AudioEngine::initialise() starting...");
    EXPECT_GE (routed, 0);
    // A larger index is a later line, so routing must be logged before the engine begins to
    // initialise.
    EXPECT_GT (engineStart, routed);

    app->shutdown();

    // After shutdown the window is gone and no device runs. All three roles are back on the
    // speakers, and the saved-original record is deleted because it has been used. The session and
    // plugin cache are written.
    EXPECT_EQ (app->getMainWindow(), nullptr);
    EXPECT_EQ (machine->startedDeviceCount(), 0);
    for (auto role : { DeviceRole::multimedia, DeviceRole::communications, DeviceRole::console })
        EXPECT_EQ (machine->defaultEndpointId (role), speakersId);
    EXPECT_FALSE (originalDeviceFile().exists());
    EXPECT_TRUE (sessionFile().existsAsFile());
    EXPECT_TRUE (pluginCache().existsAsFile());
    EXPECT_GE (indexOfLogLine ("[AutoRouting] Cleared saved original audio device"), 0);

    // The record was written once: a second start and quit go through the same road.
    app = std::make_unique<TorvelinApplication>();
    app->initialise ("--minimized");
    EXPECT_TRUE (cableIsDefaultForEveryRole());
    app->shutdown();
    EXPECT_FALSE (originalDeviceFile().exists());
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::multimedia), speakersId);
}

TEST_F (ApplicationTest, ALaterLaunchBringsTheWindowForwardButNeverShowsAHiddenOne)
{
    CountingApplication app;
    app.initialise ("--minimized");
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    // Hands a command line over from another thread while this thread pumps messages until the
    // count grows. Both the hand-over result and the arrival must hold. The thread is joined
    // before returning, so the captured locals stay valid.
    auto launch = [&] (const char* commandLine)
    {
        const auto before = app.launches;
        bool delivered = false;
        std::thread later ([&] { delivered = platform::SingleInstance::handOver (TorvelinApplication::getSingleInstanceKey(), commandLine); });
        const auto arrived = app_testing::pumpUntil ([&] { return app.launches > before; });
        later.join();
        return delivered && arrived;
    };

    ASSERT_TRUE (launch (""));
    // A later launch never shows a hidden window, with or without the flag. A visible window stays
    // visible.
    EXPECT_FALSE (window->isVisible());
    ASSERT_TRUE (launch ("--minimized"));
    EXPECT_FALSE (window->isVisible());

    window->setVisible (true);
    ASSERT_TRUE (launch ("--minimized")); // the command line is ignored
    EXPECT_TRUE (window->isVisible());

    app.shutdown();
    // After shutdown nothing listens on the key, so the hand-over fails.
    EXPECT_FALSE (platform::SingleInstance::handOver (TorvelinApplication::getSingleInstanceKey(), ""));
}

TEST_F (ApplicationTest, TheFirstRunPromptIsOfferedOnlyWithoutAReadableCacheAndNotMinimized)
{
    struct Case
    {
        const char* commandLine;
        const char* cache; // null: no plugins.xml
        bool prompt;
    };
    // A cache that cannot be read is set aside, so the offer comes back.
    const Case cases[] = { { "", nullptr, true }, { "--minimized", nullptr, false }, { "", "<KNOWNPLUGINS/>", false }, { "", "<KNOWNPLUGINS><PLUGIN", true } };

    for (auto& c : cases)
    {
        // Each case starts with no cache file. A case with cache text writes it, creating the
        // folder first.
        pluginCache().deleteFile();
        if (c.cache != nullptr)
        {
            pluginCache().getParentDirectory().createDirectory();
            pluginCache().replaceWithText (c.cache);
        }

        TorvelinApplication app;
        app.initialise (c.commandLine);

        auto* alert = app_testing::findAlert ("Welcome to TORVELIN");
        // The failure message names the command line and the cache text of the case.
        EXPECT_EQ (alert != nullptr, c.prompt) << c.commandLine << " " << (c.cache != nullptr ? c.cache : "no cache");
        if (alert != nullptr)
        {
            juce::StringArray buttons;
            for (auto* child : alert->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (button->getButtonText());
            // The prompt offers exactly these two buttons, in this order.
            EXPECT_EQ (buttons, juce::StringArray ("Scan Now", "Skip"));
            // Closes the prompt, and pumping lets the close run before shutdown.
            alert->exitModalState (0);
            app_testing::pumpPending();
        }

        app.shutdown();
    }
}
