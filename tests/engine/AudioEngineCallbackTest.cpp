/*
 * Drives AudioEngine's device callback directly and checks what lands in the output buffers and
 * the debug log. PreparedEngine starts the engine on a described device with the mastering
 * processor off, so each output should be a routed copy of an input scaled by the monitor's
 * volume. The tests cover routing and bounds for mismatched devices, silence before start,
 * work-buffer sizing on start and stop, periodic statistics lines and the one-time glitch report.
 */
#include "AudioEngineTestSupport.h"

#include "engine/GlitchDetector.h"
#include "engine/VolumeMonitor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine_test;

namespace
{
    // Channel ch starts at 0.01·(ch + 1) and rises by 0.0001 per sample, wrapping every 100, so
    // channel 0 spans 0.01 to 0.0199 and a wrong routing shows as a wrong level.
    float inputSample (int channel, int index) { return 0.01f * (float) (channel + 1) + 0.0001f * (float) (index % 100); }

    /** An engine prepared for a described device, with the processor switched
        off so that the chain and processor pass the block through untouched. */
    struct PreparedEngine
    {
        explicit PreparedEngine (int ins = 2, int outs = 2, int block = 512)
            : device (ins, outs, 48000.0, block)
        {
            engine.masteringDSP.enabled = false;
            engine.masteringDSP.publishParameters();
            engine.audioDeviceAboutToStart (&device);
        }

        // Stops the device on every exit; tests that stop it themselves get a second stop here.
        ~PreparedEngine() { engine.audioDeviceStopped(); }

        // Creates, publishes and starts a monitor on first use only; later calls return the one
        // already published.
        VolumeMonitor& monitor()
        {
            if (engine.getVolumeMonitor() == nullptr)
            {
                engine.publishVolumeMonitor (std::make_unique<VolumeMonitor>());
                engine.getVolumeMonitor()->start ("Speakers", "Speakers");
            }
            return *engine.getVolumeMonitor();
        }

        // Members are built in declaration order, so the test environment exists before the device
        // and engine and is destroyed after them.
        EngineTestEnvironment env;
        DescribedDevice device;
        AudioEngine engine;
    };

    Channels makeInputs (int numChannels, int numSamples)
    {
        Channels c (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                c.data[(size_t) ch][(size_t) i] = inputSample (ch, i);
        return c;
    }
} // namespace

TEST (AudioEngineCallback, WritesTheFirstTwoOutputsScaledByTheVolume)
{
    struct Case
    {
        int outputs;
        float level;
        bool muted;
    };

    const Case cases[] = {
        { 1, 1.0f, false }, { 2, 1.0f, false }, { 4, 1.0f, false },
        { 1, 0.5f, false }, { 2, 0.5f, false }, { 4, 0.5f, false },
        { 1, 1.0f, true },  { 2, 1.0f, true },  { 4, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("outputs " + std::to_string (c.outputs) + ", level " + std::to_string (c.level) + (c.muted ? ", muted" : ""));
        PreparedEngine p (2, c.outputs);
        p.monitor().onVolumeChanged (c.level, c.muted);

        auto ins = makeInputs (2, 512);
        Channels outs (c.outputs, 512);
        for (auto& ch : outs.data)
            std::fill (ch.begin(), ch.end(), 7.0f); // stale content must not survive

        runBlock (p.engine, ins, outs, 512);

        for (int ch = 0; ch < c.outputs; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // Only outputs 0 and 1 carry signal, each from the same-numbered input; mute gives
                // zeros, and the stale 7.0 must be overwritten on every channel.
                const auto expected = (ch < 2 && ! c.muted) ? inputSample (ch, i) * c.level : 0.0f;
                ASSERT_FLOAT_EQ (outs.data[(size_t) ch][(size_t) i], expected) << "channel " << ch << " sample " << i;
            }
    }
}

TEST (AudioEngineCallback, StaysInsideItsBuffersWhateverTheDeviceDelivers)
{
    struct Case
    {
        const char* name;
        int preparedIns, preparedOuts; // what the device announced at start
        int ins, outs, numSamples;     // what a block then brings
        bool nullSecondChannels;
    };

    const Case cases[] = {
        { "announced block", 2, 2, 2, 2, 512, false },
        { "short block", 2, 2, 2, 2, 100, false },
        { "block longer than the work buffer", 2, 2, 2, 2, 1300, false },
        { "zero samples", 2, 2, 2, 2, 0, false },
        { "no channels at all", 0, 0, 0, 0, 512, false },
        { "more inputs than announced", 2, 2, 6, 2, 512, false },
        { "more outputs than announced", 1, 1, 1, 4, 512, false },
        { "mono in, stereo out", 1, 2, 1, 2, 512, false },
        { "null channel pointers", 2, 2, 2, 2, 512, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreparedEngine p (c.preparedIns, c.preparedOuts);

        // At least one sample is allocated so the zero-sample case still has valid buffers.
        auto ins = makeInputs (c.ins, std::max (c.numSamples, 1));
        Channels outs (c.outs, std::max (c.numSamples, 1));
        if (c.nullSecondChannels)
        {
            ins.pointers[1] = nullptr;
            outs.pointers[1] = nullptr;
        }

        // Several blocks in a row, so the result must hold beyond the first call.
        for (int round = 0; round < 3; ++round)
            runBlock (p.engine, ins, outs, c.numSamples);

        // The work buffer has as many channels as the larger announced count; announced 1 in and 1
        // out gives one channel, so outputs 0 and 1 both play input 0.
        const auto workChannels = std::max (c.preparedIns, c.preparedOuts);
        for (int ch = 0; ch < std::min (c.outs, 2); ++ch)
        {
            if (outs.pointers[(size_t) ch] == nullptr)
                continue;
            for (int i = 0; i < c.numSamples; ++i)
            {
                // Output channel ch plays work channel min(ch, last); that holds input channel of the same index.
                const auto source = std::min (ch, workChannels - 1);
                // Zero is expected when there is no work channel, the source input is absent from
                // the block, or its pointer is null.
                const auto hasInput = workChannels > 0 && source < c.ins && ins.pointers[(size_t) source] != nullptr;
                const auto expected = hasInput ? inputSample (source, i) : 0.0f;
                ASSERT_FLOAT_EQ (outs.data[(size_t) ch][(size_t) i], expected) << "channel " << ch << " sample " << i;
            }
        }
        // Outputs from the third on are always silent.
        for (int ch = 2; ch < c.outs; ++ch)
            for (int i = 0; i < c.numSamples; ++i)
                ASSERT_EQ (outs.data[(size_t) ch][(size_t) i], 0.0f);
    }
}

TEST (AudioEngineCallback, BlocksBeforeAnyDeviceStartAreSilent)
{
    EngineTestEnvironment env;
    AudioEngine engine;
    auto ins = makeInputs (2, 512);
    Channels outs (2, 512);
    // Prefilled with 1.0 so the test sees the engine clear a block it was never prepared for.
    std::fill (outs.data[0].begin(), outs.data[0].end(), 1.0f);
    runBlock (engine, ins, outs, 512);
    for (auto& ch : outs.data)
        for (auto x : ch)
            ASSERT_EQ (x, 0.0f);
}

TEST (AudioEngineCallback, StartSizesTheWorkBufferAndStopReleasesIt)
{
    // One input and two outputs give a two-channel work buffer of the announced 256 samples.
    PreparedEngine p (1, 2, 256);
    EXPECT_EQ (p.engine.processBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.engine.processBuffer.getNumSamples(), 256);
    p.engine.audioDeviceStopped();
    EXPECT_EQ (p.engine.processBuffer.getNumChannels(), 0);
    EXPECT_EQ (p.engine.processBuffer.getNumSamples(), 0);
}

TEST (AudioEngineCallback, LogsTheFirstBlockAndStatisticsEveryFiveHundredBlocks)
{
    PreparedEngine p;
    auto ins = makeInputs (2, 512);
    Channels outs (2, 512);
    // 1001 blocks give one first-callback line and statistics after blocks 500 and 1000.
    for (int b = 0; b < 1001; ++b)
        runBlock (p.engine, ins, outs, 512);

    const auto lines = readDebugLog (p.env.folders);
    EXPECT_EQ (countOf (lines, "First callback - numInputChannels=2, numOutputChannels=2"), 1);
    EXPECT_EQ (countOf (lines, "Audio callback stats (last 500 calls):"), 2);

    const auto stats = indexOf (lines, "Audio callback stats (last 500 calls):");
    ASSERT_GE (stats, 0);
    ASSERT_LT (stats + 2, (int) lines.size());
    // rfind from position 0 only matches at the start, so this checks the prefix while the timing
    // value itself varies.
    EXPECT_EQ (lines[(size_t) stats + 1].rfind ("  Max processing time: ", 0), 0u);
    EXPECT_EQ (lines[(size_t) stats + 1].substr (lines[(size_t) stats + 1].size() - 3), " ms");
    // 512 samples at 48 kHz is 10.666667 ms.
    EXPECT_EQ (lines[(size_t) stats + 2], "  Buffer duration: 10.666667 ms");
    // Whether the >80% warning shows depends on how busy the machine is, so it is not asserted.
}

TEST (AudioEngineCallback, GlitchReportIsWrittenOnceAtBlock2812)
{
    PreparedEngine p;
    p.engine.publishGlitchDetector (std::make_unique<GlitchDetector> (48000.0));

    auto ins = makeInputs (2, 512);
    Channels outs (2, 512);
    // After 2811 blocks the detector is still held; the next block writes the report and releases
    // it.
    for (int b = 0; b < 2811; ++b)
        runBlock (p.engine, ins, outs, 512);
    EXPECT_NE (p.engine.getGlitchDetector(), nullptr);

    runBlock (p.engine, ins, outs, 512);
    EXPECT_EQ (p.engine.getGlitchDetector(), nullptr);

    // A later detector is never reported: the count runs over the whole process.
    p.engine.publishGlitchDetector (std::make_unique<GlitchDetector> (48000.0));
    for (int b = 0; b < 3000; ++b)
        runBlock (p.engine, ins, outs, 512);

    const auto lines = readDebugLog (p.env.folders);
    const auto report = indexOf (lines, "=== GLITCH DETECTION REPORT ===");
    ASSERT_GT (report, 0);
    EXPECT_EQ (countOf (lines, "=== GLITCH DETECTION REPORT ==="), 1);
    // The report header follows a blank line and is followed by the callback total.
    EXPECT_EQ (lines[(size_t) report - 1], "");
    EXPECT_EQ (lines[(size_t) report + 1], "Total callbacks: 2812");
    // The input ramps from 0.01 to 0.0199 and wraps every 100 samples: no jump reaches 0.5.
    EXPECT_NE (indexOf (lines, "RESULT: \xe2\x9c\x93 AUDIO IS CLEAN (no glitches detected)", report), -1);
}
