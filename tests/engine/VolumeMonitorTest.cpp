/*
 * Tests VolumeMonitor on a simulated machine whose cable endpoint is the default playback device
 * for every role: the monitor watches that device and copies its level and mute onto a target
 * endpoint picked by name. The fixture sets that routing and clears the static logged level before
 * each test. setCable changes the cable and flushes notifications, so the monitor's callback has
 * run before any check. monitorLines captures stdout around an action and flushes inside the
 * capture, so lines printed from callbacks are counted too. The tests cover mirroring and log
 * thinning, a change racing start, target matching, failed starts and notifications after stop or
 * deletion.
 */
#include "engine/VolumeMonitor.h"

#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    const juce::String speakers = "Speakers (Realtek(R) Audio)";

    /** The machine after start-up routing: the cable is the default for every role. */
    struct MonitorFixture : ::testing::Test
    {
        MonitorFixture()
        {
            for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
            // The last logged level is reset through a static call, not per monitor, so each
            // test's first level change is logged whatever earlier tests printed.
            VolumeMonitor::resetLoggedVolumeForTesting();
        }

        juce::String speakersId() const { return machine->endpointId (speakers); }

        /** Changes the cable as the volume keys would and waits for the notification. */
        void setCable (float level, bool mute)
        {
            machine->setVolume (machine->cableId(), level);
            machine->setMute (machine->cableId(), mute);
            // Flushing delivers the queued change notifications now, so the monitor has already
            // applied the change when the caller checks it.
            machine->flushNotifications();
        }

        /** Runs the action and returns the "[VolumeMonitor] " lines it printed. */
        template <typename Fn>
        juce::StringArray monitorLines (Fn&& action)
        {
            ::testing::internal::CaptureStdout();
            action();
            // The flush must happen while stdout is still captured, or lines printed by the
            // notification callback would escape the capture.
            machine->flushNotifications();
            juce::StringArray lines;
            lines.addLines (::testing::internal::GetCapturedStdout());
            juce::StringArray result;
            // Only lines with the monitor's prefix are kept, so other output printed during the
            // action does not disturb the comparisons.
            for (auto& l : lines)
                if (l.startsWith ("[VolumeMonitor] "))
                    result.add (l);
            return result;
        }

        platform::sim::ScopedSimulatedMachine machine;
    };
} // namespace

TEST_F (MonitorFixture, MirrorsTheDefaultDevicesVolumeAndMuteOntoTheTarget)
{
    VolumeMonitor monitor;
    // The target starts below the cable's full level, so the first synchronisation shows up as a
    // change, logged as 100%.
    machine->setVolume (speakersId(), 0.8f);

    const auto startLines = monitorLines ([&] { EXPECT_TRUE (monitor.start (speakers, speakers)); });
    EXPECT_EQ (startLines, juce::StringArray ("[VolumeMonitor] VolumeMonitor: Monitoring DEFAULT playback device (what volume keys control)",
                                              "[VolumeMonitor] VolumeMonitor: Started - mirroring '" + speakers + "' to '" + speakers + "'",
                                              "[VolumeMonitor] VolumeMonitor: Volume -> 100%"));
    EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), 1.0f) << "the first synchronisation copies the cable's level";

    struct Step
    {
        float level;
        bool mute;
        float targetLevel;
        bool targetMuted;
        std::vector<const char*> lines;
    };
    // Traced log thinning: 0.5 is logged; 0.45 and 0.42 differ from the last logged 0.5 by 0.05
    // and 0.08, so they are applied but not logged; 0.25 differs by 0.25 and is logged. While
    // muted, moving the cable to 0.75 logs the mute again and leaves the target at 0.25; unmuting
    // then logs 75%.
    const Step steps[] = {
        { 0.5f, false, 0.5f, false, { "VolumeMonitor: Volume -> 50%" } },
        { 0.45f, false, 0.45f, false, {} }, // under 0.1 from the last logged level: applied, not logged
        { 0.42f, false, 0.42f, false, {} },
        { 0.25f, false, 0.25f, false, { "VolumeMonitor: Volume -> 25%" } },
        { 0.25f, true, 0.25f, true, { "VolumeMonitor: Muted target device" } },
        { 0.75f, true, 0.25f, true, { "VolumeMonitor: Muted target device" } }, // muted: the target's level stays
        { 0.75f, false, 0.75f, false, { "VolumeMonitor: Volume -> 75%" } },
    };

    for (const auto& s : steps)
    {
        const auto lines = monitorLines ([&] { setCable (s.level, s.mute); });
        juce::StringArray expected;
        for (auto* l : s.lines)
            expected.add ("[VolumeMonitor] " + juce::String (l));

        EXPECT_EQ (lines, expected) << s.level << (s.mute ? " muted" : "");
        // The monitor reports the cable's level even while muted, while the target keeps its last
        // unmuted level.
        EXPECT_FLOAT_EQ (monitor.getVolume(), s.level);
        EXPECT_EQ (monitor.isMuted(), s.mute);
        EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), s.targetLevel);
        EXPECT_EQ (machine->isMuted (speakersId()), s.targetMuted);
    }
}

TEST_F (MonitorFixture, AChangeWhileStartReadsTheLevelIsNotOverwrittenByTheOlderReading)
{
    struct Case
    {
        const char* name;
        float levelAfterRead;
        bool muteAfterRead;
    };
    const Case cases[] = { { "turned down", 0.3f, false }, { "muted", 0.8f, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset for each case, so the cases do not depend on what the previous one logged.
        VolumeMonitor::resetLoggedVolumeForTesting();
        setCable (0.8f, false);
        machine->setVolume (speakersId(), 1.0f);
        machine->setMute (speakersId(), false);

        // The user acts just after start has read the level, before it is used.
        machine->afterNextVolumeRead ([&]
                                      {
                                          machine->setVolume (machine->cableId(), c.levelAfterRead);
                                          machine->setMute (machine->cableId(), c.muteAfterRead);
                                          machine->flushNotifications();
                                      });

        // The monitor is made after the hook is armed, so its start performs the volume read that
        // triggers the change.
        VolumeMonitor monitor;
        monitorLines ([&] { EXPECT_TRUE (monitor.start (speakers, speakers)); });

        // The later value must win both in the monitor and on the target, not the reading start
        // took first.
        EXPECT_FLOAT_EQ (monitor.getVolume(), c.levelAfterRead);
        EXPECT_EQ (monitor.isMuted(), c.muteAfterRead);
        EXPECT_EQ (machine->isMuted (speakersId()), c.muteAfterRead);
        // A muted target keeps its level, as the mirroring test shows, so the level is only
        // checked in the unmuted case.
        if (! c.muteAfterRead)
        {
            EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), c.levelAfterRead);
        }
        // Stopped inside a capture so its log line stays out of the test output before the next
        // case starts a fresh monitor.
        monitorLines ([&] { monitor.stop(); });
    }
}

TEST_F (MonitorFixture, KeepsFollowingTheStartupDefaultAndLeavesAMissingTargetAlone)
{
    const auto headphones = machine->addEndpoint ("Headphones (USB Audio)");
    VolumeMonitor monitor;
    // With a default device present, the source name does not choose the watched device, and a
    // target that matches nothing still lets start succeed.
    ASSERT_TRUE (monitor.start ("Headphones", "no such endpoint"));

    setCable (0.3f, false);
    EXPECT_FLOAT_EQ (monitor.getVolume(), 0.3f);
    // With no target found, neither endpoint is touched: both stay at the full level they started
    // with.
    EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), 1.0f);
    EXPECT_FLOAT_EQ (machine->getVolume (headphones), 1.0f);

    // Moving the console default to the speakers after start does not change which endpoint the
    // monitor watches.
    machine->setDefaultPlaybackEndpoint (speakersId(), platform::DeviceRole::console);
    machine->setVolume (speakersId(), 0.1f);
    machine->flushNotifications();
    EXPECT_FLOAT_EQ (monitor.getVolume(), 0.3f) << "the new default is not watched";

    // The cable, the default at start, is still followed for both level and mute.
    setCable (0.6f, true);
    EXPECT_FLOAT_EQ (monitor.getVolume(), 0.6f);
    EXPECT_TRUE (monitor.isMuted());
}

TEST_F (MonitorFixture, TargetNameMatchesWithLetterCaseAndAnEmptyNameMeansTheFirstEndpoint)
{
    {
        VolumeMonitor monitor;
        // Lower-case "speakers" does not match the endpoint name, so the speakers stay at full
        // level.
        ASSERT_TRUE (monitor.start (speakers, "speakers"));
        setCable (0.5f, false);
        EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), 1.0f);
    }
    {
        VolumeMonitor monitor;
        // An empty target name selects the first endpoint listed, here the cable itself.
        ASSERT_TRUE (monitor.start (speakers, {}));
        setCable (0.4f, false);
        EXPECT_FLOAT_EQ (machine->getVolume (machine->cableId()), 0.4f); // the cable is listed first
    }
}

TEST_F (MonitorFixture, FailedStartsLogOneLineKeepFullLevelAndAllowAFallbackStart)
{
    using Machine = platform::sim::SimulatedMachine;
    struct Case
    {
        const char* line;
        std::function<void (Machine&)> prepare;
    };
    // Each case makes one step of start fail once, so the later fallback start on the same machine
    // succeeds.
    const Case cases[] = {
        { "VolumeMonitor: Failed to create device enumerator", [] (Machine& m) { m.failEnumeratorCreation (1); } },
        { "VolumeMonitor: Failed to get volume interface", [] (Machine& m) { m.failActivation (1); } },
        { "VolumeMonitor: Failed to register callback", [] (Machine& m) { m.failNotifyRegistration (1); } },
    };

    for (const auto& c : cases)
    {
        VolumeMonitor monitor;
        c.prepare (*machine);
        const auto lines = monitorLines ([&] { EXPECT_FALSE (monitor.start (speakers, speakers)); });
        EXPECT_TRUE (lines.contains ("[VolumeMonitor] " + juce::String (c.line))) << c.line;
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("Started")) << c.line;

        setCable (0.5f, true);
        // After a failed start the monitor keeps its initial full, unmuted state and ignores cable
        // changes.
        EXPECT_FLOAT_EQ (monitor.getVolume(), 1.0f) << c.line;
        EXPECT_FALSE (monitor.isMuted()) << c.line;
        monitor.stop(); // a stop of a monitor that never started does nothing

        // The engine's fallback start reuses the same object.
        ASSERT_TRUE (monitor.start ("Speakers", "Speakers")) << c.line;
        setCable (0.7f, false);
        EXPECT_FLOAT_EQ (monitor.getVolume(), 0.7f) << c.line;
        EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), 0.7f) << c.line;
        // The cable goes back to full level, so the next case starts from the same state.
        setCable (1.0f, false);
    }
}

TEST_F (MonitorFixture, SourceIsLookedUpByNameOnlyWithoutADefault)
{
    // Removing every endpoint leaves no default device, so start falls back to looking the source
    // up by name.
    for (auto& name : machine->activeEndpointNames())
        machine->removeEndpoint (machine->endpointId (name));

    VolumeMonitor monitor;
    const auto lines = monitorLines ([&] { EXPECT_FALSE (monitor.start ("Speakers", "Speakers")); });
    EXPECT_EQ (lines, juce::StringArray ("[VolumeMonitor] VolumeMonitor: Source device not found: Speakers"));
}

TEST_F (MonitorFixture, NoNotificationReachesAStoppedOrDeletedMonitor)
{
    {
        VolumeMonitor monitor;
        ASSERT_TRUE (monitor.start (speakers, speakers));
        setCable (0.5f, false);

        const auto lines = monitorLines ([&] { monitor.stop(); });
        EXPECT_EQ (lines, juce::StringArray ("[VolumeMonitor] VolumeMonitor: Stopped"));
        // A second stop prints nothing.
        EXPECT_TRUE (monitorLines ([&] { monitor.stop(); }).isEmpty());

        // Changes after stop reach neither the monitor nor the target: both keep 0.5 and unmuted.
        setCable (0.2f, true);
        EXPECT_FLOAT_EQ (monitor.getVolume(), 0.5f);
        EXPECT_FALSE (monitor.isMuted());
        EXPECT_FLOAT_EQ (machine->getVolume (speakersId()), 0.5f);
        EXPECT_FALSE (machine->isMuted (speakersId()));
    }

    // Notifications keep arriving while monitors start, stop and go away
    // (run under AddressSanitizer, a late one would show as a use after free).
    std::atomic<bool> done { false };
    // The thread keeps stepping the cable through 0.0 to 0.9, so notifications are in flight at
    // every point of a monitor's life.
    std::thread keys ([&]
                      {
                          for (int i = 0; ! done.load(); ++i)
                          {
                              machine->setVolume (machine->cableId(), (float) (i % 10) / 10.0f);
                              std::this_thread::yield();
                          }
                      });

    // Half the monitors are stopped before deletion and half only deleted, so deletion alone must
    // also stop notifications.
    for (int i = 0; i < 200; ++i)
    {
        auto monitor = std::make_unique<VolumeMonitor>();
        monitor->start (speakers, speakers);
        if (i % 2 == 0)
            monitor->stop();
        monitor.reset();
    }

    // The thread is stopped and joined before the last flush, which then delivers queued
    // notifications after every monitor is gone.
    done = true;
    keys.join();
    machine->flushNotifications();
}
