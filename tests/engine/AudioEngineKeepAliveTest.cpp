// The engine kept alive on the simulated machine: headphone restarts, start-up
// recovery, the primer around FlexASIO's opens and the mirrored volume.
#include "engine/AudioEngine.h"

#include "engine/AudioEngineTestSupport.h"
#include "engine/DeviceChangeListener.h"
#include "engine/LoopbackPrimer.h"
#include "engine/ManualEngineClock.h"
#include "engine/VolumeMonitor.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>
#include <iostream>

using engine_test::countOf;
using engine_test::indexOf;
using engine_test::readDebugLog;

namespace
{
    using Machine = platform::sim::SimulatedMachine;

    // The endpoint names the tests look outputs up by: the speakers are the machine's output from
    // the start, and the headphones exist only once a test adds them with addEndpoint.
    const juce::String speakers = "Speakers (Realtek(R) Audio)";
    const juce::String headphones = "Headphones (USB Audio)";

    // Opens of the FlexASIO device that AudioEngine::initialise makes (type
    // selection, manager start-up, the 48000/512 setup).
    constexpr int opensAtStartup = 3;

    // Each test gets a fresh profile folder, a simulated machine whose cable is the default
    // playback endpoint for all three roles, a 1 kHz sine player and an engine whose delayed calls
    // go through the manual clock. Restarts and recovery retries therefore run only when a test
    // calls advance or runAll, and the test decides exactly when they happen.
    struct KeepAliveFixture : ::testing::Test
    {
        KeepAliveFixture()
        {
            env.folders.profile().createDirectory(); // a user profile folder always exists
            // As after the start-up routing: applications play into the cable.
            for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);

            // The 0.25 amplitude is the peak that every playedPeak check expects within 0.01. It
            // holds only because mastering is off and the cable volume stays at full.
            platform::sim::PlayerSettings sine;
            sine.kind = platform::sim::PlayerSettings::Kind::sine;
            sine.frequency = 1000.0;
            sine.amplitude = 0.25f;
            machine->setPlayer (sine);
            // The call goes to the class, so the state it clears outlives any one monitor.
            // Clearing it keeps a volume logged in an earlier test from carrying over into this
            // one.
            VolumeMonitor::resetLoggedVolumeForTesting();

            engine = std::make_unique<AudioEngine>();
            // Without this, the restart wait and the recovery retries would sit in the engine's
            // own timers and run in real time, not in step with the test.
            engine->setDelayedCallSchedulerForTesting (clock.scheduler());
            // An identity, so the output can be compared with what was played.
            engine->masteringDSP.enabled = false;
            // Setting the field alone is not enough: publishing passes the disabled flag on to the
            // processing that the audio path runs.
            engine->masteringDSP.publishParameters();
        }

        // Tests that destroy the engine themselves leave the pointer null, hence the check.
        // Shutdown comes before the reset so the engine stops its devices and watchers before it
        // is freed.
        ~KeepAliveFixture() override
        {

            if (engine != nullptr)
                engine->shutdown();
            engine.reset();
        }

        /** Peak of what the endpoint played over a run of blocks. */
        float playedPeak (const juce::String& name, int blocks = 40)
        {
            // Clearing first means the recording holds only the blocks pumped by this call.
            machine->clearRecordings();
            machine->pumpBlocks (blocks);
            const auto rec = machine->recording (machine->endpointId (name));
            // Leave the first blocks out: the path needs a few to fill.
            const int skip = std::min (rec.getNumSamples(), 8 * 512);
            return rec.getNumSamples() > skip ? rec.getMagnitude (skip, rec.getNumSamples() - skip) : 0.0f;
        }

        // Fires the listener's timer by hand, so the engine sees a device change exactly at the
        // point where the test polls.
        void poll() { engine->deviceChangeListener->timerCallback(); }

        // FlexASIO reads this configuration from the profile folder; the engine writes the chosen
        // output device into it before each open.
        juce::String tomlText() const { return env.folders.profile().getChildFile ("FlexASIO.toml").loadFileAsString(); }

        std::vector<std::string> log() { return readDebugLog (env.folders); }

        engine_test::EngineTestEnvironment env;
        platform::sim::ScopedSimulatedMachine machine;
        testing_support::ManualEngineClock clock;
        std::unique_ptr<AudioEngine> engine;
    };
} // namespace

//==============================================================================
TEST_F (KeepAliveFixture, PrimerPlaysIntoTheCableWhileFlexAsioOpensAndStopsAfter)
{
    // The device manager's own opens fail, so the 48000/512 setup opens anew.
    machine->failNextOpens (opensAtStartup - 1);
    // The first two opens fail and the third, the engine's own 48000/512 setup, succeeds. That
    // makes exactly opensAtStartup opens.
    engine->initialise();

    // The first open happens before the primer plays into the cable. By the last open its render
    // stream is running, and after initialise returns neither the primer nor any render stream on
    // the cable is left.
    const auto opens = machine->flexAsioOpens();
    ASSERT_EQ ((int) opens.size(), opensAtStartup);
    EXPECT_FALSE (opens.front().cableStreamRunning);
    EXPECT_TRUE (opens.back().error.isEmpty());
    EXPECT_TRUE (opens.back().cableStreamRunning);
    EXPECT_FALSE (isLoopbackPrimerRunning());
    EXPECT_FALSE (machine->renderStreamRunningOn (machine->cableId()));

    // The primer must start before the setup is applied and stop only after it; the three log
    // indices check that order.
    const auto lines = log();
    const int started = indexOf (lines, "  Loopback primer started - continuous silent audio playing");
    const int applied = indexOf (lines, "Calling setAudioDeviceSetup for FlexASIO...");
    const int stopped = indexOf (lines, "  Loopback primer stopped");
    EXPECT_GE (started, 0);
    EXPECT_LT (started, applied);
    EXPECT_LT (applied, stopped);
    EXPECT_NEAR (playedPeak (speakers), 0.25f, 0.01f);
}

//==============================================================================
TEST_F (KeepAliveFixture, HeadphonesPluggedAndPulledRestartOncePerBurstAndKeepTheProcessorState)
{
    engine->initialise();
    ASSERT_NE (engine->deviceChangeListener, nullptr);
    EXPECT_NEAR (playedPeak (speakers), 0.25f, 0.01f);

    engine->masteringDSP.blend = 0.4f;
    engine->masteringDSP.saveSettings();
    // A restart must keep this monitor, so the volume mirror keeps pointing at the endpoint chosen
    // at start-up.
    const auto monitorBefore = engine->getVolumeMonitor();

    // Each entry pairs a device change with the output the restart should land on: adding the
    // headphones moves audio to them, and deactivating them brings it back to the speakers.
    struct Change
    {
        std::function<void (Machine&)> apply;
        juce::String output;
    };
    // Filled in by the first change and used by the second and by the flaps, so the order of the
    // entries matters.
    juce::String headphonesId;
    const Change changes[] = {
        { [&] (Machine& m) { headphonesId = m.addEndpoint (headphones); }, headphones },
        { [&] (Machine& m) { m.setEndpointActive (headphonesId, false); }, speakers },
    };

    for (const auto& change : changes)
    {
        const auto restartsBefore = countOf (log(), "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ===");

        // A burst: the change, a flap back and forth within the 500 ms.
        change.apply (*machine);
        poll();
        clock.advance (200);
        // Toggles the headphones relative to their current state. Two toggles leave the machine as
        // the change left it, so the restart should still reach change.output.
        machine->setEndpointActive (headphonesId, ! machine->activeEndpointNames().contains (headphones));
        poll();
        machine->setEndpointActive (headphonesId, ! machine->activeEndpointNames().contains (headphones));
        poll();
        // Each poll falls inside the 500 ms wait, so no restart has run yet.
        EXPECT_EQ (countOf (log(), "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ==="), restartsBefore);

        // Advancing 1000 ms runs the single pending restart. The log must then show exactly one
        // more restart than before.
        clock.advance (1000);
        const auto lines = log();
        EXPECT_EQ (countOf (lines, "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ==="), restartsBefore + 1) << change.output;
        EXPECT_EQ (lines.back(), "=== AUDIO REINITIALIZE COMPLETE ===");
        EXPECT_GE (indexOf (lines, "Audio reinitialized successfully!"), 0);
        EXPECT_GE (indexOf (lines, "  Now using: FlexASIO"), 0);

        // The restart rewrote FlexASIO.toml with the new output and reopened FlexASIO with it.
        EXPECT_TRUE (tomlText().contains ("device = \"" + change.output + "\"")) << tomlText();
        EXPECT_EQ (machine->flexAsioOpens().back().outputDevice, change.output);
        EXPECT_EQ (engine->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (engine->getCurrentBufferSize(), 512);
        // The processor keeps its state across the restart: it stays disabled, and the blend saved
        // before the change is still 0.4.
        EXPECT_FALSE (engine->masteringDSP.enabled);
        EXPECT_FLOAT_EQ (engine->masteringDSP.blend, 0.4f);
        EXPECT_NEAR (playedPeak (change.output), 0.25f, 0.01f) << "audio flows again on " << change.output;
    }

    // Three polls per change over two changes make six requests for the 500 ms wait: each change
    // seen asks for the wait again, yet only one restart runs per burst.
    EXPECT_EQ (std::count (clock.requestedDelays.begin(), clock.requestedDelays.end(), 500), 6);
    // One 300 ms sleep per restart, and there were two restarts.
    EXPECT_EQ (std::count (clock.sleeps.begin(), clock.sleeps.end(), 300), 2);

    // The mirror still goes to the endpoint chosen at start-up.
    EXPECT_EQ (engine->getVolumeMonitor(), monitorBefore);
    // With the headphones active again, halving the cable volume moves only the speakers to 0.5;
    // the headphones stay at 1.0.
    machine->setEndpointActive (headphonesId, true);
    machine->setVolume (machine->cableId(), 0.5f);
    machine->flushNotifications();
    EXPECT_FLOAT_EQ (machine->getVolume (machine->endpointId (speakers)), 0.5f);
    EXPECT_FLOAT_EQ (machine->getVolume (headphonesId), 1.0f);
}

TEST_F (KeepAliveFixture, RestartThatOpensNothingIsNoSuccessAndTheNextChangeBringsAudioBack)
{
    engine->initialise();
    const auto headphonesId = machine->addEndpoint (headphones);

    // Only the restart's open fails, and it fails with this message. Advancing 500 ms then runs
    // that restart.
    machine->failNextOpens (1, "FlexASIO: device lost");
    poll();
    clock.advance (500);
    auto lines = log();
    EXPECT_GE (indexOf (lines, "Audio reinitialize failed: FlexASIO: device lost"), 0);
    EXPECT_EQ (indexOf (lines, "Audio reinitialized successfully!"), -1);
    EXPECT_EQ (lines.back(), "=== AUDIO REINITIALIZE COMPLETE ===");
    // A restart that opens nothing reports failure, not success, and leaves no current device.
    EXPECT_EQ (engine->deviceManager.getCurrentAudioDevice(), nullptr);

    // The failed open made the device manager forget FlexASIO's name; the
    // next change still reopens it.
    machine->setEndpointActive (headphonesId, false);
    poll();
    clock.advance (500);
    lines = log();
    // Only the second restart succeeds, and audio plays on the speakers again.
    EXPECT_EQ (countOf (lines, "Audio reinitialized successfully!"), 1);
    EXPECT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_NEAR (playedPeak (speakers), 0.25f, 0.01f);
}

TEST_F (KeepAliveFixture, RestartWithoutAnyDeviceEverOpenedReportsDeviceNotReady)
{
    // All three start-up opens fail, so no device has been opened when the headphones arrive.
    machine->failNextOpens (opensAtStartup);
    engine->initialise();
    ASSERT_EQ (engine->deviceManager.getCurrentAudioDevice(), nullptr);

    machine->addEndpoint (headphones);
    poll();
    clock.advance (500); // the restart runs before the first recovery attempt (2 s)
    const auto lines = log();
    EXPECT_GE (indexOf (lines, "Audio reinitialize failed: Device not ready"), 0);
    EXPECT_EQ (indexOf (lines, "Audio reinitialized successfully!"), -1);

    // The recovery series goes on and brings audio back.
    clock.advance (2000);
    EXPECT_GE (indexOf (log(), "=== AUDIO RECOVERY SUCCESSFUL! ==="), 0);
    EXPECT_NEAR (playedPeak (headphones), 0.25f, 0.01f);
}

//==============================================================================
TEST_F (KeepAliveFixture, RecoveryRetriesAtGrowingDelaysAndSucceedsOnTheFirstGoodOpen)
{
    // The three start-up opens and the first two retries fail, so retry #3 is the first good open.
    machine->failNextOpens (opensAtStartup + 2);
    engine->initialise();
    EXPECT_EQ (engine->deviceManager.getCurrentAudioDevice(), nullptr);

    clock.runAll();

    // Each retry waits 2000 ms longer than the one before.
    EXPECT_EQ (clock.requestedDelays, (std::vector<int> { 2000, 4000, 6000 }));
    const auto lines = log();
    const std::vector<std::string> expected {
        "ERROR: No audio device is currently open!",
        "Audio recovery: Scheduling retry #1 in 2 seconds...",
        "=== AUDIO RECOVERY ATTEMPT #1 ===",
        "Audio recovery failed: " + Machine::defaultOpenError.toStdString(),
        "Audio recovery: Scheduling retry #2 in 4 seconds...",
        "=== AUDIO RECOVERY ATTEMPT #2 ===",
        "Audio recovery failed: " + Machine::defaultOpenError.toStdString(),
        "Audio recovery: Scheduling retry #3 in 6 seconds...",
        "=== AUDIO RECOVERY ATTEMPT #3 ===",
        "=== AUDIO RECOVERY SUCCESSFUL! ===",
        "  Device: FlexASIO",
    };
    // Each line is searched for from the previous match onwards, so the lines must appear in the
    // given order. A missing line gives -1 and fails its own check without moving the start.
    int at = 0;
    for (auto& line : expected)
    {
        const int found = indexOf (lines, line, at);
        EXPECT_GE (found, 0) << line;
        at = std::max (at, found);
    }

    // A success resets the retry count to 0.
    EXPECT_EQ (engine->recoveryRetryCount.load(), 0);
    // The recovery open also runs with the primer playing into the cable, and the primer is
    // stopped afterwards.
    EXPECT_TRUE (machine->flexAsioOpens().back().cableStreamRunning);
    EXPECT_FALSE (isLoopbackPrimerRunning());
    EXPECT_EQ (engine->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (engine->getCurrentBufferSize(), 512);
    EXPECT_NEAR (playedPeak (speakers), 0.25f, 0.01f);
}

TEST_F (KeepAliveFixture, RecoveryGivesUpAfterTenFailures)
{
    machine->failNextOpens (Machine::always);
    engine->initialise();
    clock.runAll();

    // The delay grows by 2000 ms per attempt up to a ceiling of 10000 ms. After ten failures the
    // series stops.
    EXPECT_EQ (clock.requestedDelays, (std::vector<int> { 2000, 4000, 6000, 8000, 10000, 10000, 10000, 10000, 10000, 10000 }));
    const auto lines = log();
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ (countOf (lines, "=== AUDIO RECOVERY ATTEMPT #" + std::to_string (i) + " ==="), 1) << i;
    EXPECT_EQ (countOf (lines, "Audio recovery failed: " + Machine::defaultOpenError.toStdString()), 10);
    EXPECT_EQ (lines.back(), "Audio recovery: Max retries (10) reached. Manual restart required.");
    // Nothing is left scheduled after the give-up message.
    EXPECT_EQ (clock.pendingCount(), 0u);
}

TEST_F (KeepAliveFixture, RecoveryEndsWhenADeviceIsAlreadyOpenAndRetriesWhenFlexAsioIsGone)
{
    machine->failNextOpens (opensAtStartup);
    engine->initialise();

    // Removing FlexASIO before the first attempt makes that attempt report it missing and schedule
    // retry #2.
    machine->setFlexAsioInstalled (false);
    clock.advance (2000);
    EXPECT_GE (indexOf (log(), "Audio recovery: FlexASIO not found!"), 0);
    EXPECT_GE (indexOf (log(), "Audio recovery: Scheduling retry #2 in 4 seconds..."), 0);

    // Opened meanwhile from the audio settings: the next attempt finds it.
    machine->setFlexAsioInstalled (true);
    // A device opened through a driver switch makes the next attempt end the series without
    // opening anything itself.
    engine->switchDriverType ("ASIO");
    ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    clock.runAll();
    EXPECT_GE (indexOf (log(), "Audio recovery: Device already connected!"), 0);
    EXPECT_EQ (countOf (log(), "=== AUDIO RECOVERY ATTEMPT #2 ==="), 0);
    EXPECT_EQ (engine->recoveryRetryCount.load(), 0);
    EXPECT_NEAR (playedPeak (speakers), 0.25f, 0.01f) << "the callback is registered for the device opened meanwhile";
}

//==============================================================================
TEST_F (KeepAliveFixture, NothingRunsOnAnEngineDestroyedWithARestartAndARetryPending)
{
    machine->failNextOpens (opensAtStartup);
    engine->initialise();
    machine->addEndpoint (headphones);
    poll();
    // Two calls wait on the clock: the recovery retry left by the failed start-up and the restart
    // asked for by the new headphones.
    ASSERT_EQ (clock.pendingCount(), 2u); // the first recovery attempt and the restart

    engine->shutdown();
    engine.reset();
    const auto before = log();
    // Running them after the engine is gone must not add a single log line.
    clock.runAll();
    EXPECT_EQ (log(), before);
}

//==============================================================================
TEST_F (KeepAliveFixture, CableVolumeAndMuteScaleAndSilenceTheOutputAndReachTheTarget)
{
    engine->initialise();
    const auto speakersId = machine->endpointId (speakers);

    struct Step
    {
        float level;
        bool mute;
        float expectedPeak;
    };
    // Each step sets the cable volume and mute. The output peak follows them: 0.25 at full, 0.125
    // at half, 0 when muted, and 0.125 again on unmute.
    const Step steps[] = { { 1.0f, false, 0.25f }, { 0.5f, false, 0.125f }, { 0.5f, true, 0.0f }, { 0.5f, false, 0.125f } };

    for (const auto& s : steps)
    {
        machine->setVolume (machine->cableId(), s.level);
        machine->setMute (machine->cableId(), s.mute);
        // Delivers the pending volume notifications to the monitor before the output is measured.
        machine->flushNotifications();

        EXPECT_NEAR (playedPeak (speakers), s.expectedPeak, 0.01f) << s.level << (s.mute ? " muted" : "");
        // The speakers mirror both the level and the mute of the cable.
        EXPECT_FLOAT_EQ (machine->getVolume (speakersId), s.level);
        EXPECT_EQ (machine->isMuted (speakersId), s.mute);
    }
}
