/*
 * Checks how DeviceChangeListener classes output endpoints on a simulated machine and what it
 * writes to the debug log as endpoints appear, go inactive or fail to enumerate. Each test gets a
 * fresh environment and machine, builds a listener with a null argument, calls its timerCallback
 * by hand instead of waiting on the timer, and compares the log lines read back from the data
 * folder.
 */
#include "engine/DeviceChangeListener.h"

#include "engine/AudioEngineTestSupport.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

using engine_test::countOf;
using engine_test::indexOf;
using engine_test::readDebugLog;

namespace
{
    // The expected results assume the simulated machine already has this endpoint, since no test
    // here adds it.
    const juce::String speakers = "Speakers (Realtek(R) Audio)";

    struct ListenerFixture : ::testing::Test
    {
        engine_test::EngineTestEnvironment env;
        platform::sim::ScopedSimulatedMachine machine;

        // Returns only the log lines written since the previous call and moves mark to the end.
        // Clamping mark to the current size keeps the slice valid even if the log has become
        // shorter.
        std::vector<std::string> linesSince (size_t& mark)
        {
            auto lines = readDebugLog (env.folders);
            std::vector<std::string> fresh (lines.begin() + (long) std::min (mark, lines.size()), lines.end());
            mark = lines.size();
            return fresh;
        }
    };
} // namespace

// The NVIDIA, "Virtual" and VB-Audio endpoints are expected to be left out, and the headphones
// name is upper case, so the headphone match must ignore letter case.
TEST_F (ListenerFixture, FiltersVirtualEndpointsAndFindsHeadphonesInAnyLetterCase)
{
    machine->addEndpoint ("NVIDIA High Definition Audio");
    machine->addEndpoint ("Virtual Audio Device");
    machine->addEndpoint ("VB-Audio Point");
    machine->addEndpoint ("HEADPHONES (usb)");

    EXPECT_EQ (DeviceChangeListener::getPhysicalOutputDeviceNames(), juce::StringArray (speakers, "HEADPHONES (usb)"));

    // Failing a single enumeration makes the next query return an empty list rather than an error.
    machine->failEnumeration (1);
    EXPECT_TRUE (DeviceChangeListener::getPhysicalOutputDeviceNames().isEmpty());

    DeviceChangeListener listener (nullptr);
    const auto lines = readDebugLog (env.folders);
    // Construction logs the initial devices right after the start line, in enumeration order,
    // followed by the headphone state.
    const int start = indexOf (lines, "DeviceChangeListener: Starting device monitoring (headphone detection)");
    ASSERT_GE (start, 0);
    EXPECT_EQ (lines[(size_t) start + 1], "DeviceChangeListener: Initial devices:");
    EXPECT_EQ (lines[(size_t) start + 2], "  - " + speakers.toStdString());
    EXPECT_EQ (lines[(size_t) start + 3], "  - HEADPHONES (usb)");
    EXPECT_EQ (lines[(size_t) start + 4], "DeviceChangeListener: Headphones connected: YES");
    EXPECT_TRUE (listener.isTimerRunning());
    // The listener polls every 500 ms.
    EXPECT_EQ (listener.getTimerInterval(), 500);
}

TEST_F (ListenerFixture, LogsHeadphoneChangesAndOtherListChangesDifferently)
{
    DeviceChangeListener listener (nullptr);
    size_t mark = 0;
    // Consumes the start-up lines so that each step compares only its own output.
    linesSince (mark);

    struct Step
    {
        std::function<void()> change;
        std::vector<std::string> expected;
    };

    juce::String headphonesId, monitorId;
    // Each step makes one change followed by one poll. Adding headphones logs only the headphone
    // message, not a list change. The NVIDIA monitor is filtered, so it logs nothing. An ordinary
    // endpoint being added or deactivated logs a list change with a +/- line. The final no-op step
    // shows that a quiet poll writes nothing.
    const std::vector<Step> steps {
        { [&] { headphonesId = machine->addEndpoint ("Casque / HEADPHONE (USB)"); },
          { "DeviceChangeListener: *** HEADPHONES CONNECTED! ***", "  Headphone device: Casque / HEADPHONE (USB)" } },
        { [&] { monitorId = machine->addEndpoint ("DELL U2720Q (NVIDIA High Definition Audio)"); }, {} },
        { [&] { machine->addEndpoint ("Speakers (USB Dock)"); },
          { "DeviceChangeListener: Device list changed", "  + Added: Speakers (USB Dock)" } },
        { [&] { machine->setEndpointActive (machine->endpointId (speakers), false); },
          { "DeviceChangeListener: Device list changed", "  - Removed: " + speakers.toStdString() } },
        { [&] { machine->setEndpointActive (headphonesId, false); },
          { "DeviceChangeListener: *** HEADPHONES DISCONNECTED! ***" } },
        { [] {}, {} },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].change();
        listener.timerCallback();
        EXPECT_EQ (linesSince (mark), steps[i].expected) << "step " << i;
    }

    // A failed enumeration reads as no endpoints, so present headphones count as pulled.
    machine->setEndpointActive (headphonesId, true);
    // This poll brings the headphones back; its lines are discarded so that only the failed poll
    // is compared.
    listener.timerCallback();
    linesSince (mark);
    machine->failEnumeration (1);
    listener.timerCallback();
    EXPECT_EQ (linesSince (mark), std::vector<std::string> { "DeviceChangeListener: *** HEADPHONES DISCONNECTED! ***" });
}

// Sixty polls with no change give status lines at polls 20, 40 and 60 only. "Devices: 1" counts
// the single starting endpoint.
TEST_F (ListenerFixture, StatusLineEveryTwentiethPoll)
{
    DeviceChangeListener listener (nullptr);
    for (int i = 0; i < 60; ++i)
        listener.timerCallback();

    const auto lines = readDebugLog (env.folders);
    int statusLines = 0;
    for (auto& l : lines)
        statusLines += juce::String (l).startsWith ("DeviceChangeListener: Poll #") ? 1 : 0;

    EXPECT_EQ (statusLines, 3);
    EXPECT_GE (indexOf (lines, "DeviceChangeListener: Poll #20 - Headphones: NO - Devices: 1"), 0);
    EXPECT_GE (indexOf (lines, "DeviceChangeListener: Poll #60 - Headphones: NO - Devices: 1"), 0);
    EXPECT_EQ (countOf (lines, "DeviceChangeListener: Device list changed"), 0);
}
