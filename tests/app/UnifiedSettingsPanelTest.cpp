/*
 * Tests the audio settings panel against an AudioEngine started on the fixture's machine, with the
 * cable already the default for every role. It covers the driver, buffer-size and sample-rate
 * lists and what each choice does to the open device; the latency readout and its colour bands;
 * the placeholders shown when no device is open; the modal dialog launcher; and the ASIO button,
 * which runs the driver's control panel on a worker while the device is leased. Each test starts
 * the engine before opening a panel. Delayed calls the engine schedules are only recorded, and the
 * debug log is read back to count what the engine did.
 */
#include "app/UnifiedSettingsPanel.h"
#include "platform/Platform.h"

#include "AppFixture.h"
#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using app_testing::alertMessage;
using app_testing::findAlert;
using app_testing::pumpPending;
using app_testing::pumpUntil;

namespace
{
    // Latency colours as the cases below fix them: under 10 ms is green, 10 up to under 20 ms is
    // yellow, and 20 ms and above is red.
    const juce::Colour green (0xff32cd32), yellow (0xffffff00), red (0xffff0000);

    /** The engine started on the simulated machine as the application starts
        it, before any panel is made. Delayed calls are recorded, not run. */
    struct SettingsPanelTest : app_testing::AppFixtureBase, ::testing::Test
    {
        SettingsPanelTest()
        {
            // Runs before any engine exists, so the engine starts on a machine already routed
            // through the cable.
            makeCableDefaultForEveryRole();
        }

        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        void TearDown() override
        {
            app_testing::dismissModals();
            // Drops any control-panel handler a test installed, so it cannot outlive the objects
            // it captures.
            machine->setControlPanelHandler (nullptr);
        }

        AudioEngine& startEngine()
        {
            // Replaces any earlier engine. The scheduler is installed before initialise, so calls
            // delayed during start-up are caught too. Only the delay in ms is kept, and the
            // callbacks are never run.
            engine = std::make_unique<AudioEngine>();
            engine->setDelayedCallSchedulerForTesting ([this] (int ms, std::function<void()>) { delayedCalls.push_back (ms); });
            engine->initialise();
            return *engine;
        }

        UnifiedSettingsPanel& openPanel()
        {
            // Dereferences engine, so startEngine must have run first.
            panel = std::make_unique<UnifiedSettingsPanel> (*engine);
            return *panel;
        }

        static juce::StringArray itemsOf (const juce::ComboBox& box)
        {
            juce::StringArray items;
            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (box.getItemText (i));
            return items;
        }

        // Selects every item with this text and notifies synchronously, so the panel's handler
        // runs before the check. A fatal failure is recorded if the shown text is not this text.
        static void choose (juce::ComboBox& box, const juce::String& text)
        {
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == text)
                    box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
            ASSERT_EQ (box.getText(), text);
        }

        // Trailing carriage returns are stripped, so the lines compare equal whatever the line
        // endings.
        juce::StringArray logLines() const
        {
            flushDebugLog();
            juce::StringArray lines;
            lines.addLines (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString());
            for (auto& l : lines)
                l = l.trimCharactersAtEnd ("\r");
            return lines;
        }

        // Counts lines equal to the whole text, leading spaces included, not lines that merely
        // contain it.
        int timesLogged (const juce::String& line) const
        {
            int n = 0;
            for (auto& l : logLines())
                n += l == line ? 1 : 0;
            return n;
        }

        juce::Colour latencyColour (const UnifiedSettingsPanel& p) const
        {
            return p.latencyValueLabel.findColour (juce::Label::textColourId);
        }

        // panel is declared after engine, so it is destroyed first while the engine it refers to
        // still exists.
        std::unique_ptr<AudioEngine> engine;
        std::unique_ptr<UnifiedSettingsPanel> panel;
        std::vector<int> delayedCalls;
    };
} // namespace

TEST_F (SettingsPanelTest, OpensOnFlexAsioWithWhatTheDeviceOffers)
{
    startEngine();
    auto& p = openPanel();

    EXPECT_EQ (p.titleLabel.getText(), "Audio Settings");
    // Four driver types are offered. The panel shows ASIO because the engine opened FlexASIO.
    EXPECT_EQ (itemsOf (p.driverCombo), (juce::StringArray { "Windows Audio", "Windows Audio (Exclusive Mode)", "Windows Audio (Low Latency Mode)", "ASIO" }));
    EXPECT_EQ (p.driverCombo.getText(), "ASIO");
    EXPECT_TRUE (p.asioPanelButton.isVisible());
    EXPECT_EQ (p.getWidth(), 350);
    EXPECT_EQ (p.getHeight(), 380);

    // FlexASIO offers only the size its file fixes.
    EXPECT_EQ (itemsOf (p.bufferSizeCombo), (juce::StringArray { "512 samples (10.7ms)" }));
    EXPECT_EQ (p.bufferSizeCombo.getSelectedId(), 1);
    EXPECT_EQ (itemsOf (p.sampleRateCombo), (juce::StringArray { "44.1 kHz", "48.0 kHz", "96.0 kHz" }));
    EXPECT_EQ (p.sampleRateCombo.getText(), "48.0 kHz");
    EXPECT_EQ (p.latencyValueLabel.getText(), "10.7 ms");
    EXPECT_EQ (latencyColour (p), yellow) << "right from the start, not only after the first tick";
    EXPECT_EQ (p.signalChainValueLabel.getText(), "Apps -> CABLE Input -> TORVELIN -> Speakers");
    EXPECT_TRUE (p.isTimerRunning());
    // The panel refreshes every 2000 ms.
    EXPECT_EQ (p.getTimerInterval(), 2000);

    p.resized();
    // The rows stack with 8 px gaps: the driver combo ends at 88, the ASIO button runs from 96 to
    // 126, and the buffer combo starts at 134.
    EXPECT_EQ (p.driverCombo.getBounds(), juce::Rectangle<int> (115, 60, 220, 28));
    EXPECT_EQ (p.asioPanelButton.getBounds(), juce::Rectangle<int> (35, 96, 280, 30));
    EXPECT_EQ (p.bufferSizeCombo.getBounds(), juce::Rectangle<int> (115, 134, 220, 28));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (65, 330, 220, 35));

    testing_support::saveScreenshot (p, "settings_panel_asio");
}

TEST_F (SettingsPanelTest, LaunchesAsAModalDialogThatCloseAndEscapeClose)
{
    auto& e = startEngine();

    for (auto closeWithButton : { true, false })
    {
        // The SafePointer turns null once the dialog is deleted, which is what pumpUntil waits
        // for.
        juce::Component::SafePointer<juce::DialogWindow> dialog (UnifiedSettingsPanel::launch (e));
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "TORVELIN Settings");
        EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff2d2d30));
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_FALSE (dialog->isResizable());
        auto* p = dynamic_cast<UnifiedSettingsPanel*> (dialog->getContentComponent());
        ASSERT_NE (p, nullptr);

        if (closeWithButton)
            p->closeButton.triggerClick();
        else
            static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; })) << (closeWithButton ? "Close" : "Escape");
    }

    // Without a dialog around it, Close has nothing to close.
    auto& p = openPanel();
    // On a bare panel the test only requires that Close returns without effect.
    p.buttonClicked (&p.closeButton);
}

TEST_F (SettingsPanelTest, SwitchesToWindowsAudioAndBack)
{
    auto& e = startEngine();
    auto& p = openPanel();

    choose (p.driverCombo, "Windows Audio");
    EXPECT_FALSE (p.asioPanelButton.isVisible());
    // Hiding the ASIO button shrinks the panel from 380 to 340.
    EXPECT_EQ (p.getHeight(), 340);
    EXPECT_EQ (e.getCurrentDriverType(), "Windows Audio");
    ASSERT_NE (e.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (e.deviceManager.getAudioDeviceSetup().outputDeviceName, app_testing::speakers);
    EXPECT_EQ (timesLogged ("  Driver switch successful"), 1);

    // The Windows Audio device offers these sizes. 480 and 960 samples at 48 kHz are exactly 10.0
    // and 20.0 ms.
    EXPECT_EQ (itemsOf (p.bufferSizeCombo), (juce::StringArray { "128 samples (2.7ms)", "256 samples (5.3ms)", "480 samples (10.0ms)", "512 samples (10.7ms)",
                                                                 "960 samples (20.0ms)", "1024 samples (21.3ms)", "2048 samples (42.7ms)" }));
    EXPECT_EQ (p.bufferSizeCombo.getText(), "1024 samples (21.3ms)");
    EXPECT_EQ (p.sampleRateCombo.getText(), "48.0 kHz");
    // 1024 samples at 48 kHz is 21.33 ms, which is red.
    EXPECT_EQ (p.latencyValueLabel.getText(), "21.3 ms");
    EXPECT_EQ (latencyColour (p), red);
    // Without the button, the buffer combo sits 8 px below the driver combo, at 96.
    EXPECT_EQ (p.bufferSizeCombo.getY(), p.driverCombo.getBottom() + 8) << "laid out without the button";
    testing_support::saveScreenshot (p, "settings_panel_windows_audio");

    // Switching back reopens FlexASIO, and the list again holds only the size its file fixes.
    choose (p.driverCombo, "ASIO");
    EXPECT_TRUE (p.asioPanelButton.isVisible());
    EXPECT_EQ (p.getHeight(), 380);
    ASSERT_NE (e.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (e.deviceManager.getCurrentAudioDevice()->getName(), "FlexASIO");
    EXPECT_EQ (itemsOf (p.bufferSizeCombo), (juce::StringArray { "512 samples (10.7ms)" }));
    EXPECT_EQ (timesLogged ("  FlexASIO initialized successfully!"), 1);
}

TEST_F (SettingsPanelTest, BufferSizeAndSampleRateChoicesReachTheDevice)
{
    auto& e = startEngine();
    auto& p = openPanel();
    choose (p.driverCombo, "Windows Audio");

    // 256 samples at 48 kHz is 5.33 ms, which is green.
    choose (p.bufferSizeCombo, "256 samples (5.3ms)");
    EXPECT_EQ (timesLogged ("Setting buffer size to: 256"), 1);
    EXPECT_EQ (e.getCurrentBufferSize(), 256);
    EXPECT_EQ (p.latencyValueLabel.getText(), "5.3 ms");
    EXPECT_EQ (latencyColour (p), green);

    // The size stays 256 at the new rate, so latency becomes 256 / 96000 = 2.67 ms, shown as 2.7.
    choose (p.sampleRateCombo, "96.0 kHz");
    EXPECT_EQ (timesLogged ("Setting sample rate to: 96000.000000"), 1);
    EXPECT_EQ (e.getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (p.latencyValueLabel.getText(), "2.7 ms");

    pumpPending (50);
    // Pumping after the change must not resend the buffer size to the engine.
    EXPECT_EQ (timesLogged ("Setting buffer size to: 256"), 1) << "no echo of the choice";
}

TEST_F (SettingsPanelTest, RefillingTheListsNeverChangesTheDevice)
{
    auto& e = startEngine();

    // FlexASIO's file now fixes a size the open device does not run at.
    const auto toml = folders.profile().getChildFile ("FlexASIO.toml");
    // The file now fixes 256 while the open device still runs at 512.
    ASSERT_TRUE (toml.replaceWithText (toml.loadFileAsString().replace ("bufferSizeSamples = 512", "bufferSizeSamples = 256")));

    auto& p = openPanel();
    // The list shows the size from the file, not the one the device runs at.
    EXPECT_EQ (itemsOf (p.bufferSizeCombo), (juce::StringArray { "256 samples (5.3ms)" }));
    pumpPending (50);
    p.timerCallback();
    // A timer tick and a repeated driver choice both refill the lists. Neither may push the listed
    // 256 or a sample rate to the device.
    p.comboBoxChanged (&p.driverCombo); // "ASIO" again: the lists are refilled
    pumpPending (50);

    EXPECT_EQ (e.getCurrentBufferSize(), 512);
    EXPECT_FALSE (logLines().joinIntoString ("\n").contains ("Setting buffer size to:"));
    EXPECT_FALSE (logLines().joinIntoString ("\n").contains ("Setting sample rate to:"));
}

//==============================================================================
namespace
{
    struct LatencyCase
    {
        const char* name;
        // At 96 kHz the base is 512 samples, or 5.33 ms.
        int latencySamples; // on top of FlexASIO's 512 samples at 96 kHz
        const char* text;
        juce::uint32 colour;
    };

    void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.name; }

    // 512 + 438 = 950 samples is 9.9 ms, 512 + 448 = 960 is exactly 10.0 ms, and 512 + 1408 = 1920
    // is exactly 20.0 ms, straddling both colour boundaries.
    const LatencyCase latencyCases[] = {
        { "JustUnder10ms", 438, "9.9 ms", 0xff32cd32 },
        { "Exactly10ms", 448, "10.0 ms", 0xffffff00 },
        { "Exactly20ms", 1408, "20.0 ms", 0xffff0000 },
    };

    struct LatencyColours : SettingsPanelTest, ::testing::WithParamInterface<LatencyCase>
    {
    };
} // namespace

TEST_P (LatencyColours, FollowTheDevicesLatency)
{
    startEngine();
    auto& p = openPanel();
    choose (p.sampleRateCombo, "96.0 kHz");

    // Splits the case's extra samples into two device latencies that sum to it, for example 338
    // and 100 for 438.
    machine->setDeviceLatencies (GetParam().latencySamples - 100, 100);
    // A tick reads the new latencies into the label.
    p.timerCallback();

    EXPECT_EQ (p.latencyValueLabel.getText(), GetParam().text);
    // Compares raw ARGB values, because the cases store the colour as a number.
    EXPECT_EQ (latencyColour (p).getARGB(), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P (Latencies, LatencyColours, ::testing::ValuesIn (latencyCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    struct NoDeviceCase
    {
        const char* name;
        // Runs once the engine is up and decides how it ends with no device.
        std::function<void (platform::sim::SimulatedMachine&, AudioEngine&)> after; // what happens once the engine is up
        bool asio;
        const char* placeholder;
    };

    void PrintTo (const NoDeviceCase& c, std::ostream* os) { *os << c.name; }

    const NoDeviceCase noDeviceCases[] = {
        { "FlexAsioFailsToOpen", [] (auto&, auto&) {}, true, "(Open ASIO Panel)" },
        { "WindowsAudioClosed",
          [] (platform::sim::SimulatedMachine&, AudioEngine& e)
          {
              e.switchDriverType ("Windows Audio");
              e.deviceManager.closeAudioDevice();
          },
          false,
          "(no device)" },
    };

    struct NoDevice : SettingsPanelTest, ::testing::WithParamInterface<NoDeviceCase>
    {
    };
} // namespace

TEST_P (NoDevice, ShowsPlaceholdersThatDoNothing)
{
    // Every open fails, so FlexASIO never opens. In the second case Windows Audio is chosen and
    // then closed as well.
    machine->failNextOpens (platform::sim::SimulatedMachine::always);
    auto& e = startEngine();
    GetParam().after (*machine, e);
    ASSERT_EQ (e.deviceManager.getCurrentAudioDevice(), nullptr);

    auto& p = openPanel();
    EXPECT_EQ (p.asioPanelButton.isVisible(), GetParam().asio);
    EXPECT_EQ (itemsOf (p.bufferSizeCombo), juce::StringArray { GetParam().placeholder });
    EXPECT_EQ (itemsOf (p.sampleRateCombo), juce::StringArray { GetParam().placeholder });
    // The single placeholder is selected.
    EXPECT_EQ (p.bufferSizeCombo.getSelectedId(), 1);
    // With no device the latency is 0.0 ms, which is green.
    EXPECT_EQ (p.latencyValueLabel.getText(), "0.0 ms");
    EXPECT_EQ (latencyColour (p), green);

    // Change notices on the placeholder lists must reach nothing: no "Setting " line may appear in
    // the log.
    p.comboBoxChanged (&p.bufferSizeCombo);
    p.comboBoxChanged (&p.sampleRateCombo);
    EXPECT_FALSE (logLines().joinIntoString ("\n").contains ("Setting "));

    testing_support::saveScreenshot (p, juce::String ("settings_panel_no_device_") + (GetParam().asio ? "asio" : "windows_audio"));
}

INSTANTIATE_TEST_SUITE_P (Devices, NoDevice, ::testing::ValuesIn (noDeviceCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (SettingsPanelTest, AsioButtonAsksForAsioFirst)
{
    startEngine();
    auto& p = openPanel();
    choose (p.driverCombo, "Windows Audio");

    // With a non-ASIO driver the button only shows a message box. It starts no worker, takes no
    // lease and opens no panel.
    p.buttonClicked (&p.asioPanelButton);

    auto* box = findAlert ("ASIO Control Panel");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (alertMessage (*box), "Please select ASIO as the driver first.");
    EXPECT_FALSE (engine->isDeviceLeased()) << "no worker";
    EXPECT_EQ (machine->controlPanelShowCount(), 0);
    testing_support::saveScreenshot (*box, "settings_panel_asio_first_box");
}

TEST_F (SettingsPanelTest, AsioButtonOpensTheDriversPanelOnAWorkerAndReopensFlexAsio)
{
    startEngine();
    auto& p = openPanel();

    // Starts true and turns false only if the handler ran off the message thread.
    std::atomic<bool> onMessageThread { true };
    machine->setControlPanelHandler ([&] { onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); });

    p.asioPanelButton.triggerClick();
    // The reopen of ASIO is logged after the driver's panel returns, so waiting for it means the
    // worker has finished.
    ASSERT_TRUE (pumpUntil ([&] { return timesLogged ("Switching to driver type: ASIO") == 1; }));

    EXPECT_EQ (machine->controlPanelShowCount(), 1);
    EXPECT_FALSE (onMessageThread);
    // The lease is released, the lists are enabled again, and no error box is shown.
    EXPECT_FALSE (engine->isDeviceLeased());
    EXPECT_TRUE (p.bufferSizeCombo.isEnabled());
    EXPECT_EQ (findAlert ("ASIO Control Panel"), nullptr);
}

namespace
{
    // One case describes the machine the worker finds and the outcome expected from it.
    struct WorkerCase
    {
        const char* name;
        bool flexAsioInstalled;
        bool otherDriver;
        int panelsShown;
        bool errorBox;
        bool reopened;
    };

    // Names each parameterised run after its case in test output.
    void PrintTo (const WorkerCase& c, std::ostream* os) { *os << c.name; }

    // With no open device the worker makes a FlexASIO device for the panel alone.
    const WorkerCase workerCases[] = {
        { "FlexAsioInstalledButNotOpen", true, false, 1, false, true },
        { "NoDriverInstalled", false, false, 0, true, false },
        { "OnlyAnotherDriver", false, true, 0, false, false },
    };

    struct AsioWorkerWithoutDevice : SettingsPanelTest, ::testing::WithParamInterface<WorkerCase>
    {
    };
} // namespace

TEST_P (AsioWorkerWithoutDevice, ReportsWhatItFound)
{
    const auto& c = GetParam();
    // Every open fails, so the worker finds no open device. Whether FlexASIO is installed, or only
    // another driver's registry key exists, decides what it can do.
    machine->failNextOpens (platform::sim::SimulatedMachine::always);
    startEngine();
    machine->setFlexAsioInstalled (c.flexAsioInstalled);
    if (c.otherDriver)
        machine->createRegistryKey (platform::RegistryHive::localMachine, juce::String (platform::keys::asioDrivers) + "\\ASIO4ALL v2");

    auto& p = openPanel();
    p.buttonClicked (&p.asioPanelButton);
    // The button is disabled while the worker runs and is enabled again when its outcome is posted
    // back.
    EXPECT_FALSE (p.asioPanelButton.isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return p.asioPanelButton.isEnabled(); })) << "the worker's outcome arrives";
    EXPECT_FALSE (engine->isDeviceLeased());

    // Only an installed FlexASIO shows a panel and reopens ASIO. No driver at all gives the error
    // box. Another driver alone gives neither.
    EXPECT_EQ (machine->controlPanelShowCount(), c.panelsShown);
    EXPECT_EQ (timesLogged ("Switching to driver type: ASIO"), c.reopened ? 1 : 0);
    auto* box = findAlert ("ASIO Control Panel");
    EXPECT_EQ (box != nullptr, c.errorBox);
    if (box != nullptr)
    {
        EXPECT_EQ (alertMessage (*box), "Could not open ASIO control panel. Make sure an ASIO driver is installed.");
        testing_support::saveScreenshot (*box, "settings_panel_asio_error_box");
    }
}

INSTANTIATE_TEST_SUITE_P (Drivers, AsioWorkerWithoutDevice, ::testing::ValuesIn (workerCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** A driver's control panel that stays open until the test closes it. */
    struct HeldControlPanel
    {
        // The handler blocks the worker inside the driver's panel until close is called, then
        // records how many devices were running at that moment.
        explicit HeldControlPanel (platform::sim::SimulatedMachine& m)
        {
            m.setControlPanelHandler ([this, &m]
                                      {
                                          entered = true;
                                          closed.get_future().wait();
                                          devicesRunningAtClose = m.startedDeviceCount();
                                      });
        }

        void close() { closed.set_value(); }

        // Atomics, because the worker writes these while the test thread reads them. The promise
        // can be fulfilled once, so close must be called only once.
        std::atomic<bool> entered { false };
        std::atomic<int> devicesRunningAtClose { -1 };
        std::promise<void> closed;
    };
} // namespace

TEST_F (SettingsPanelTest, NothingChangesTheDeviceWhileTheDriversPanelIsOpen)
{
    auto& e = startEngine();
    HeldControlPanel driverPanel (*machine);

    juce::Component::SafePointer<juce::DialogWindow> dialog (UnifiedSettingsPanel::launch (e));
    ASSERT_NE (dialog, nullptr);
    auto* p = dynamic_cast<UnifiedSettingsPanel*> (dialog->getContentComponent());
    ASSERT_NE (p, nullptr);
    p->asioPanelButton.triggerClick();
    // Waits until the worker is inside the driver's panel.
    ASSERT_TRUE (pumpUntil ([&] { return driverPanel.entered.load(); }));

    auto* device = e.deviceManager.getCurrentAudioDevice();
    // While the panel is open the device is leased and the panel's controls are disabled.
    EXPECT_TRUE (e.isDeviceLeased());
    EXPECT_FALSE (p->driverCombo.isEnabled());
    EXPECT_FALSE (p->bufferSizeCombo.isEnabled());
    EXPECT_FALSE (p->asioPanelButton.isEnabled());
    testing_support::saveScreenshot (*p, "settings_panel_driver_panel_open");

    // Neither a second panel nor the engine itself reaches the device meanwhile.
    UnifiedSettingsPanel second (e);
    EXPECT_FALSE (second.driverCombo.isEnabled());
    second.buttonClicked (&second.asioPanelButton);
    second.driverCombo.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (second.driverCombo.getText(), "ASIO") << "shows what still runs";
    e.switchDriverType ("Windows Audio");
    EXPECT_EQ (e.deviceManager.getCurrentAudioDevice(), device);
    EXPECT_EQ (e.getCurrentDriverType(), "ASIO");
    EXPECT_EQ (machine->controlPanelShowCount(), 1);

    // The user closes the settings dialog first, then the driver's panel.
    dialog->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([&] { return dialog == nullptr; }));
    driverPanel.close();
    ASSERT_TRUE (pumpUntil ([&] { return ! e.isDeviceLeased(); }));
    pumpPending (50);

    EXPECT_EQ (driverPanel.devicesRunningAtClose, 1);
    EXPECT_EQ (timesLogged ("Switching to driver type: ASIO"), 0) << "the closed panel's reopen never ran";
    // With the lease released, the engine applies a sample rate again.
    e.setSampleRate (96000.0);
    EXPECT_EQ (e.getCurrentSampleRate(), 96000.0) << "free again";
}

TEST_F (SettingsPanelTest, TheEngineWaitsForTheDriversPanelBeforeClosingTheDevice)
{
    startEngine();
    HeldControlPanel driverPanel (*machine);
    auto& p = openPanel();
    p.asioPanelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return driverPanel.entered.load(); }));

    // The user closes the driver's panel a little after the application began to quit.
    std::thread user ([&]
                      {
                          std::this_thread::sleep_for (std::chrono::milliseconds (100));
                          driverPanel.close();
                      });
    engine.reset();
    user.join();

    // One running device at close means the engine did not stop the device before the panel
    // returned. Afterwards no device runs.
    EXPECT_EQ (driverPanel.devicesRunningAtClose, 1) << "the device was still open when the driver's panel closed";
    EXPECT_EQ (machine->startedDeviceCount(), 0);

    // Pumping delivers the worker's late post. The panel's next tick shows 0.0 ms.
    pumpPending (50); // the worker's post finds the engine gone
    p.timerCallback();
    EXPECT_EQ (p.latencyValueLabel.getText(), "0.0 ms");
}
