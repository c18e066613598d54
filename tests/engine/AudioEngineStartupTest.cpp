/*
 * Checks how AudioEngine starts on the simulated machine. The tests follow the logged FlexASIO
 * set-up step by step, and cable audio passing through a plugin and the mastering processor to the
 * speakers. They also cover what happens without FlexASIO or with failing opens, driver switches,
 * a sample rate change and the glitch report. The fixture records the engine's sleeps and its
 * delayed-call requests but never runs the delayed calls, so a scheduled recovery can be seen
 * without ever happening. The engine is built on first use, so a test can set up failures, players
 * or FlexASIO's presence first. Two tests without the fixture run real device threads or real
 * engine timers to check the lifetimes of published objects and pending calls.
 */
#include "AudioEngineTestSupport.h"

#include "engine/EngineSleep.h"
#include "engine/GlitchDetector.h"
#include "engine/VolumeMonitor.h"
#include "fixtures/FixtureHosting.h"
#include "platform/AudioEndpoint.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

using namespace engine_test;
using platform::sim::ScopedSimulatedMachine;
using platform::sim::SimulatedMachine;

namespace
{
    /** A simulated machine with the cable as the default playback device (as the
        start-up routing leaves it), sleeps and delayed calls recorded instead of
        waited for. */
    class EngineOnSimulatedMachine : public ::testing::Test
    {
    protected:
        // The sleep hook turns every engine sleep into a recorded number of milliseconds. The
        // cable becomes the default playback endpoint for all three roles.
        explicit EngineOnSimulatedMachine (const platform::sim::MachineDescription& description = platform::sim::MachineDescription::defaultMachine())
            : machine (description)
        {
            engine_clock::setSleepHookForTesting ([this] (int ms) { sleeps.push_back (ms); });
            for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
        }

        // The hook is process-wide and captures this fixture, so it is cleared before the fixture
        // goes.
        ~EngineOnSimulatedMachine() override { engine_clock::setSleepHookForTesting (nullptr); }

        /** Made on demand, so a test can set the machine up first. */
        AudioEngine& engine()
        {
            if (engineInstance == nullptr)
            {
                engineInstance = std::make_unique<AudioEngine>();
                // The scheduled function is dropped: delayedCalls records each requested delay,
                // but no retry or restart ever runs in these tests.
                engineInstance->setDelayedCallSchedulerForTesting ([this] (int ms, std::function<void()>) { delayedCalls.push_back (ms); });
            }
            return *engineInstance;
        }

        std::vector<std::string> log() const { return readDebugLog (env.folders); }

        /** True when expected appears in lines as an ordered (not necessarily adjacent) subsequence. */
        static ::testing::AssertionResult inOrder (const std::vector<std::string>& lines, const std::vector<std::string>& expected)
        {
            // Each match moves the start one line past it, so a repeated expected line, such as
            // the blank lines or the two "[0] FlexASIO" entries, needs its own occurrence later in
            // the log.
            int at = 0;
            for (auto& e : expected)
            {
                const auto found = indexOf (lines, e, at);
                if (found < 0)
                    return ::testing::AssertionFailure() << "missing, or out of order: \"" << e << "\"";
                at = found + 1;
            }
            return ::testing::AssertionSuccess();
        }

        juce::String speakersId() const { return machine->endpointId ("Speakers (Realtek(R) Audio)"); }

        EngineTestEnvironment env;
        ScopedSimulatedMachine machine;
        std::vector<int> sleeps, delayedCalls;
        std::unique_ptr<AudioEngine> engineInstance;
    };

    // Defaults to a 440 Hz sine at 0.25 amplitude.
    platform::sim::PlayerSettings sine (double frequency = 440.0, float amplitude = 0.25f)
    {
        platform::sim::PlayerSettings p;
        p.kind = platform::sim::PlayerSettings::Kind::sine;
        p.frequency = frequency;
        p.amplitude = amplitude;
        return p;
    }
} // namespace

TEST_F (EngineOnSimulatedMachine, StartsFlexAsioAndLogsEveryStep)
{
    // With 32 samples of input and 32 of output latency, the logged 12 ms total matches (32 + 32 +
    // 512) / 48000 s.
    machine->setDeviceLatencies (32, 32);
    engine().initialise();

    const auto lines = log();
    EXPECT_TRUE (inOrder (lines, {
                                     "AudioEngine::initialise() starting...",
                                     "Pre-configuring FlexASIO...",
                                     "FlexASIO pre-configuration successful - WASAPI Loopback enabled",
                                     "Available audio device types:",
                                     "  [0] Windows Audio",
                                     "  [1] Windows Audio (Exclusive Mode)",
                                     "  [2] Windows Audio (Low Latency Mode)",
                                     "  [3] ASIO",
                                     "Switching to ASIO driver (FlexASIO only)",
                                     "Step 2: Initialize AudioDeviceManager (2 in, 2 out)",
                                     "Available ASIO devices:",
                                     "  [0] FlexASIO",
                                     "Found FlexASIO - the backbone of TORVELIN audio",
                                     "FlexASIO configuration:",
                                     "  Sample rate: 48000 Hz",
                                     "  Buffer size: 512 samples",
                                     "  Channels: stereo (0-1)",
                                     "Calling setAudioDeviceSetup for FlexASIO...",
                                     "setAudioDeviceSetup returned: SUCCESS",
                                     "getCurrentAudioDevice: FlexASIO",
                                     "FlexASIO connected successfully",
                                     "FlexASIO setup successful!",
                                     "Final setup:",
                                     "  Input device: FlexASIO",
                                     "  Output device: FlexASIO",
                                     "  Sample rate: 48000.000000",
                                     "  Buffer size: 512",
                                     "  Active input channels: 11",
                                     "  Active output channels: 11",
                                     "  Device type: ASIO",
                                     "  Input channel names:",
                                     "  Output channel names:",
                                     "  ASIO Input Latency: 32 samples",
                                     "  ASIO Output Latency: 32 samples",
                                     "  Total Latency: 12.000000 ms",
                                     "Denormal number support DISABLED - preventing CPU spikes during silence",
                                     "MasteringDSP prepared: saturation + density + limiter chain enabled",
                                     "PASSTHROUGH MODE: Routing Hi-Fi Cable input to speakers",
                                     "Device change listener registered - will auto-switch when headphones are plugged in",
                                     "AudioEngine::initialise() complete",
                                     "Available INPUT devices:",
                                     "  [0] FlexASIO",
                                     "Available OUTPUT devices:",
                                     "  [0] FlexASIO",
                                     "VERIFIED - Device is open:",
                                     "  Device name: FlexASIO",
                                     "  Device type: ASIO",
                                     "  Sample rate: 48000.000000",
                                     "  Buffer size: 512",
                                     "Volume monitoring ENABLED for: Speakers (Realtek(R) Audio)",
                                     "Glitch detector initialized - will test for 30 seconds",
                                 }));
    // A successful start leaves no failure block and schedules no delayed call.
    EXPECT_EQ (indexOf (lines, "=== FLEXASIO INITIALIZATION FAILED ==="), -1);
    EXPECT_TRUE (delayedCalls.empty());
    ASSERT_FALSE (sleeps.empty());
    EXPECT_EQ (sleeps.front(), 100); // before the setup is applied, while the primer plays

    EXPECT_DOUBLE_EQ (engine().getLatencyMs(), 12.0);
    EXPECT_EQ (engine().getCurrentBufferSize(), 512);
    EXPECT_DOUBLE_EQ (engine().getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (engine().getCurrentDriverType(), "ASIO");
    EXPECT_NE (engine().getGlitchDetector(), nullptr);
    EXPECT_NE (engine().getVolumeMonitor(), nullptr);
    EXPECT_NE (engine().deviceChangeListener, nullptr);

    // The last FlexASIO open is the one that succeeded, at 48000 Hz with a 512-sample buffer.
    const auto opens = machine->flexAsioOpens();
    ASSERT_FALSE (opens.empty());
    EXPECT_TRUE (opens.back().error.isEmpty());
    EXPECT_EQ (opens.back().sampleRate, 48000.0);
    EXPECT_EQ (opens.back().bufferSize, 512);
}

TEST_F (EngineOnSimulatedMachine, CableAudioReachesTheSpeakersThroughThePluginAndTheProcessor)
{
    machine->setPlayer (sine (997.0, 0.5f));
    engine().initialise();

    // As at start-up: the session's plug-ins arrive once the device runs.
    auto plugin = fixtures::createInstance (fixtures::gainPlugin()); // a gain of 0.5
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (engine().pluginChain.addPlugin (std::move (plugin)));

    // 30 blocks run through the plugin and 20 with the chain bypassed: 50 blocks of 512, or 25600
    // samples on each side.
    constexpr int withPlugin = 30, bypassed = 20, blocks = withPlugin + bypassed;
    machine->clearRecordings();
    machine->pumpBlocks (withPlugin);
    engine().setFxBypassed (true); // the chain only: the processor keeps running
    machine->pumpBlocks (bypassed);

    const auto input = machine->recording (machine->cableId());
    const auto output = machine->recording (speakersId());
    ASSERT_EQ (input.getNumSamples(), blocks * 512);
    ASSERT_EQ (output.getNumSamples(), blocks * 512);
    // The 0.5 sine must really have reached the cable; otherwise the comparison below would pass
    // on silence.
    EXPECT_GT (input.getMagnitude (0, 0, input.getNumSamples()), 0.4f);

    // The same processor, fresh from the same settings, run offline on the same input.
    MasteringDSP offline;
    offline.prepareToPlay (48000.0, 512);
    // One 512-sample buffer is reused for every block. The copy overwrites it each time, and its
    // size matches the device block, so the offline processor's state advances block for block
    // with the engine's.
    juce::AudioBuffer<float> expected (2, 512);
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFromWithRamp (ch, 0, input.getReadPointer (ch, block * 512), 512, block < withPlugin ? 0.5f : 1.0f, block < withPlugin ? 0.5f : 1.0f);
        offline.processBlock (expected);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (output.getSample (ch, block * 512 + i), expected.getSample (ch, i), 1e-6f)
                    << "block " << block << " channel " << ch << " sample " << i;
    }
}

TEST_F (EngineOnSimulatedMachine, WithoutFlexAsioTheEngineOnlyLogsThatItIsRequired)
{
    // Without FlexASIO, initialise stops after the fatal message, and "complete" is never logged.
    machine->setFlexAsioInstalled (false);
    engine().initialise();

    const auto lines = log();
    EXPECT_TRUE (inOrder (lines, {
                                     "FlexASIO pre-configuration failed - may need manual setup or FlexASIO not installed",
                                     "Available audio device types:",
                                     "  [3] ASIO",
                                     "FATAL ERROR: FlexASIO not found!",
                                     "Please install FlexASIO from: https://github.com/dechamps/FlexASIO/releases",
                                     "FlexASIO is REQUIRED for TORVELIN to function.",
                                 }));
    EXPECT_EQ (indexOf (lines, "AudioEngine::initialise() complete"), -1);
    EXPECT_EQ (lines.back(), "FlexASIO is REQUIRED for TORVELIN to function.");

    // Nothing runs, and nothing holds the cable: no device, no callback, no watchers, no retries.
    EXPECT_EQ (engine().deviceManager.getCurrentAudioDevice(), nullptr);
    // The ASIO type stays selected even though no device opened.
    EXPECT_EQ (engine().deviceManager.getCurrentAudioDeviceType(), "ASIO");
    // Pumping blocks must not reach any callback, because none was registered.
    machine->pumpBlocks (10);
    EXPECT_EQ (indexOf (log(), "First callback - numInputChannels=2, numOutputChannels=2"), -1);
    EXPECT_EQ (engine().getVolumeMonitor(), nullptr);
    EXPECT_EQ (engine().getGlitchDetector(), nullptr);
    EXPECT_EQ (engine().deviceChangeListener, nullptr);
    EXPECT_TRUE (delayedCalls.empty());

    // Shut down before the engine is freed, as in the other tests.
    engine().shutdown();
    engineInstance.reset();
}

TEST_F (EngineOnSimulatedMachine, FailedOpenLogsTroubleshootingAndSchedulesRecovery)
{
    // Every open fails, including each open in the set-up's retries.
    machine->failNextOpens (SimulatedMachine::always);
    engine().initialise();

    const auto lines = log();
    const auto error = SimulatedMachine::defaultOpenError.toStdString();
    // The blank strings must each match their own empty log line, in order, around the
    // troubleshooting block.
    EXPECT_TRUE (inOrder (lines, {
                                     "Calling setAudioDeviceSetup for FlexASIO...",
                                     "setAudioDeviceSetup returned: " + error,
                                     "getCurrentAudioDevice: nullptr",
                                     "",
                                     "=== FLEXASIO INITIALIZATION FAILED ===",
                                     "FlexASIO could not start - check configuration and logs.",
                                     "",
                                     "Troubleshooting steps:",
                                     "  1. Check FlexASIO.toml in: C:\\Users\\<username>\\FlexASIO.toml",
                                     "  2. Verify device names match Windows audio devices exactly",
                                     "  3. Ensure Hi-Fi Cable and Realtek speakers are enabled in Windows",
                                     "  4. Set both devices to 48000 Hz in Windows Sound settings",
                                     "  5. Run PortAudioDevices.exe to verify device names",
                                     "  6. Check C:\\Users\\<username>\\FlexASIO.log for detailed errors",
                                     "",
                                     "To enable FlexASIO logging, create an empty file:",
                                     "  C:\\Users\\<username>\\FlexASIO.log",
                                     "======================================",
                                     "",
                                     "FlexASIO setup error: " + error,
                                     "Check FlexASIO.toml configuration and Windows audio device settings.",
                                     "Final setup:",
                                     "AudioEngine::initialise() complete",
                                     "ERROR: No audio device is currently open!",
                                     "Audio recovery: Scheduling retry #1 in 2 seconds...",
                                 }));
    EXPECT_EQ (countOf (lines, "=== FLEXASIO INITIALIZATION FAILED ==="), 1);
    EXPECT_EQ (indexOf (lines, "VERIFIED - Device is open:"), -1);
    EXPECT_EQ (indexOf (lines, "Glitch detector initialized - will test for 30 seconds"), -1);
    EXPECT_EQ (indexOf (lines, "  Active input channels: 11"), -1);

    // The only delayed call asked for is the first recovery retry, at 2 s. It is recorded and
    // never run, so the retry count stays at 1.
    EXPECT_EQ (delayedCalls, std::vector<int> ({ 2000 }));
    // The recorded waits start with the 100 ms sleep before the setup, followed by five of 200 ms.
    EXPECT_EQ (sleeps, std::vector<int> ({ 100, 200, 200, 200, 200, 200 }));
    EXPECT_EQ (engine().getGlitchDetector(), nullptr);
    // A failed open still leaves a volume monitor, but no glitch detector.
    EXPECT_NE (engine().getVolumeMonitor(), nullptr);
    EXPECT_EQ (engine().recoveryRetryCount.load(), 1);
}

TEST_F (EngineOnSimulatedMachine, DriverSwitchGoesToWindowsAudioAndBack)
{
    engine().initialise();

    // Windows Audio opens the cable capture as input and the speakers as output, at 48000 Hz with
    // a 1024-sample buffer.
    engine().switchDriverType ("Windows Audio");
    EXPECT_EQ (engine().getCurrentDriverType(), "Windows Audio");
    EXPECT_DOUBLE_EQ (engine().getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (engine().getCurrentBufferSize(), 1024);
    auto setup = engine().deviceManager.getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Hi-Fi Cable Output (VB-Audio Hi-Fi Cable)");
    EXPECT_EQ (setup.outputDeviceName, "Speakers (Realtek(R) Audio)");

    // The lower-case name is accepted: the type reads back as "ASIO", and the log echoes the name
    // as given.
    engine().switchDriverType ("asio");
    EXPECT_EQ (engine().getCurrentDriverType(), "ASIO");
    EXPECT_EQ (engine().getCurrentBufferSize(), 512);
    ASSERT_NE (engine().deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (engine().deviceManager.getCurrentAudioDevice()->getName(), "FlexASIO");

    EXPECT_TRUE (inOrder (log(), {
                                     "Switching to driver type: Windows Audio",
                                     "  Switching to WASAPI mode...",
                                     "  Selected input: Hi-Fi Cable Output (VB-Audio Hi-Fi Cable)",
                                     "  Selected output: Speakers (Realtek(R) Audio)",
                                     "  Driver switch successful",
                                     "Switching to driver type: asio",
                                     "  ASIO selected - FlexASIO only (no fallbacks)",
                                     "  Available ASIO devices: 1",
                                     "    [0] FlexASIO",
                                     "  Selected FlexASIO",
                                     "  Configuring FlexASIO...",
                                     "  FlexASIO initialized successfully!",
                                     "  Device active: FlexASIO",
                                 }));

    // Audio flows again after the round trip.
    machine->setPlayer (sine());
    machine->clearRecordings();
    machine->pumpBlocks (10);
    EXPECT_GT (machine->recording (speakersId()).getMagnitude (0, 0, 10 * 512), 0.01f);
}

TEST_F (EngineOnSimulatedMachine, AsioSwitchWithoutFlexAsioOnlyReportsIt)
{
    // Runs without initialise, so the switch is the engine's first attempt to open anything.
    machine->setFlexAsioInstalled (false);
    engine().switchDriverType ("ASIO");

    const auto lines = log();
    ASSERT_GE (lines.size(), 3u);
    EXPECT_EQ (lines[lines.size() - 2], "  Available ASIO devices: 0");
    EXPECT_EQ (lines.back(), "  ERROR: FlexASIO not found! Please install FlexASIO.");
    EXPECT_EQ (engine().deviceManager.getCurrentAudioDevice(), nullptr);

    // ASIO lists nothing now, so the name lists fall back to every type's, duplicates kept.
    const auto cableCapture = juce::String (platform::sim::cableCaptureName);
    // The three Windows Audio types each list the cable capture once, and ASIO lists nothing.
    EXPECT_EQ (engine().getInputDeviceNames(), juce::StringArray (cableCapture, cableCapture, cableCapture));
    // With no device open there are no rates to offer, and the rate and latency both read 0.
    EXPECT_EQ (engine().getAvailableSampleRates().size(), 0);
    EXPECT_EQ (engine().getCurrentSampleRate(), 0.0);
    EXPECT_EQ (engine().getLatencyMs(), 0.0);
}

TEST_F (EngineOnSimulatedMachine, SampleRateChangeReopensTheDevice)
{
    engine().initialise();
    EXPECT_EQ (engine().getAvailableSampleRates(), juce::Array<double> ({ 44100.0, 48000.0, 96000.0 }));

    // The device reopens at the new rate but keeps its 512-sample buffer, so the processing buffer
    // stays 512 samples long.
    engine().setSampleRate (96000.0);
    EXPECT_DOUBLE_EQ (engine().getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (engine().processBuffer.getNumSamples(), 512);
    EXPECT_NE (indexOf (log(), "Setting sample rate to: 96000.000000"), -1);
}

TEST_F (EngineOnSimulatedMachine, StatisticsAndGlitchReportFromInjectedClicksAndDropouts)
{
    auto player = sine (441.0, 0.25f);
    // The clicks are 48000 samples apart, which is 1000 ms at 48 kHz, the interval the report
    // logs.
    player.clicksAt = { 10000, 58000, 106000 };
    player.dropouts = { { 200000, 2048 } };
    machine->setPlayer (player);

    engine().masteringDSP.enabled = false; // the clicks reach the output as played
    engine().masteringDSP.publishParameters();
    engine().initialise();
    // 2812 blocks of 512 at 48 kHz last about 30 s, the test period the detector announces. After
    // them the report has been written and the detector is gone.
    machine->pumpBlocks (2812);
    EXPECT_EQ (engine().getGlitchDetector(), nullptr);

    const auto lines = log();
    EXPECT_TRUE (inOrder (lines, {
                                     "First callback - numInputChannels=2, numOutputChannels=2",
                                     "Audio callback stats (last 500 calls):",
                                     "  Buffer duration: 10.666667 ms",
                                     "=== GLITCH DETECTION REPORT ===",
                                     "Total callbacks: 2812",
                                     "  \xe2\x9c\x93 Audio is flowing normally",
                                     "Total glitches: 4",
                                     "  - Clicks: 3",
                                     "  - Dropouts: 1",
                                     "  - Energy jumps: 0",
                                     "RESULT: \xe2\x9c\x97 GLITCHES DETECTED",
                                     "Recent glitches:",
                                     "Average click interval: 1000.0 ms",
                                     "\xe2\x9a\xa0\xef\xb8\x8f  PERIODIC CLICKS DETECTED - likely clock drift!",
                                     "Estimated drift: ~20.8 ppm",
                                 }));
    // 2812 callbacks fill five stats windows of 500 calls (2500), and the remaining 312 trigger no
    // further report.
    EXPECT_EQ (countOf (lines, "Audio callback stats (last 500 calls):"), 5);
}

TEST (AudioEngineLifetime, ObjectsTheCallbackReadsOutliveItWhileDevicesRunInRealTime)
{
    // Run under AddressSanitizer this catches a monitor or detector freed while
    // the device thread may still read it.
    EngineTestEnvironment env;
    // The machine runs its devices on real threads, so the callback reads the published objects
    // while they are being replaced.
    ScopedSimulatedMachine machine (platform::sim::MachineDescription::defaultMachine(), platform::sim::ClockMode::realTime);
    // Sleeps are skipped, and delayed calls are dropped in the engine below.
    engine_clock::setSleepHookForTesting ([] (int) {});
    machine->setPlayer (sine());

    {
        AudioEngine engine;
        engine.setDelayedCallSchedulerForTesting ([] (int, std::function<void()>) {});
        engine.initialise();
        ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);

        // Each round publishes a new monitor and a new detector, replacing the ones the device
        // thread may be reading at that moment.
        for (int i = 0; i < 100; ++i)
        {
            auto monitor = std::make_unique<VolumeMonitor>();
            monitor->start ("Speakers", "Speakers");
            // The levels step from 0.5 up to 0.896, and mute alternates on every round.
            monitor->onVolumeChanged (0.5f + 0.004f * (float) i, i % 2 == 0);
            engine.publishVolumeMonitor (std::move (monitor));
            engine.publishGlitchDetector (std::make_unique<GlitchDetector> (48000.0));
            juce::Thread::sleep (1);
        }

        engine.switchDriverType ("ASIO"); // a restart of the running device
        juce::Thread::sleep (30);
    }

    engine_clock::setSleepHookForTesting (nullptr);
    // Once the engine is gone, no simulated device is left running.
    EXPECT_EQ (machine->startedDeviceCount(), 0);
}

// Without a test scheduler the engine's delayed calls wait in timers it owns:
// they run in time, one per slot, and go with the engine instead of outliving it.
TEST (AudioEngineDelayedCalls, WaitInTheEngineRunInTimeAndGoWithIt)
{
    EngineTestEnvironment env;
    ScopedSimulatedMachine machine;
    // Every open fails, so initialise leaves a recovery retry pending in the engine's own timer.
    engine_clock::setSleepHookForTesting ([] (int) {});
    for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
        machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
    machine->failNextOpens (SimulatedMachine::always);

    auto engine = std::make_unique<AudioEngine>();
    engine->initialise();
    EXPECT_TRUE (engine->isRecoveryRetryPending());
    EXPECT_FALSE (engine->isRestartPending());

    // A burst of device changes waits as one restart, which then runs.
    engine->onDefaultDeviceChanged();
    engine->onDefaultDeviceChanged();
    EXPECT_TRUE (engine->isRestartPending());
    // Runs the message loop for at most 30 s, until the restart has fired.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (engine->isRestartPending() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (engine->isRestartPending());
    // The burst produced exactly one restart.
    EXPECT_EQ (countOf (readDebugLog (env.folders), "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ==="), 1);

    // Quitting with the retry and a restart still waiting leaves nothing behind.
    EXPECT_TRUE (engine->isRecoveryRetryPending());
    // A new restart now waits alongside the retry. Shutdown and destruction must take both pending
    // calls with the engine.
    engine->onDefaultDeviceChanged();
    engine->shutdown();
    engine.reset();
    // Gives the message loop time to run anything still queued once the engine is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    engine_clock::setSleepHookForTesting (nullptr);
}
