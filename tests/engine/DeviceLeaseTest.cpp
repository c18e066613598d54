/*
 * Tests the engine's device lease. While a lease is held, driver, buffer and rate changes are
 * refused, and restarts and recovery attempts are scheduled for later. Once the lease is given
 * back, they go ahead. The fixture makes sleeps return at once and points every default playback
 * role at the cable. It also records only the delay of each scheduled call instead of running it,
 * so a test fires the timer handlers itself and sees exactly what was put off.
 */
#include "AudioEngineTestSupport.h"

#include "engine/EngineSleep.h"
#include "platform/AudioEndpoint.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine_test;

namespace
{
    /** The engine running FlexASIO on the simulated machine; waits skipped,
        delayed calls recorded instead of run. */
    struct LeasedEngine : ::testing::Test
    {
        LeasedEngine()
        {
            // Sleeps return at once so that initialise and the retries never wait.
            engine_clock::setSleepHookForTesting ([] (int) {});
            for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
        }

        ~LeasedEngine() override { engine_clock::setSleepHookForTesting (nullptr); }

        AudioEngine& start()
        {
            // The scheduler is set before initialise because initialise can itself schedule calls.
            // Only the delay is kept, and the callback is dropped.
            engine.setDelayedCallSchedulerForTesting ([this] (int ms, std::function<void()>) { delayedCalls.push_back (ms); });
            engine.initialise();
            return engine;
        }

        // Members are destroyed in reverse order, so the engine goes before the simulated machine
        // and the environment.
        EngineTestEnvironment env;
        platform::sim::ScopedSimulatedMachine machine;
        std::vector<int> delayedCalls;
        AudioEngine engine;
    };
} // namespace

TEST_F (LeasedEngine, OneLeaseAtATime)
{
    auto& e = start();
    auto lease = e.leaseDevice();
    ASSERT_NE (lease, nullptr);
    EXPECT_EQ (&lease->deviceManager(), &e.deviceManager);
    EXPECT_TRUE (e.isDeviceLeased());
    // A second lease is refused while the first one is alive.
    EXPECT_EQ (e.leaseDevice(), nullptr);

    // Given back on another thread, as a worker does.
    std::thread worker ([l = std::move (lease)]() mutable { l.reset(); });
    worker.join();
    EXPECT_FALSE (e.isDeviceLeased());
    EXPECT_NE (e.leaseDevice(), nullptr);
}

TEST_F (LeasedEngine, ChangesAreSkippedAndRestartsPutOffWhileLeased)
{
    auto& e = start();
    auto* device = e.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    {
        auto lease = e.leaseDevice();
        e.switchDriverType ("Windows Audio");
        e.setBufferSize (256);
        e.setSampleRate (96000.0);
        e.reinitialiseForDeviceChange();

        // Nothing moved while leased: the same device object, a 512-sample block and a 48 kHz rate
        // remain, and the restart was scheduled once, 500 ms later, with restartPending set.
        EXPECT_EQ (e.deviceManager.getCurrentAudioDevice(), device);
        EXPECT_EQ (e.getCurrentBufferSize(), 512);
        EXPECT_EQ (e.getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (delayedCalls, std::vector<int> { 500 });
        EXPECT_TRUE (e.restartPending.load());

        const auto lines = readDebugLog (env.folders);
        for (auto* line : { "Audio device in use by its control panel - driver type not changed",
                            "Audio device in use by its control panel - buffer size not changed",
                            "Audio device in use by its control panel - sample rate not changed",
                            "Audio device in use by its control panel - restart put off" })
            EXPECT_EQ (countOf (lines, line), 1) << line;
        EXPECT_EQ (indexOf (lines, "Switching to driver type: Windows Audio"), -1);
        EXPECT_EQ (indexOf (lines, "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ==="), -1);
    }

    // Given back: the put-off restart runs when its delayed call comes.
    e.onDeviceChangeTimer();
    EXPECT_FALSE (e.restartPending.load());
    EXPECT_EQ (countOf (readDebugLog (env.folders), "=== REINITIALIZING AUDIO FOR DEVICE CHANGE ==="), 1);
}

TEST_F (LeasedEngine, ARecoveryAttemptWaitsWithoutUsingUpARetry)
{
    // Every open fails, so initialise ends with no device and the engine is left needing recovery.
    machine->failNextOpens (platform::sim::SimulatedMachine::always);
    auto& e = start();
    ASSERT_EQ (e.deviceManager.getCurrentAudioDevice(), nullptr);
    const auto retries = e.recoveryRetryCount.load();
    // Calls scheduled during the failed start are cleared, so the check below sees only the one
    // that was put off.
    delayedCalls.clear();

    {
        auto lease = e.leaseDevice();
        e.onRecoveryTimer();
        // A recovery attempt made while leased is rescheduled 2000 ms later and leaves the retry
        // count unchanged.
        EXPECT_EQ (delayedCalls, std::vector<int> { 2000 });
        EXPECT_EQ (e.recoveryRetryCount.load(), retries);
        EXPECT_GE (indexOf (readDebugLog (env.folders), "Audio device in use by its control panel - recovery attempt put off"), 0);
    }

    e.onRecoveryTimer();
    // The attempt number logged equals the count read before leasing, which shows the put-off
    // attempt did not use one up.
    EXPECT_GE (indexOf (readDebugLog (env.folders), "=== AUDIO RECOVERY ATTEMPT #" + std::to_string (retries) + " ==="), 0);
}
