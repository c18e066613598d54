/*
 * Runs startLoopbackPrimer against a simulated machine, which each case prepares first: the cable
 * missing, a step of device setup failing, initialization failing some number of times, or several
 * endpoints whose names match. Each case checks the return value, the running flag, the pauses
 * recorded by ManualEngineClock, which endpoint carries the render stream, and the exact debug-log
 * lines after the start line. The case then stops the primer twice and checks which stop lines
 * were logged. A separate test starts and stops the primer three times in a row on the same
 * machine.
 */
#include "engine/LoopbackPrimer.h"

#include "engine/AudioEngineTestSupport.h"
#include "engine/ManualEngineClock.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

using engine_test::indexOf;
using engine_test::readDebugLog;

namespace
{
    using Machine = platform::sim::SimulatedMachine;

    // AUDCLNT_E_DEVICE_IN_USE as the log writes it (signed decimal).
    const std::string inUse = "-2004287478";

    // The sleeps field holds the expected pauses in milliseconds, one for each failed attempt that
    // is followed by a retry. streamOn names the endpoint that should carry the stream: "cable"
    // stands for the machine's own cable, and an empty name means no stream is expected.
    struct PrimerCase
    {
        const char* name;
        std::function<void (Machine&)> prepare;
        bool started;
        std::vector<std::string> lines; // expected after the first line, in order
        std::vector<int> sleeps;
        juce::String streamOn;          // endpoint expected to carry the stream while started
    };

    // With this, gtest shows the case name in failure messages instead of the raw bytes of the
    // struct.
    void PrintTo (const PrimerCase& c, std::ostream* os) { *os << c.name; }

    std::vector<PrimerCase> primerCases()
    {
        const std::string retry = " - retrying in 2 seconds...";
        // Four initialization failures use up every retry: three attempt lines, each with a 2000
        // ms pause, then the final failure line. With two failures, the third try succeeds after
        // two pauses.
        return {
            { "cable present", [] (Machine&) {}, true, { "  Found Hi-Fi Cable Input device", "  Loopback primer started - continuous silent audio playing" }, {}, "cable" },
            { "no cable", [] (Machine& m) { m.removeCable(); }, false, { "  Hi-Fi Cable Input not found" }, {}, {} },
            { "enumerator fails", [] (Machine& m) { m.failEnumeratorCreation (1); }, false, { "  Failed to create device enumerator" }, {}, {} },
            { "enumeration fails", [] (Machine& m) { m.failEnumeration (1); }, false, { "  Failed to enumerate render devices" }, {}, {} },
            { "activation fails", [] (Machine& m) { m.failActivation (1); }, false, { "  Found Hi-Fi Cable Input device", "  Failed to activate audio client" }, {}, {} },
            { "initialize fails four times",
              [] (Machine& m) { m.failRenderInitialize (4); },
              false,
              { "  Found Hi-Fi Cable Input device",
                "  Audio client init failed (attempt 1/3), error: " + inUse + retry,
                "  Audio client init failed (attempt 2/3), error: " + inUse + retry,
                "  Audio client init failed (attempt 3/3), error: " + inUse + retry,
                "  Failed to initialize audio client after retries: " + inUse },
              { 2000, 2000, 2000 },
              {} },
            { "initialize fails twice",
              [] (Machine& m) { m.failRenderInitialize (2); },
              true,
              { "  Found Hi-Fi Cable Input device",
                "  Audio client init failed (attempt 1/3), error: " + inUse + retry,
                "  Audio client init failed (attempt 2/3), error: " + inUse + retry,
                "  Loopback primer started - continuous silent audio playing" },
              { 2000, 2000 },
              "cable" },
            { "first of two matches, letter case ignored",
              [] (Machine& m)
              {
                  // Once the default cable is removed, two endpoints match when letter case is
                  // ignored, and the one added first is expected to carry the stream.
                  m.removeCable();
                  m.addEndpoint ("hi-fi cable input (first)");
                  m.addEndpoint ("Hi-Fi Cable Input (second)");
              },
              true,
              { "  Found Hi-Fi Cable Input device", "  Loopback primer started - continuous silent audio playing" },
              {},
              "hi-fi cable input (first)" },
        };
    }

    class LoopbackPrimerCases : public ::testing::TestWithParam<PrimerCase>
    {
    };
} // namespace

TEST_P (LoopbackPrimerCases, StartsOrFailsWithItsLogLineAndStopsCleanly)
{
    const auto& c = GetParam();
    engine_test::EngineTestEnvironment env;
    platform::sim::ScopedSimulatedMachine machine;
    testing_support::ManualEngineClock clock;
    // The machine is prepared only after the clock exists, so every pause the primer takes goes
    // through the clock's hook and is recorded instead of slept.
    c.prepare (*machine);

    EXPECT_EQ (startLoopbackPrimer(), c.started);
    EXPECT_EQ (isLoopbackPrimerRunning(), c.started);
    EXPECT_EQ (clock.sleeps, c.sleeps);

    const auto streamId = c.streamOn == "cable" ? machine->cableId() : machine->endpointId (c.streamOn);
    for (auto& id : machine->activeEndpointNames())
    {
        const auto endpoint = machine->endpointId (id);
        // Every active endpoint is checked, so a stream on the wrong endpoint fails the test as
        // well as a missing one.
        EXPECT_EQ (machine->renderStreamRunningOn (endpoint), c.started && endpoint == streamId) << id;
    }

    const auto before = readDebugLog (env.folders);
    const int first = indexOf (before, "Starting loopback primer (continuous silent audio)...");
    ASSERT_GE (first, 0);
    // The lines after the start line must match in full and in order, so an extra or missing line
    // fails the test.
    EXPECT_EQ (std::vector<std::string> (before.begin() + first + 1, before.end()), c.lines);

    stopLoopbackPrimer();
    stopLoopbackPrimer(); // a second stop does nothing
    EXPECT_FALSE (isLoopbackPrimerRunning());
    // Cases that never started have no endpoint expected to carry the stream, so there is no
    // stream to check.
    if (streamId.isNotEmpty())
    {
        EXPECT_FALSE (machine->renderStreamRunningOn (streamId));
    }

    const auto after = readDebugLog (env.folders);
    // The lines a stop adds are taken as everything past the length of the log before stopping.
    const std::vector<std::string> stopLines (after.begin() + (long) before.size(), after.end());
    if (c.started)
        EXPECT_EQ (stopLines, (std::vector<std::string> { "Stopping loopback primer...", "  Loopback primer stopped" }));
    else
        EXPECT_TRUE (stopLines.empty()) << "a stop after a failed start logs nothing";
}

INSTANTIATE_TEST_SUITE_P (Primer, LoopbackPrimerCases, ::testing::ValuesIn (primerCases()), [] (const auto& info)
                          {
                              // gtest accepts only letters, digits and underscores in parameter
                              // names, so spaces and commas in the case names become underscores.
                              auto name = juce::String (info.param.name).replaceCharacter (' ', '_').replaceCharacter (',', '_');
                              return name.toStdString();
                          });

TEST (LoopbackPrimer, KeepsTheCableFedWhileItRunsAndCanStartAgainAfterAStop)
{
    engine_test::EngineTestEnvironment env;
    platform::sim::ScopedSimulatedMachine machine;

    // Repeating the cycle shows that a stop releases the stream on the cable, so the next start
    // can open it again.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (startLoopbackPrimer());
        EXPECT_TRUE (machine->renderStreamRunningOn (machine->cableId()));
        stopLoopbackPrimer();
        EXPECT_FALSE (machine->renderStreamRunningOn (machine->cableId()));
    }
}
