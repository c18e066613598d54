/*
 * Drives the start-up and quit routing of playback against a simulated machine.
 * routePlaybackToCable saves the current default to an XML record and makes the cable endpoint the
 * default for every role; restoreOriginalPlaybackDevice switches back and deletes that record.
 * Each test arranges endpoints or failures on the fixture's machine, calls one of these functions,
 * then checks the three roles, the record file and the logged lines. The record is the state
 * shared between start and quit: a quit only acts when a start, or an earlier failed quit, left
 * one behind.
 */
#include "app/PlaybackRouting.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

using app_testing::speakers;
using platform::DeviceRole;

namespace
{
    // Combines the shared routing fixture, whose machine, originalDeviceFile and routingLines the
    // tests use, with gtest's Test so TEST_F can build it.
    struct PlaybackRouting : app_testing::RoutingFixtureBase, ::testing::Test
    {
    };

    // Builds the header the start routing logs, then one indexed line per active device in
    // enumeration order; for { cable, speakers } that is "Found 2 active playback devices:", "
    // [0] cable", "  [1] speakers".
    juce::StringArray listingFor (const juce::StringArray& names)
    {
        juce::StringArray lines { "=== TORVELIN Audio Routing Setup ===", "=== Available Playback Devices ===",
                                  "Found " + juce::String (names.size()) + " active playback devices:" };
        for (int i = 0; i < names.size(); ++i)
            lines.add ("  [" + juce::String (i) + "] " + names[i]);
        return lines;
    }
} // namespace

TEST_F (PlaybackRouting, StartRemembersTheDefaultAndMakesTheCableTheDefaultForEveryRole)
{
    const auto speakersId = machine->endpointId (speakers);
    const auto cableName = machine->endpointName (machine->cableId());

    routePlaybackToCable();

    EXPECT_TRUE (cableIsDefaultForEveryRole());

    const auto xml = juce::parseXML (originalDeviceFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("OriginalAudioDevice"));
    EXPECT_EQ (xml->getStringAttribute ("deviceId"), speakersId);
    EXPECT_EQ (xml->getStringAttribute ("deviceName"), speakers);
    // savedTime must be the third attribute, after deviceId and deviceName, and the file must be
    // written with CRLF line endings.
    EXPECT_EQ (xml->getAttributeName (2), "savedTime");
    EXPECT_TRUE (originalDeviceFile().loadFileAsString().contains ("\r\n"));
    // The saved time is read as ISO 8601 and must lie within one minute of now.
    EXPECT_NEAR ((double) juce::Time::fromISO8601 (xml->getStringAttribute ("savedTime")).toMilliseconds(),
                 (double) juce::Time::getCurrentTime().toMilliseconds(),
                 60000.0);

    auto expected = listingFor ({ cableName, speakers });
    expected.addArray ({ "Current default device: " + speakers + " (ID: " + speakersId + ")",
                         "Saving original device: " + speakers,
                         "Saved original audio device: " + speakers + " (" + speakersId + ")",
                         "Searching for Hi-Fi Cable Input device...",
                         "Found device: " + cableName + " (ID: " + machine->cableId() + ")",
                         "Found Hi-Fi Cable Input, attempting to set as default...",
                         "Successfully set default audio device",
                         "SUCCESS: Hi-Fi Cable Input is now the Windows default playback device" });
    EXPECT_EQ (routingLines(), expected);
}

TEST_F (PlaybackRouting, ADefaultNamedLikeTheCableInAnyCaseChangesNothing)
{
    // The name only contains the cable's name in another letter case; the routing still treats it
    // as the cable, so it saves no record and switches nothing.
    const auto id = machine->addEndpoint ("Line (my hi-fi CABLE thing)");
    ASSERT_TRUE (platform::succeeded (machine->setDefaultPlaybackEndpoint (id, DeviceRole::multimedia)));

    routePlaybackToCable();

    EXPECT_FALSE (originalDeviceFile().exists());
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::multimedia), id);
    EXPECT_EQ (routingLines().strings.getLast(), "Hi-Fi Cable is already the default - no change needed");
}

TEST_F (PlaybackRouting, AnExistingRecordIsNeverRewritten)
{
    originalDeviceFile().getParentDirectory().createDirectory();
    // A record present before the run, even one with savedTime "x", must survive byte for byte
    // while the switch still happens.
    originalDeviceFile().replaceWithText (R"(<?xml version="1.0"?><OriginalAudioDevice deviceId="{old}" deviceName="Old Headphones" savedTime="x"/>)");
    const auto before = originalDeviceFile().loadFileAsString();

    routePlaybackToCable();

    EXPECT_EQ (originalDeviceFile().loadFileAsString(), before);
    EXPECT_TRUE (cableIsDefaultForEveryRole());
    EXPECT_FALSE (routingLines().joinIntoString ("\n").contains ("Saving original device"));
}

TEST_F (PlaybackRouting, FailuresAreLoggedAndStartUpGoesOn)
{
    struct Case
    {
        const char* name;
        std::function<void (platform::sim::SimulatedMachine&)> arrange;
        juce::StringArray lastLines;
        bool remembered;
    };
    // Every case expects a record: saving the current default comes before the cable search in the
    // log order checked earlier, so a later failure still leaves it saved.
    const Case cases[] = {
        { "no cable", [] (auto& m) { m.removeCable(); },
          { "Searching for Hi-Fi Cable Input device...", "ERROR: Hi-Fi Cable Input not found! Is VB-Audio Hi-Fi Cable installed?" }, true },
        { "policy object", [] (auto& m) { m.failPolicyCreation (1); },
          { "Failed to create PolicyConfig: HRESULT=80040154", "ERROR: Failed to set Hi-Fi Cable as default" }, true },
        { "multimedia role", [] (auto& m) { m.failSetDefault (DeviceRole::multimedia, 1, (platform::HResult) 0x80070005u); },
          { "Failed to set default audio device: HRESULT=80070005", "ERROR: Failed to set Hi-Fi Cable as default" }, true },
        { "enumeration", [] (auto& m) { m.failEnumeration (platform::sim::SimulatedMachine::always); },
          { "Searching for Hi-Fi Cable Input device...", "ERROR: Hi-Fi Cable Input not found! Is VB-Audio Hi-Fi Cable installed?" }, true },
    };

    for (auto& c : cases)
    {
        // Each case builds its own fixture and arranges its failure on that fixture's machine.
        app_testing::RoutingFixtureBase f;
        const auto speakersId = f.machine->endpointId (speakers);
        c.arrange (*f.machine);

        routePlaybackToCable();

        const auto lines = f.routingLines();
        ASSERT_GE (lines.size(), c.lastLines.size()) << c.name;
        for (int i = 0; i < c.lastLines.size(); ++i)
            EXPECT_EQ (lines[lines.size() - c.lastLines.size() + i], c.lastLines[i]) << c.name;

        // Nothing was switched: the roles stay where they were.
        for (auto role : { DeviceRole::multimedia, DeviceRole::communications, DeviceRole::console })
            EXPECT_EQ (f.machine->defaultEndpointId (role), speakersId) << c.name;
        EXPECT_EQ (hasSavedOriginalAudioDevice(), c.remembered) << c.name;
    }
}

TEST_F (PlaybackRouting, TheFirstMatchingEndpointWinsAndUnreadableNamesAreSkipped)
{
    const auto cable = machine->cableId();
    machine->addEndpoint ("Hi-Fi Cable Input (second)");
    // The search ignores letter case and the first match in enumeration order wins, so the
    // original cable beats the later endpoint of a similar name.
    EXPECT_EQ (findAudioDeviceIdByName ("hi-fi cable input"), cable);

    // With the cable's name unreadable it is skipped: the second endpoint is found, and the empty
    // name matches speakers, the first readable endpoint.
    machine->setNameReadable (cable, false);
    EXPECT_EQ (findAudioDeviceIdByName ("Hi-Fi Cable Input"), machine->endpointId ("Hi-Fi Cable Input (second)"));
    EXPECT_EQ (findAudioDeviceIdByName (""), machine->endpointId (speakers));
    EXPECT_EQ (findAudioDeviceIdByName ("Nothing like it"), juce::String());
    // An empty device id is refused.
    EXPECT_FALSE (setDefaultAudioDevice ({}));
}

TEST_F (PlaybackRouting, QuitRestoresTheRememberedDeviceAndForgetsIt)
{
    const auto speakersId = machine->endpointId (speakers);
    routePlaybackToCable();
    const auto linesAtStart = routingLines().size();

    restoreOriginalPlaybackDevice();

    for (auto role : { DeviceRole::multimedia, DeviceRole::communications, DeviceRole::console })
        EXPECT_EQ (machine->defaultEndpointId (role), speakersId);
    EXPECT_FALSE (originalDeviceFile().exists());

    auto lines = routingLines();
    // Drops the start-up lines so only what the quit logged remains.
    lines.removeRange (0, linesAtStart);
    EXPECT_EQ (lines, juce::StringArray ("Restoring original audio device: " + speakers, "Successfully set default audio device",
                                         "Successfully restored original audio device", "Cleared saved original audio device"));

    // Nothing remembered: a second quit does and logs nothing.
    restoreOriginalPlaybackDevice();
    // The count is unchanged from after the first quit: the start lines plus the four restore
    // lines.
    EXPECT_EQ (routingLines().size(), linesAtStart + 4);
}

TEST_F (PlaybackRouting, AVanishedDeviceNeverLeavesTheCableAsDefaultWhileAPhysicalOutputExists)
{
    const auto usb = machine->addEndpoint ("Headphones (USB Audio)");
    ASSERT_TRUE (platform::succeeded (machine->setDefaultPlaybackEndpoint (usb, DeviceRole::multimedia)));
    routePlaybackToCable();
    ASSERT_TRUE (cableIsDefaultForEveryRole());

    // Deactivating the remembered USB device makes the restore fail; the fallback then picks the
    // remaining physical output over the cable.
    machine->setEndpointActive (usb, false);
    restoreOriginalPlaybackDevice();

    // The record stays for a later quit; meanwhile the speakers take over from the cable.
    EXPECT_TRUE (hasSavedOriginalAudioDevice());
    for (auto role : { DeviceRole::multimedia, DeviceRole::communications, DeviceRole::console })
        EXPECT_EQ (machine->defaultEndpointId (role), machine->endpointId (speakers));
    EXPECT_TRUE (routingLines().contains ("Failed to restore original audio device"));
    EXPECT_TRUE (routingLines().contains ("Original audio device is no longer available - falling back to: " + speakers));

    // Plugged back in: the next quit restores it and forgets it.
    machine->setEndpointActive (usb, true);
    // Once active again, the remembered device is restored for the multimedia role and the record
    // is deleted.
    restoreOriginalPlaybackDevice();
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::multimedia), usb);
    EXPECT_FALSE (originalDeviceFile().exists());
}

TEST_F (PlaybackRouting, WithOnlyTheCableLeftTheRestoreChangesNothing)
{
    routePlaybackToCable();
    // With speakers inactive only the cable is left, so there is no fallback and the record stays
    // for a later quit.
    machine->setEndpointActive (machine->endpointId (speakers), false);

    restoreOriginalPlaybackDevice();

    EXPECT_TRUE (cableIsDefaultForEveryRole());
    EXPECT_TRUE (hasSavedOriginalAudioDevice());
    EXPECT_EQ (routingLines().strings.getLast(), "Failed to restore original audio device");
}

TEST_F (PlaybackRouting, AnUnreadableRecordCountsAsNothingRemembered)
{
    originalDeviceFile().getParentDirectory().createDirectory();
    // Text that is not XML, and XML without a deviceId, both read as no record.
    for (auto text : { "not xml at all", "<Other deviceName=\"x\"/>" })
    {
        originalDeviceFile().replaceWithText (text);
        EXPECT_FALSE (hasSavedOriginalAudioDevice()) << text;
    }

    // A root of another name is still read: only the attributes count.
    originalDeviceFile().replaceWithText ("<Other deviceId=\"{x}\" deviceName=\"X\"/>");
    EXPECT_EQ (loadOriginalAudioDevice().deviceName, "X");
}
