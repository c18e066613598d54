#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TorvelinApplication.h"
#include "app/TorvelinTrayIcon.h"
#include "platform/Platform.h"

#include "AppFixture.h"

#include <gtest/gtest.h>

using app_testing::speakers;

namespace
{
    struct TrayIconInApplication : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        void TearDown() override { app_testing::dismissModals(); }
    };

    TEST_F (TrayIconInApplication, StartUpRegistersAutostartAndWiresTheIconToTheWindowAndChain)
    {
        TorvelinApplication app;
        app.initialise ("--minimized");

        juce::String runValue;
        EXPECT_TRUE (platform::succeeded (platform::registry().queryString (platform::RegistryHive::currentUser, platform::keys::run, "TORVELIN", &runValue)));
        EXPECT_TRUE (runValue.endsWith ("\" --minimized"));

        auto* tray = app.getTrayIcon();
        auto* window = app.getMainWindow();
        ASSERT_NE (tray, nullptr);
        ASSERT_NE (window, nullptr);
        EXPECT_FALSE (window->isVisible());

        tray->onMenuResult (TorvelinTrayIcon::toggleWindowItem);
        EXPECT_TRUE (window->isVisible()) << "the started-minimised window shows on a click";

        // The knob bypasses the chain; the tray's item then turns the chain
        // back on whatever the knob says, and the processor stays as it is.
        auto& view = window->getMainComponent()->getSimpleView();
        view.toggleProcessing();
        EXPECT_TRUE (window->audioEngine.pluginChain.isFxBypassed());
        tray->onMenuResult (TorvelinTrayIcon::toggleBypassItem); // "Bypass All"
        EXPECT_TRUE (window->audioEngine.pluginChain.isFxBypassed());
        tray->onMenuResult (TorvelinTrayIcon::toggleBypassItem); // "Enable Processing"
        EXPECT_FALSE (window->audioEngine.pluginChain.isFxBypassed());
        EXPECT_FALSE (window->audioEngine.masteringDSP.enabled);
        EXPECT_EQ (window->audioEngine.masteringDSP.blend, 0.0f);

        app.shutdown();
        EXPECT_EQ (app.getTrayIcon(), nullptr);
        EXPECT_EQ (app.getMainWindow(), nullptr);
    }

    // Quitting ends the event loop; the application's normal shutdown then
    // restores the playback device and writes the session. Run in a child
    // process, since the quit message ends every later dispatch loop too.
    TEST_F (TrayIconInApplication, QuitEndsTheRunThroughTheNormalShutdown)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        EXPECT_EXIT (
            {
                const auto speakersId = machine->endpointId (speakers);
                TorvelinApplication app;
                app.initialise ("--minimized");
                const bool routed = machine->defaultEndpointId (platform::DeviceRole::multimedia) == machine->cableId();

                app.getTrayIcon()->onMenuResult (TorvelinTrayIcon::quitItem);
                juce::MessageManager::getInstance()->runDispatchLoop(); // returns once the quit arrives
                const bool stillRunning = app.getMainWindow() != nullptr;

                app.shutdown();
                const bool restored = machine->defaultEndpointId (platform::DeviceRole::multimedia) == speakersId;
                const bool ok = routed && stillRunning && restored && sessionFile().existsAsFile() && app.getTrayIcon() == nullptr;
                std::_Exit (ok ? 0 : 1);
            },
            ::testing::ExitedWithCode (0),
            "");
    }
} // namespace
