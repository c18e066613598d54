/*
 * Drives the platform audio device types through a JUCE AudioDeviceManager backed by a simulated
 * machine. The fixture owns temporary folders, the machine, the manager and a pass-through
 * callback. SetUp registers the platform types, and helpers write FlexASIO.toml into the profile
 * folder, set a player and make the cable the multimedia default, and open FlexASIO at 48 kHz with
 * two channels each way. Under the fixture's clock nothing runs until pumpBlocks, so tests open a
 * device, add the callback, pump blocks, then inspect per-endpoint recordings and the machine's
 * log of opens. A separate test uses the real-time clock and checks that blocks arrive on another
 * thread and stop on close.
 */
#include "TestSupport.h"
#include "platform/Platform.h"
#include "platform/PlatformAudioDeviceTypes.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using platform::sim::ClockMode;
using platform::sim::MachineDescription;
using platform::sim::PlayerSettings;
using platform::sim::ScopedSimulatedMachine;

namespace
{
    const juce::String speakers = "Speakers (Realtek(R) Audio)";

    // Builds a FlexASIO.toml body with CRLF line endings, a fixed 512-sample buffer and two
    // channels per side. Only the backend line and the input and output device lines vary.
    juce::String toml (const juce::String& inputLine, const juce::String& outputLine, const juce::String& backend = "backend = \"Windows WASAPI\"")
    {
        return backend + "\r\nbufferSizeSamples = 512\r\n[input]\r\n" + inputLine + "\r\nchannels = 2\r\n[output]\r\n" + outputLine + "\r\nchannels = 2\r\n";
    }

    // The known-good file: the input is the cable's render endpoint named with a " [Loopback]"
    // suffix, and the output is the speakers endpoint.
    juce::String goodToml() { return toml ("device = \"" + juce::String (sim::cableRenderName) + " [Loopback]\"", "device = \"" + speakers + "\""); }

    /** Copies its inputs to its outputs and notes what the device gave it. */
    struct PassThrough : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // Output channels that have no matching input are not written here.
            for (int ch = 0; ch < numOut; ++ch)
                if (ch < numIn)
                    juce::FloatVectorOperations::copy (out[ch], in[ch], numSamples);
            lastIns = numIn;
            lastOuts = numOut;
            ++blocks;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }

        // These are atomics because the real-time test reads them on the test thread while blocks
        // run on another thread.
        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 }, lastIns { 0 }, lastOuts { 0 };
    };

    class SimAudioDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override { addPlatformAudioDeviceTypes (manager); }

        void TearDown() override
        {
            // The callback is declared after the manager, so it is destroyed first. Removing it
            // here keeps the manager from holding a pointer to a destroyed callback.
            manager.removeAudioCallback (&callback);
            manager.closeAudioDevice();
        }

        // Selecting a type makes the manager open that type's default device once.
        void selectType (const juce::String& type)
        {
            // Switching only when the type changes avoids opening the type's default device again
            // on every call.
            if (manager.getCurrentAudioDeviceType() != type)
                manager.setCurrentAudioDeviceType (type, true);
        }

        juce::String openFlexAsio()
        {
            selectType ("ASIO");
            auto setup = manager.getAudioDeviceSetup();
            // Input and output both name the one FlexASIO driver. Channels 0 and 1 are enabled
            // explicitly instead of the defaults. The result is empty on success and otherwise
            // holds the error text.
            setup.inputDeviceName = setup.outputDeviceName = "FlexASIO";
            setup.sampleRate = 48000;
            setup.bufferSize = 512;
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
            setup.inputChannels.setRange (0, 2, true);
            setup.outputChannels.setRange (0, 2, true);
            return manager.setAudioDeviceSetup (setup, true);
        }

        // Overwrites the file in the profile folder, which is where these tests expect the
        // FlexASIO device to read it.
        void writeToml (const juce::String& text) { folders.profile().getChildFile ("FlexASIO.toml").replaceWithText (text, false, false, nullptr); }

        void playIntoCable (const PlayerSettings& p)
        {
            machine->setPlayer (p);
            // The player is set first, then the cable becomes the multimedia default playback
            // endpoint.
            ASSERT_EQ (audioSystem().setDefaultPlaybackEndpoint (machine->cableId(), DeviceRole::multimedia), hr::ok);
        }

        testing_support::ScopedTempFolders folders;
        ScopedSimulatedMachine machine;
        juce::AudioDeviceManager manager;
        PassThrough callback;
    };

    PlayerSettings sine (double frequency)
    {
        PlayerSettings p;
        p.kind = PlayerSettings::Kind::sine;
        p.frequency = frequency;
        // The magnitude checks in later tests expect this peak of 0.5.
        p.amplitude = 0.5f;
        return p;
    }
} // namespace

TEST_F (SimAudioDeviceTest, TypesAreListedInWindowsOrderAndAsioListsTheInstalledDrivers)
{
    juce::StringArray types;
    for (auto* t : manager.getAvailableDeviceTypes())
        types.add (t->getTypeName());
    // The order is shared, exclusive, low latency, then ASIO last, which getLast on the next lines
    // relies on.
    EXPECT_EQ (types, juce::StringArray ({ "Windows Audio", "Windows Audio (Exclusive Mode)", "Windows Audio (Low Latency Mode)", "ASIO" }));

    auto* asio = manager.getAvailableDeviceTypes().getLast();
    asio->scanForDevices();
    EXPECT_EQ (asio->getDeviceNames(), juce::StringArray ({ "FlexASIO" }));

    // Uninstalling the driver empties the name list without another scan. Opening then fails and
    // leaves no current device.
    machine->setFlexAsioInstalled (false);
    EXPECT_TRUE (asio->getDeviceNames().isEmpty());
    EXPECT_TRUE (openFlexAsio().isNotEmpty());
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST_F (SimAudioDeviceTest, FlexAsioOpensOnlyWhenItsFileNamesActiveEndpoints)
{
    const juce::String cableLoopback = "device = \"" + juce::String (sim::cableRenderName) + " [Loopback]\"";
    // The false argument adds the endpoint inactive, as the "output pulled out" case needs. The
    // name holds double quotes so that the file must escape them.
    const auto headphones = machine->addEndpoint ("Headphones \"Pro\"", false);

    struct Case
    {
        const char* what;
        juce::String file; // empty: no file
        bool opens;
    };

    // Each case changes one thing from the good file, and only the good file opens. The output
    // name must match an active endpoint exactly, letter case included.
    const Case cases[] = {
        { "no file", {}, false },
        { "cable loopback and speakers", goodToml(), true },
        { "input is not a loopback device", toml ("device = \"" + juce::String (sim::cableRenderName) + "\"", "device = \"" + speakers + "\""), false },
        { "output not an endpoint", toml (cableLoopback, "device = \"Speakers\""), false },
        { "output differs in letter case", toml (cableLoopback, "device = \"" + speakers.toLowerCase() + "\""), false },
        { "output pulled out", toml (cableLoopback, "device = \"Headphones \\\"Pro\\\"\""), false },
        { "not the WASAPI backend", toml (cableLoopback, "device = \"" + speakers + "\"", "backend = \"MME\""), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleting first means each case sees either no file or only its own file.
        folders.profile().getChildFile ("FlexASIO.toml").deleteFile();
        if (c.file.isNotEmpty())
            writeToml (c.file);

        const auto error = openFlexAsio();
        EXPECT_EQ (error.isEmpty(), c.opens) << error;
        EXPECT_EQ (manager.getCurrentAudioDevice() != nullptr, c.opens);
        // Every open attempt, failed or not, is logged by the machine with the same error text
        // that the manager returned.
        EXPECT_EQ (machine->flexAsioOpens().back().error, error);
        manager.closeAudioDevice();
    }

    // An escaped name opens once its endpoint is plugged in.
    machine->setEndpointActive (headphones, true);
    writeToml (toml (cableLoopback, "device = \"Headphones \\\"Pro\\\"\""));
    EXPECT_EQ (openFlexAsio(), "");
    manager.closeAudioDevice();

    // Without the cable there is nothing to capture.
    machine->removeCable();
    writeToml (goodToml());
    EXPECT_TRUE (openFlexAsio().isNotEmpty());
}

TEST_F (SimAudioDeviceTest, FailNextOpensFailsThatManyOpensThenRecovers)
{
    writeToml (goodToml());
    selectType ("ASIO");
    // The count is taken after selectType because selecting the type can already open its default
    // device once.
    const auto before = machine->flexAsioOpens().size();
    // The next two opens fail with this text, the third succeeds, and all three are logged.
    machine->failNextOpens (2, "driver busy");

    EXPECT_EQ (openFlexAsio(), "driver busy");
    EXPECT_EQ (openFlexAsio(), "driver busy");
    EXPECT_EQ (openFlexAsio(), "");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "FlexASIO");
    EXPECT_EQ (machine->flexAsioOpens().size(), before + 3);
}

TEST_F (SimAudioDeviceTest, ASinePlayedIntoTheCableArrivesAtTheOutputEndpointsRecorder)
{
    writeToml (goodToml());
    playIntoCable (sine (1000.0));
    ASSERT_EQ (openFlexAsio(), "");
    manager.addAudioCallback (&callback);
    EXPECT_EQ (callback.starts, 1);

    const auto speakersId = machine->endpointId (speakers);
    EXPECT_EQ (machine->recording (speakersId).getNumSamples(), 0); // the manual clock waits for the pump

    // Ten blocks of the file's 512 samples give the 5120 recorded samples checked below.
    machine->pumpBlocks (10);
    EXPECT_EQ (callback.blocks, 10);
    EXPECT_EQ (callback.lastIns, 2);
    EXPECT_EQ (callback.lastOuts, 2);

    const auto recorded = machine->recording (speakersId);
    ASSERT_EQ (recorded.getNumSamples(), 5120);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < recorded.getNumSamples(); i += 37)
            ASSERT_NEAR (recorded.getSample (ch, i), 0.5f * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0), 1.0e-5) << i;

    // The cable's own recording is what was captured from it.
    EXPECT_EQ (machine->recording (machine->cableId()).getNumSamples(), 5120);

    manager.removeAudioCallback (&callback);
    EXPECT_EQ (callback.stops, 1);
}

TEST_F (SimAudioDeviceTest, InjectedClicksAndDropoutsReachTheOutput)
{
    writeToml (goodToml());
    auto player = sine (440.0);
    // The click shows as full scale at sample 1000 on channel 0. The dropout silences samples 3000
    // through 3063, and 3064 carries signal again. Eight blocks (4096 samples) cover both.
    player.clicksAt = { 1000 };
    player.dropouts = { { 3000, 64 } };
    playIntoCable (player);
    ASSERT_EQ (openFlexAsio(), "");
    manager.addAudioCallback (&callback);
    machine->pumpBlocks (8);

    const auto recorded = machine->recording (machine->endpointId (speakers));
    EXPECT_FLOAT_EQ (recorded.getSample (0, 1000), 1.0f);
    for (int i = 3000; i < 3064; ++i)
        ASSERT_EQ (recorded.getSample (1, i), 0.0f);
    EXPECT_NE (recorded.getSample (1, 3064), 0.0f);
}

TEST_F (SimAudioDeviceTest, ARenderStreamOnTheCableIsSeenAtOpenAndMixesWithThePlayer)
{
    writeToml (goodToml());
    playIntoCable (sine (500.0));

    // A render stream is started on the cable before FlexASIO opens, with 4800 frames queued from
    // a null buffer.
    std::unique_ptr<RenderStream> primer;
    ASSERT_EQ (audioSystem().activateRenderStream (machine->cableId(), primer), hr::ok);
    ASSERT_EQ (primer->initialize (1000000), hr::ok);
    ASSERT_EQ (primer->getRenderService(), hr::ok);
    ASSERT_EQ (primer->write (nullptr, 4800), hr::ok);
    ASSERT_EQ (primer->start(), hr::ok);

    ASSERT_EQ (openFlexAsio(), "");
    // The open log notes that a stream on the cable was already running when the device opened.
    EXPECT_TRUE (machine->flexAsioOpens().back().cableStreamRunning);
    manager.addAudioCallback (&callback);
    machine->pumpBlocks (4);

    uint32_t padding = 0;
    ASSERT_EQ (primer->getCurrentPadding (padding), hr::ok);
    // Four 512-sample blocks consume 2048 of the 4800 queued frames, leaving 2752.
    EXPECT_EQ (padding, 4800u - 4 * 512u); // the device consumes the cable block by block

    // Silence mixed in leaves the player's signal as it was.
    const auto recorded = machine->recording (machine->endpointId (speakers));
    // getMagnitude is the peak absolute value, and it stays at the player's 0.5 once the queued
    // frames are mixed in.
    EXPECT_NEAR (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 0.5f, 1.0e-3f);
}

TEST_F (SimAudioDeviceTest, WindowsAudioTypeCapturesTheCableAndPlaysOnAnEndpoint)
{
    manager.setCurrentAudioDeviceType ("Windows Audio", true);
    auto* type = manager.getCurrentDeviceTypeObject();
    // Only the cable's capture name is offered as input, and the speakers are among the outputs.
    EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ({ sim::cableCaptureName }));
    EXPECT_TRUE (type->getDeviceNames (false).contains (speakers));

    playIntoCable (sine (1000.0));
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = sim::cableCaptureName;
    setup.outputDeviceName = speakers;
    setup.sampleRate = 48000;
    setup.bufferSize = 1024;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);
    manager.addAudioCallback (&callback);
    machine->pumpBlocks (3);

    // Three 1024-sample blocks give the 3072 samples whose peak is checked.
    EXPECT_NEAR (machine->recording (machine->endpointId (speakers)).getMagnitude (0, 0, 3072), 0.5f, 1.0e-3f);
    EXPECT_FALSE (manager.getCurrentAudioDevice()->hasControlPanel());
}

TEST_F (SimAudioDeviceTest, FlexAsioHasAControlPanelAndReportsItsLatencies)
{
    writeToml (goodToml());
    // Input latency is 32 samples and output latency is 64.
    machine->setDeviceLatencies (32, 64);
    int handled = 0;
    machine->setControlPanelHandler ([&] { ++handled; });
    ASSERT_EQ (openFlexAsio(), "");

    auto* device = manager.getCurrentAudioDevice();
    // Only 512 is offered because the toml sets bufferSizeSamples.
    EXPECT_EQ (device->getAvailableBufferSizes(), juce::Array<int> ({ 512 })); // fixed by the file
    EXPECT_EQ (device->getInputLatencyInSamples(), 32);
    EXPECT_EQ (device->getOutputLatencyInSamples(), 64);
    ASSERT_TRUE (device->hasControlPanel());
    device->showControlPanel();
    EXPECT_EQ (machine->controlPanelShowCount(), 1);
    // Showing the panel counts once on the machine and runs the handler once.
    EXPECT_EQ (handled, 1);
}

TEST_F (SimAudioDeviceTest, RecordingsRoundTripThroughWavFilesAndThePlayerPlaysThem)
{
    writeToml (goodToml());
    playIntoCable (sine (750.0));
    ASSERT_EQ (openFlexAsio(), "");
    manager.addAudioCallback (&callback);
    // Five blocks give an original recording of 2560 samples.
    machine->pumpBlocks (5);

    const auto speakersId = machine->endpointId (speakers);
    const auto wav = folders.root.getChildFile ("take.wav");
    ASSERT_TRUE (machine->writeRecording (speakersId, wav));
    const auto original = machine->recording (speakersId);

    PlayerSettings fromFile;
    fromFile.kind = PlayerSettings::Kind::wavFile;
    fromFile.file = wav;
    fromFile.amplitude = 1.0f;
    fromFile.loop = false;
    // The recordings are cleared before switching the player, so the replay starts at sample 0.
    // Six blocks run one block past the 2560-sample file, and with loop false that last block must
    // be silent.
    machine->clearRecordings();
    machine->setPlayer (fromFile);
    machine->pumpBlocks (6);

    const auto replayed = machine->recording (speakersId);
    ASSERT_EQ (replayed.getNumSamples(), 6 * 512);
    for (int i = 0; i < original.getNumSamples(); i += 11)
        ASSERT_NEAR (replayed.getSample (0, i), original.getSample (0, i), 1.0e-5f); // 24-bit file
    EXPECT_EQ (replayed.getMagnitude (0, original.getNumSamples(), 512), 0.0f); // not looped
}

TEST (SimAudioDeviceRealTime, TheRealTimeClockRunsBlocksOnItsOwnThreadUntilStopped)
{
    testing_support::ScopedTempFolders folders;
    folders.profile().getChildFile ("FlexASIO.toml").replaceWithText (goodToml(), false, false, nullptr);
    // With the real-time clock, blocks run without pumpBlocks.
    ScopedSimulatedMachine machine (MachineDescription::defaultMachine(), ClockMode::realTime);

    juce::AudioDeviceManager manager;
    addPlatformAudioDeviceTypes (manager);
    manager.setCurrentAudioDeviceType ("ASIO", true);
    // With two channels each way and no saved state, initialise opens the current type's default
    // device, which must be FlexASIO here.
    ASSERT_EQ (manager.initialise (2, 2, nullptr, false), "");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    struct ThreadNote : PassThrough
    {
        void audioDeviceIOCallbackWithContext (const float* const* in, int ni, float* const* out, int no, int n,
                                               const juce::AudioIODeviceCallbackContext& c) override
        {
            onOtherThread = std::this_thread::get_id() != testThread;
            PassThrough::audioDeviceIOCallbackWithContext (in, ni, out, no, n, c);
        }
        // This is set when the callback is constructed, which happens on the test thread.
        std::thread::id testThread = std::this_thread::get_id();
        std::atomic<bool> onOtherThread { false };
    } callback;

    manager.addAudioCallback (&callback);
    // Poll every 5 ms for up to 5 s until at least five blocks have run.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (callback.blocks < 5 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    EXPECT_GE (callback.blocks, 5);
    EXPECT_TRUE (callback.onOtherThread);

    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
    // After close, the block count must stay fixed for 30 ms and the machine must report no
    // started devices.
    const auto after = callback.blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (callback.blocks, after);
    EXPECT_EQ (machine->startedDeviceCount(), 0);
}
