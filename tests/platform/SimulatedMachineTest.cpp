/*
 * Checks the simulated machine that the platform's audio, registry and COM calls reach through
 * audioSystem(), registry() and the COM functions while a ScopedSimulatedMachine is alive. The
 * tests cover the default machine's endpoints and drivers, plugging endpoints and moving a lost
 * default, failure knobs that fail a step for a given number of calls, case-insensitive registry
 * keys and denied writes, per-thread COM apartments, volume notifications, and render-stream
 * steps. The last tests parse machine descriptions from JSON and refuse text nested too deep or
 * too large, falling back to the default machine. They also check that a refused description file
 * is logged at start.
 */
#include "base/DebugLog.h"
#include "platform/Com.h"
#include "platform/Platform.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using platform::sim::MachineDescription;
using platform::sim::ScopedSimulatedMachine;

namespace
{
    // Collects friendly names in list order, so comparisons also check the order.
    juce::StringArray names (const std::vector<AudioEndpoint>& endpoints)
    {
        juce::StringArray result;
        for (auto& e : endpoints)
            result.add (e.friendlyName);
        return result;
    }

    juce::StringArray activeNames()
    {
        std::vector<AudioEndpoint> list;
        // This helper returns a value, which gtest's ASSERT macros do not allow, so a failure is
        // only recorded.
        EXPECT_EQ (audioSystem().getActivePlaybackEndpoints (list), hr::ok);
        return names (list);
    }
} // namespace

TEST (SimulatedMachine, DefaultMachineHasACableSpeakersAndFlexAsio)
{
    ScopedSimulatedMachine machine;

    // The active endpoints are listed cable first, then speakers, and the speakers are the
    // multimedia default.
    EXPECT_EQ (activeNames(), juce::StringArray ({ sim::cableRenderName, "Speakers (Realtek(R) Audio)" }));

    AudioEndpoint def;
    ASSERT_EQ (audioSystem().getDefaultPlaybackEndpoint (DeviceRole::multimedia, def), hr::ok);
    EXPECT_EQ (def.friendlyName, "Speakers (Realtek(R) Audio)");

    EXPECT_EQ (registry().openKey (RegistryHive::localMachine, keys::flexAsio, RegistryAccess::read), hr::ok);
    juce::StringArray drivers;
    registry().getSubkeyNames (RegistryHive::localMachine, keys::asioDrivers, drivers);
    EXPECT_EQ (drivers, juce::StringArray ({ "FlexASIO" }));
}

TEST (SimulatedMachine, PluggingAndPullingChangesTheListAndMovesALostDefault)
{
    ScopedSimulatedMachine machine;
    const auto speakers = machine->endpointId ("Speakers (Realtek(R) Audio)");
    // The one-argument form adds an active endpoint, giving three active endpoints.
    const auto headphones = machine->addEndpoint ("Headphones (USB Audio)");

    EXPECT_EQ (activeNames().size(), 3);
    ASSERT_EQ (audioSystem().setDefaultPlaybackEndpoint (headphones, DeviceRole::console), hr::ok);
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::console), headphones);
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::multimedia), speakers); // roles are separate

    machine->setEndpointActive (headphones, false);
    EXPECT_FALSE (activeNames().contains ("Headphones (USB Audio)"));
    // Pulling the console default moves it to the first active endpoint, which is the cable.
    // Multimedia stays on the speakers.
    EXPECT_EQ (machine->defaultEndpointId (DeviceRole::console), machine->cableId()); // the first active one

    // An inactive endpoint cannot become the default.
    EXPECT_EQ (audioSystem().setDefaultPlaybackEndpoint (headphones, DeviceRole::console), hr::deviceInvalidated);

    machine->removeCable();
    machine->removeEndpoint (speakers);
    AudioEndpoint none;
    // With no active endpoints there is no default, and the call returns notFound.
    EXPECT_EQ (audioSystem().getDefaultPlaybackEndpoint (DeviceRole::console, none), hr::notFound);
    EXPECT_TRUE (activeNames().isEmpty());
}

TEST (SimulatedMachine, FailureKnobsFailTheirStepForTheGivenCount)
{
    ScopedSimulatedMachine machine;
    auto& audio = audioSystem();
    std::vector<AudioEndpoint> list;
    std::unique_ptr<EndpointVolume> volume;
    const auto speakers = machine->endpointId ("Speakers (Realtek(R) Audio)");

    // Each knob takes a count: that many calls fail and later calls succeed. The always value
    // keeps failing until the knob is set back to 0.
    machine->failEnumeratorCreation (1);
    EXPECT_EQ (audio.createEnumerator(), hr::classNotRegistered);
    EXPECT_EQ (audio.createEnumerator(), hr::ok);

    machine->failEnumeration (2, hr::accessDenied);
    EXPECT_EQ (audio.getActivePlaybackEndpoints (list), hr::accessDenied);
    EXPECT_EQ (audio.getActivePlaybackEndpoints (list), hr::accessDenied);
    EXPECT_EQ (audio.getActivePlaybackEndpoints (list), hr::ok);

    machine->failActivation (sim::SimulatedMachine::always);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (audio.activateEndpointVolume (speakers, volume), hr::deviceInvalidated);
    machine->failActivation (0);
    EXPECT_EQ (audio.activateEndpointVolume (speakers, volume), hr::ok);

    machine->failPolicyCreation (1);
    // A policy-creation failure surfaces from setDefaultPlaybackEndpoint.
    EXPECT_EQ (audio.setDefaultPlaybackEndpoint (speakers, DeviceRole::multimedia), hr::classNotRegistered);
    machine->failSetDefault (DeviceRole::multimedia, 1, hr::accessDenied);
    // The set-default failure applies to one role only, so console succeeds while multimedia fails
    // once.
    EXPECT_EQ (audio.setDefaultPlaybackEndpoint (speakers, DeviceRole::console), hr::ok);
    EXPECT_EQ (audio.setDefaultPlaybackEndpoint (speakers, DeviceRole::multimedia), hr::accessDenied);
    // The hex form has eight upper-case digits and no prefix.
    EXPECT_EQ (toHexString (hr::accessDenied), "80070005");

    // An unreadable name keeps its place in the list, so indices match the count.
    machine->setNameReadable (speakers, false);
    ASSERT_EQ (audio.getActivePlaybackEndpoints (list), hr::ok);
    ASSERT_EQ (list.size(), 2u);
    // The speakers keep index 1 and have their nameReadable flag cleared.
    EXPECT_FALSE (list[1].nameReadable);
}

TEST (SimulatedMachine, RegistryKeysValuesAndDeniedWrites)
{
    ScopedSimulatedMachine machine;
    auto& reg = registry();
    const auto hkcu = RegistryHive::currentUser;

    // Before any write the value is absent. A null output pointer is accepted when only presence
    // is checked.
    EXPECT_EQ (reg.queryString (hkcu, keys::run, "TORVELIN", nullptr), hr::fileNotFound);
    EXPECT_EQ (reg.setString (hkcu, keys::run, "TORVELIN", "\"/opt/torvelin\" --minimized"), hr::ok);

    juce::String data;
    // The key path and the value name both match regardless of case.
    EXPECT_EQ (reg.queryString (hkcu, "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\Run", "torvelin", &data), hr::ok); // case-insensitive
    EXPECT_EQ (data, "\"/opt/torvelin\" --minimized");

    // Denying writes refuses write-access opens and deletes, but reads still succeed.
    machine->denyRegistryWrites (true);
    EXPECT_EQ (reg.openKey (hkcu, keys::run, RegistryAccess::write), hr::accessDenied);
    EXPECT_EQ (reg.openKey (hkcu, keys::run, RegistryAccess::read), hr::ok);
    EXPECT_EQ (reg.deleteValue (hkcu, keys::run, "TORVELIN"), hr::accessDenied);
    machine->denyRegistryWrites (false);
    EXPECT_EQ (reg.deleteValue (hkcu, keys::run, "TORVELIN"), hr::ok);
    // The second delete finds nothing to remove.
    EXPECT_EQ (reg.deleteValue (hkcu, keys::run, "TORVELIN"), hr::fileNotFound);

    // Writing into a missing key fails instead of creating the key.
    EXPECT_EQ (reg.setString (hkcu, "Software\\Nowhere", "x", "y"), hr::fileNotFound); // keys are never created

    machine->setFlexAsioInstalled (false);
    // Uninstalling FlexASIO removes its local-machine key.
    EXPECT_EQ (reg.openKey (RegistryHive::localMachine, keys::flexAsio, RegistryAccess::read), hr::fileNotFound);
}

TEST (SimulatedMachine, ComTracksTheApartmentPerThread)
{
    // On a thread, the first initialise returns ok. A nested one with the same apartment returns
    // okAlready, and one asking for the other apartment returns changedMode and leaves the
    // thread's apartment as it was.
    ScopedComInitialiser outer (ComApartment::singleThreaded);
    EXPECT_EQ (outer.result, hr::ok);
    {
        ScopedComInitialiser again (ComApartment::singleThreaded);
        EXPECT_EQ (again.result, hr::okAlready);
        EXPECT_EQ (comInitialize (ComApartment::multiThreaded), hr::changedMode);
    }
    EXPECT_EQ (currentComApartmentForTesting(), (int) ComApartment::singleThreaded);

    // A new thread has no apartment yet, so it can choose multithreaded.
    std::thread ([] { EXPECT_EQ (comInitialize (ComApartment::multiThreaded), hr::ok); comUninitialize(); }).join();
}

namespace
{
    struct RecordingClient : VolumeNotificationClient
    {
        void onVolumeNotify (const VolumeNotification& n) override
        {
            // Notifications must arrive on a thread other than the one that constructed the
            // client.
            EXPECT_NE (std::this_thread::get_id(), registeringThread);
            // The lock is needed because the delivering thread appends while the test thread reads
            // through received.
            std::lock_guard<std::mutex> l (lock);
            seen.push_back (n);
        }

        std::vector<VolumeNotification> received()
        {
            std::lock_guard<std::mutex> l (lock);
            return seen;
        }

        std::thread::id registeringThread = std::this_thread::get_id();
        std::mutex lock;
        std::vector<VolumeNotification> seen;
    };
} // namespace

TEST (SimulatedMachine, VolumeChangesReachClientsInOrderOnTheComThreadOnlyWhenTheyChange)
{
    ScopedSimulatedMachine machine;
    const auto cable = machine->cableId();
    std::unique_ptr<EndpointVolume> volume;
    ASSERT_EQ (audioSystem().activateEndpointVolume (cable, volume), hr::ok);

    RecordingClient client;
    ASSERT_EQ (volume->registerNotify (&client), hr::ok);

    machine->setVolume (cable, 0.5f);
    machine->setVolume (cable, 0.5f); // no change, no notification
    machine->setMute (cable, true);
    // A change made through the volume interface notifies as well.
    volume->setMasterVolumeScalar (0.25f);
    // Delivery happens on another thread, so the queue is flushed before the count is read.
    machine->flushNotifications();

    const auto seen = client.received();
    // There are three notifications: volume 0.5 (not muted), mute on, and volume 0.25. The
    // repeated 0.5 added none.
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_FLOAT_EQ (seen[0].masterVolume, 0.5f);
    EXPECT_FALSE (seen[0].muted);
    EXPECT_TRUE (seen[1].muted);
    EXPECT_FLOAT_EQ (seen[2].masterVolume, 0.25f);

    float level = 0;
    bool muted = false;
    EXPECT_EQ (volume->getMasterVolumeScalar (level), hr::ok);
    EXPECT_EQ (volume->getMute (muted), hr::ok);
    EXPECT_FLOAT_EQ (level, 0.25f);
    EXPECT_TRUE (muted);

    ASSERT_EQ (volume->unregisterNotify (&client), hr::ok);
    machine->setVolume (cable, 0.75f);
    machine->flushNotifications();
    // After unregistering, the 0.75 change is not delivered.
    EXPECT_EQ (client.received().size(), 3u);

    machine->setEndpointActive (cable, false);
    // Once its endpoint is inactive, an existing volume object fails with deviceInvalidated.
    EXPECT_EQ (volume->setMute (false), hr::deviceInvalidated);
}

TEST (SimulatedMachine, UnregisterWaitsForADeliveryInProgress)
{
    ScopedSimulatedMachine machine;
    const auto cable = machine->cableId();
    std::unique_ptr<EndpointVolume> volume;
    ASSERT_EQ (audioSystem().activateEndpointVolume (cable, volume), hr::ok);

    struct SlowClient : VolumeNotificationClient
    {
        void onVolumeNotify (const VolumeNotification&) override
        {
            // The callback signals that delivery has started, then spins until the test sets
            // release.
            entered = true;
            while (! release)
                std::this_thread::yield();
            finished = true;
        }
        std::atomic<bool> entered { false }, release { false }, finished { false };
    } client;

    ASSERT_EQ (volume->registerNotify (&client), hr::ok);
    machine->setVolume (cable, 0.1f);
    machine->setVolume (cable, 0.2f); // queued behind the first: dropped by unregister
    // Wait until the first delivery is inside the callback.
    while (! client.entered)
        std::this_thread::yield();

    // The release comes after 20 ms, while unregisterNotify is expected to be waiting for the
    // callback.
    std::thread releaser ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); client.release = true; });
    volume->unregisterNotify (&client);
    EXPECT_TRUE (client.finished); // the delivery in flight ended before unregister returned
    releaser.join();

    machine->flushNotifications();

    machine->failNotifyRegistration (1);
    // One failing registration returns hr::fail.
    EXPECT_EQ (volume->registerNotify (&client), hr::fail);
}

TEST (SimulatedMachine, RenderStreamStepsFailWhereTheCallersLogThem)
{
    ScopedSimulatedMachine machine;
    const auto cable = machine->cableId();
    std::unique_ptr<RenderStream> stream;

    ASSERT_EQ (audioSystem().activateRenderStream (cable, stream), hr::ok);
    // Asking for the render service before initialising returns notInitialized.
    EXPECT_EQ (stream->getRenderService(), hr::notInitialized);

    machine->failRenderInitialize (2, hr::deviceInUse);
    EXPECT_EQ (stream->initialize (1000000), hr::deviceInUse);
    EXPECT_EQ (stream->initialize (1000000), hr::deviceInUse);
    ASSERT_EQ (stream->initialize (1000000), hr::ok);
    // A second initialise after a successful one is refused.
    EXPECT_EQ (stream->initialize (1000000), hr::alreadyInitialized);
    EXPECT_EQ ((int) hr::deviceInUse, -2004287478); // as the primer logs it

    uint32_t frames = 0, padding = 0;
    ASSERT_EQ (stream->getRenderService(), hr::ok);
    ASSERT_EQ (stream->getBufferSize (frames), hr::ok);
    EXPECT_EQ (frames, 4800u); // 100 ms at 48 kHz

    // A null buffer still adds its frames to the padding.
    EXPECT_EQ (stream->write (nullptr, frames), hr::ok);
    EXPECT_EQ (stream->getCurrentPadding (padding), hr::ok);
    EXPECT_EQ (padding, frames); // nothing consumes the cable while no device runs
    // With the buffer full, even one more frame is refused.
    EXPECT_EQ (stream->write (nullptr, 1), hr::bufferTooLarge);

    EXPECT_FALSE (machine->renderStreamRunningOn (cable));
    EXPECT_EQ (stream->start(), hr::ok);
    EXPECT_TRUE (machine->renderStreamRunningOn (cable));
    // Destroying the stream stops it on the cable.
    stream.reset();
    EXPECT_FALSE (machine->renderStreamRunningOn (cable));

    machine->setEndpointActive (cable, false);
    // Activating a stream on an inactive endpoint fails.
    EXPECT_EQ (audioSystem().activateRenderStream (cable, stream), hr::deviceInvalidated);
}

TEST (MachineDescription, ReadsTheFileAPersonWritesAndKeepsDefaultsForTheRest)
{
    // Endpoints may be plain names or objects. Fields left out keep their defaults, so the cable
    // stays present. The driver name holding a parent-directory path is dropped while the plain
    // one is kept, and the relative recordings folder is ignored.
    const auto d = MachineDescription::fromJson (R"json({
        "endpoints": [ "Speakers (USB)", { "name": "Headphones", "active": false, "volume": 0.5 } ],
        "flexAsio": false, "asioDrivers": [ "ASIO4ALL v2", "..\\evil" ],
        "player": { "type": "sine", "frequency": 1000 },
        "recordings": "relative/folder" })json");

    ASSERT_EQ (d.endpoints.size(), 2u);
    EXPECT_EQ (d.endpoints[1].name, "Headphones");
    EXPECT_FALSE (d.endpoints[1].active);
    EXPECT_FLOAT_EQ (d.endpoints[1].volume, 0.5f);
    EXPECT_TRUE (d.cable);
    EXPECT_FALSE (d.flexAsioInstalled);
    EXPECT_EQ (d.otherAsioDrivers, juce::StringArray ({ "ASIO4ALL v2" }));
    EXPECT_EQ (d.player.kind, sim::PlayerSettings::Kind::sine);
    EXPECT_DOUBLE_EQ (d.player.frequency, 1000.0);
    EXPECT_EQ (d.recordingsFolder, juce::File()); // only absolute folders

    juce::String error;
    // Unparsable text sets the error and yields the default machine's endpoints.
    const auto broken = MachineDescription::fromJson ("{ not json", &error);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (broken.endpoints.size(), MachineDescription::defaultMachine().endpoints.size());
}

TEST (MachineDescription, TextsNoMachineNeedsAreRefusedAndTheDefaultMachineIsUsed)
{
    const auto repeat = [] (const char* s, int n) { return juce::String::repeatedString (s, n); };
    struct Case
    {
        const char* name;
        juce::String json;
        const char* errorHolds; // null: accepted
    };
    // The nesting limit counts the outer object, so 31 brackets inside player make 32 levels and
    // pass, while 40 objects fail. Thirty unclosed pairs open 60 levels. Brackets inside
    // double-quoted strings, including after an escaped quote, are not counted, but single quotes
    // do not start a string. Text over 1024 KB is refused.
    const Case cases[] = {
        { "arrays nested far too deep", repeat ("[", 200000) + repeat ("]", 200000), "nested deeper than 32 levels" },
        { "objects nested too deep in a field", "{ \"player\": " + repeat ("{ \"a\": ", 40) + "1" + repeat ("}", 40) + " }", "nested deeper than 32 levels" },
        { "unclosed nesting", repeat ("{ \"x\": [", 30), "nested deeper than 32 levels" },
        { "nested deep behind a double quote in single quotes", "{ \"default\": '\"', \"player\": " + repeat ("[", 200000), "nested deeper than 32 levels" },
        { "larger than any description", "{ \"default\": \"" + repeat ("x", 1100 * 1024) + "\" }", "larger than 1024 KB" },
        { "brackets inside a string are text", "{ \"default\": \"" + repeat ("[{", 100) + "\\\" ]\" }", nullptr },
        { "nested just within the limit", "{ \"player\": " + repeat ("[", 31) + repeat ("]", 31) + " }", nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto d = MachineDescription::fromJson (c.json, &error);
        if (c.errorHolds == nullptr)
        {
            EXPECT_TRUE (error.isEmpty()) << error;
            continue;
        }
        EXPECT_TRUE (error.contains (c.errorHolds)) << error;
        EXPECT_EQ (d.endpoints.size(), MachineDescription::defaultMachine().endpoints.size());
        EXPECT_EQ (d.defaultEndpointName, MachineDescription::defaultMachine().defaultEndpointName);
    }
    // The escaped quote decodes to a plain quote, so the name ends with a quote and a bracket.
    EXPECT_EQ (MachineDescription::fromJson ("{ \"default\": \"" + repeat ("[{", 100) + "\\\" ]\" }").defaultEndpointName, repeat ("[{", 100) + "\" ]");
}

TEST (MachineDescription, AStartWithARefusedFileLogsWhyAndRunsTheDefaultMachine)
{
    testing_support::ScopedTempFolders folders;
    resetDebugLogForTesting();
    const auto file = MachineDescription::descriptionFile();
    file.getParentDirectory().createDirectory();
    // 100000 open brackets exceed the nesting limit.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("[", 100000)));

    // With no machine installed, installedMachine builds one from the description file. The
    // previous machine is put back straight after.
    const auto previous = sim::installMachine (nullptr);
    const auto machine = sim::installedMachine();
    sim::installMachine (previous);

    // The refused file yields the same active endpoints as a freshly created default machine.
    EXPECT_EQ (machine->activeEndpointNames(), sim::SimulatedMachine::create()->activeEndpointNames());
    // The log is flushed so the file holds the line before it is read.
    flushDebugLog();
    const auto log = folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("Simulated machine: " + file.getFullPathName() + " not used (the description is nested deeper than 32 levels) - using the default machine"))
        << log;
    resetDebugLogForTesting();
}
