/*
 * Drives MasteringDSP through processBlock. The tests cover buffers it must leave alone,
 * transparency with every stage off, independence from block length, the output clamp, recovery
 * from non-finite or overflowing input, meter recurrences, waveform slots, settings reaching the
 * next block, and the oversampler built by prepareToPlay. Most tests use the fixture's processor,
 * prepared at 48 kHz with 512-sample blocks inside a ScopedMasteringEnvironment. Tests that need
 * other settings build their own processor. Every settings change is followed by saveSettings or
 * publishParameters before the next block.
 */
#include "MasteringTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

using namespace mastering_test;

namespace
{
    // env is declared before dsp, so the environment is set up before the processor is built and
    // torn down after it. The constructor then prepares dsp.
    class MasteringChain : public ::testing::Test
    {
    protected:
        MasteringChain() { dsp.prepareToPlay (48000.0, 512); }

        /** Feeds `blocks` blocks of a sine and returns the output, concatenated. */
        juce::AudioBuffer<float> run (MasteringDSP& d, int blocks, int blockLength, float hz, float amplitude)
        {
            juce::AudioBuffer<float> all (2, blocks * blockLength), block (2, blockLength);
            for (int b = 0; b < blocks; ++b)
            {
                fillSine (block, hz, amplitude, b * blockLength);
                d.processBlock (block);
                for (int ch = 0; ch < 2; ++ch)
                    all.copyFrom (ch, b * blockLength, block, ch, 0, blockLength);
            }
            return all;
        }

        // Requires getWaveformData to report that it filled every read slot.
        std::vector<float> waveform (const MasteringDSP& d)
        {
            std::vector<float> w (MasteringDSP::waveformReadSlots);
            EXPECT_EQ (d.getWaveformData (w.data()), MasteringDSP::waveformReadSlots);
            return w;
        }

        ScopedMasteringEnvironment env;
        MasteringDSP dsp;
    };
} // namespace

TEST_F (MasteringChain, BuffersItMayNotProcessPassUnchangedAndMoveNoMeter)
{
    struct Case
    {
        const char* label;
        std::function<void (MasteringDSP&)> setUp;
        int channels;
    };
    // The processor is either switched off, through two different publishing paths, or handed a
    // buffer with fewer than two channels.
    const Case cases[] = {
        { "processor off", [] (MasteringDSP& d) { d.enabled = false; d.saveSettings(); }, 2 },
        { "processor off, published without saving", [] (MasteringDSP& d) { d.enabled = false; d.publishParameters(); }, 2 },
        { "mono buffer", [] (MasteringDSP&) {}, 1 },
        { "no channels", [] (MasteringDSP&) {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MasteringDSP d;
        d.prepareToPlay (48000.0, 512);
        run (d, 3, 512, 1000.0f, 0.5f); // meters and waveform hold something now
        c.setUp (d);

        // These snapshots of the meters, the waveform and the shared peak report must all be
        // unchanged after the block.
        const auto level = d.outputLevel.load();
        const auto wave = waveform (d);
        const auto index = d.waveformIndex.load();
        const auto reportBlocks = PeakReport::shared().getBlockCount();

        juce::AudioBuffer<float> buffer (c.channels, 512);
        // The 1.5 amplitude peaks above full scale, so any processing, clamping included, would
        // alter the samples compared below.
        fillSine (buffer, 440.0f, 1.5f, 0);
        juce::AudioBuffer<float> original (buffer);
        d.processBlock (buffer);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
        EXPECT_EQ (d.outputLevel.load(), level);
        EXPECT_EQ (d.waveformIndex.load(), index);
        EXPECT_EQ (waveform (d), wave);
        EXPECT_EQ (PeakReport::shared().getBlockCount(), reportBlocks);
    }
}

// With no prepareToPlay call, even a signal at twice full scale must come back bit for bit and
// leave the level meter at 0.
TEST (MasteringChainUnprepared, ABlockBeforePrepareToPlayPassesUnchanged)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    juce::AudioBuffer<float> buffer (2, 4096);
    fillSine (buffer, 440.0f, 2.0f, 0);
    juce::AudioBuffer<float> original (buffer);

    dsp.processBlock (buffer);

    EXPECT_EQ (maxAbsDifference (buffer, original), 0.0f);
    EXPECT_EQ (dsp.outputLevel.load(), 0.0f);
}

TEST_F (MasteringChain, TheBlendIsTransparentWithEveryStageOff)
{
    // The dry copy meets samples that have not passed the oversampler yet: a
    // delayed dry copy would comb the mix and cancel 4.8 kHz at blend 0.5.
    for (float blend : { 0.0f, 0.25f, 0.5f, 0.75f, 0.998f, 1.0f })
    {
        SCOPED_TRACE (blend);
        MasteringDSP d;
        d.prepareToPlay (48000.0, 512);
        switchAllStagesOff (d);
        d.blend = blend;
        // The blend only reaches the audio thread after saveSettings.
        d.saveSettings();

        for (float hz : { 4800.0f, 200.0f, 15000.0f })
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int b = 0; b < 4; ++b)
            {
                fillSine (block, hz, 0.9f, b * 512);
                juce::AudioBuffer<float> input (block);
                d.processBlock (block);
                ASSERT_LE (maxAbsDifference (block, input), 1e-6f) << hz;
            }
        }
    }
}

TEST_F (MasteringChain, LongBlocksGiveTheSameAudioAsShortOnesAndTouchOnlyTwoChannels)
{
    // 3 × 4096 + 123 = 12,411 samples. This is a multiple of neither 512 nor 4096, so every case
    // ends on a short call.
    constexpr int total = 3 * 4096 + 123;
    juce::AudioBuffer<float> programme (2, total);
    fillSine (programme, 997.0f, 1.2f, 0);
    juce::Random random (7);
    // A random sample on the left every 401 samples makes the channels differ, so any mix-up of
    // channels would show.
    for (int i = 0; i < total; i += 401)
        programme.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

    // Reference: the engine's usual 512-sample blocks.
    juce::AudioBuffer<float> reference (programme);
    for (int start = 0; start < total; start += 512)
    {
        const int n = juce::jmin (512, total - start);
        // The view aliases reference's own channel pointers from start onward, so each 512-sample
        // block is processed in place.
        juce::AudioBuffer<float> view (reference.getArrayOfWritePointers(), 2, start, n);
        dsp.processBlock (view);
    }

    struct Case
    {
        int preparedSize;
        int callLength;
    };
    // The cases use calls longer than the prepared size (512/4096), equal to it, the whole
    // programme in one call, and mismatched sizes (256/1000).
    for (const auto& c : { Case { 512, 4096 }, Case { 4096, 4096 }, Case { 8192, total }, Case { 256, 1000 } })
    {
        SCOPED_TRACE (juce::String (c.preparedSize) + " / " + juce::String (c.callLength));
        MasteringDSP d;
        d.prepareToPlay (48000.0, c.preparedSize);

        juce::AudioBuffer<float> wide (3, total);
        for (int ch = 0; ch < 2; ++ch)
            wide.copyFrom (ch, 0, programme, ch, 0, total);
        // A third channel holding a copy of the left one must come out untouched, sample for
        // sample.
        wide.copyFrom (2, 0, programme, 0, 0, total);

        for (int start = 0; start < total; start += c.callLength)
        {
            const int n = juce::jmin (c.callLength, total - start);
            juce::AudioBuffer<float> view (wide.getArrayOfWritePointers(), 3, start, n);
            d.processBlock (view);
        }

        EXPECT_LE (maxAbsDifference (wide, reference), 1e-6f);
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (wide.getSample (2, i), programme.getSample (0, i)) << "channel 2 touched at " << i;
    }
}

TEST_F (MasteringChain, TheOutputNeverPassesTheSafetyClamp)
{
    for (bool limiterOn : { false, true })
    {
        SCOPED_TRACE (limiterOn);
        MasteringDSP d;
        d.prepareToPlay (48000.0, 512);
        switchAllStagesOff (d);
        d.limiterEnabled = limiterOn;
        d.saveSettings();

        juce::AudioBuffer<float> block (2, 512);
        float highest = 0.0f, lowest = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, ((b * 512 + i) / 48) % 2 == 0 ? 1.0f : -1.0f); // 500 Hz full-scale square
            d.processBlock (block);
            highest = juce::jmax (highest, block.findMinMax (0, 0, 512).getEnd(), block.findMinMax (1, 0, 512).getEnd());
            lowest = juce::jmin (lowest, block.findMinMax (0, 0, 512).getStart(), block.findMinMax (1, 0, 512).getStart());
        }
        // Exact equality on both signs means the clamp is reached and never exceeded, whether or
        // not the limiter is on.
        EXPECT_EQ (highest, MasteringDSP::outputClampLevel);
        EXPECT_EQ (lowest, -MasteringDSP::outputClampLevel);
    }
}

TEST_F (MasteringChain, NonFiniteInputNeverReachesTheOutputOrLingersInAState)
{
    juce::AudioBuffer<float> clean (2, 512);
    fillSine (clean, 300.0f, 0.5f, 0);

    struct Case
    {
        const char* label;
        float value;
    };
    for (const auto& c : { Case { "NaN", std::numeric_limits<float>::quiet_NaN() },
                           Case { "+inf", std::numeric_limits<float>::infinity() },
                           Case { "-inf", -std::numeric_limits<float>::infinity() } })
    {
        SCOPED_TRACE (c.label);
        MasteringDSP poisoned, fresh;
        poisoned.prepareToPlay (48000.0, 512);
        fresh.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> bad (clean), zeroed (clean);
        // Forty samples of NaN or infinity on the left are matched by zeros in the fresh
        // processor's input. The poisoned block must come out exactly as if those samples had been
        // zero.
        for (int i = 100; i < 140; ++i)
        {
            bad.setSample (0, i, c.value);
            zeroed.setSample (0, i, 0.0f);
        }
        poisoned.processBlock (bad);
        fresh.processBlock (zeroed);

        // The first pass checks the poisoned block itself. Later passes check clean blocks, which
        // would carry any non-finite state left behind.
        for (int b = 0; b < 4; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (bad.getSample (ch, i)));
                    ASSERT_LE (std::abs (bad.getSample (ch, i)), MasteringDSP::outputClampLevel);
                }
            EXPECT_EQ (maxAbsDifference (bad, zeroed), 0.0f);
            bad.makeCopyOf (clean);
            zeroed.makeCopyOf (clean);
            poisoned.processBlock (bad);
            fresh.processBlock (zeroed);
        }
        EXPECT_TRUE (std::isfinite (poisoned.outputLevel.load()));
        EXPECT_TRUE (std::isfinite (poisoned.inLowLevel.load()));
    }
}

TEST_F (MasteringChain, ABlockThatOverflowsTheFiltersIsForgottenAtOnce)
{
    juce::AudioBuffer<float> huge (2, 512), next (2, 512);
    huge.clear();
    // The largest float on every other left sample is enough to overflow the filters.
    for (int i = 0; i < 512; i += 2)
        huge.setSample (0, i, std::numeric_limits<float>::max());

    dsp.processBlock (huge);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (huge.getSample (ch, i)) && std::abs (huge.getSample (ch, i)) <= MasteringDSP::outputClampLevel);

    // Afterwards the processor behaves as a freshly prepared one would.
    MasteringDSP fresh;
    fresh.prepareToPlay (48000.0, 512);
    for (int b = 0; b < 3; ++b)
    {
        fillSine (next, 300.0f, 0.5f, b * 512);
        juce::AudioBuffer<float> expected (next);
        fresh.processBlock (expected);
        dsp.processBlock (next);
        EXPECT_LE (maxAbsDifference (next, expected), 1e-6f) << b;
        // The magnitude check makes sure recovery resumes normal sound rather than leaving
        // silence.
        EXPECT_GT (next.getMagnitude (0, 512), 0.1f);
    }
}

TEST_F (MasteringChain, OutputLevelsFollowTheirRecurrences)
{
    switchAllStagesOff (dsp); // output peak = input peak

    const float peaks[] = { 0.2f, 0.8f, 0.8f, 0.1f, 0.0f, 0.5f, 0.3f };
    float level = 0.0f, transient = 0.0f, previous = 0.0f;
    juce::AudioBuffer<float> block (2, 512);

    for (float q : peaks)
    {
        block.clear();
        block.setSample (1, 77, -q); // the peak of either channel counts
        dsp.processBlock (block);

        // The level rises halfway to a higher peak and falls 5% toward a lower one. With peaks 0.2
        // then 0.8 it goes 0 → 0.1 → 0.45.
        level += (q - level) * (q > level ? 0.5f : 0.05f);
        const auto rise = std::max (0.0f, (q - previous) * 8.0f);
        // The transient jumps straight up to a larger rise and otherwise moves a quarter of the
        // way toward it. With peaks 0.2 then 0.8 and then 0.8 again, it goes 1.6 → 4.8 → 3.6,
        // published clamped to 1.
        transient = rise > transient ? rise : transient + (rise - transient) * 0.25f;
        previous = q;

        EXPECT_NEAR (dsp.outputLevel.load(), level, 1e-6f) << q;
        EXPECT_NEAR (dsp.outTransientLevel.load(), std::min (transient, 1.0f), 1e-6f) << q;
    }

    // An empty block: the peak is 0 and the level falls.
    juce::AudioBuffer<float> empty (2, 0);
    const auto before = dsp.outputLevel.load();
    dsp.processBlock (empty);
    // An empty block counts as a zero peak, so the level falls by the 5% release: before + (0 −
    // before) × 0.05.
    EXPECT_NEAR (dsp.outputLevel.load(), before * 0.95f, 1e-6f);
}

TEST_F (MasteringChain, InputLevelsShowTheLowBandOnlyAndPrepareResetsJustTheLowest)
{
    switchAllStagesOff (dsp);

    // A 5 kHz tone leaves all three low-band meters near zero.
    run (dsp, 20, 512, 5000.0f, 0.9f);
    EXPECT_LT (dsp.inLowLevel.load(), 0.05f);
    EXPECT_LT (dsp.inSubLevel.load(), 0.05f);
    EXPECT_LT (dsp.inBassLevel.load(), 0.05f);

    // A 50 Hz tone at half scale drives all three low-band meters to their clamp of 1.
    run (dsp, 20, 512, 50.0f, 0.5f);
    EXPECT_EQ (dsp.inLowLevel.load(), 1.0f); // published clamped
    EXPECT_EQ (dsp.inSubLevel.load(), 1.0f);
    EXPECT_EQ (dsp.inBassLevel.load(), 1.0f);

    dsp.limiterGain = 0.5f;
    // prepareToPlay resets only inLowLevel and limiterGain. The sub and bass meters keep their
    // values.
    dsp.prepareToPlay (48000.0, 512);
    EXPECT_EQ (dsp.inLowLevel.load(), 0.0f);
    EXPECT_EQ (dsp.inSubLevel.load(), 1.0f);
    EXPECT_EQ (dsp.inBassLevel.load(), 1.0f);
    EXPECT_EQ (dsp.limiterGain.load(), 1.0f);

    // Silence: the kept levels fall block by block, the sub level faster than the bass level.
    juce::AudioBuffer<float> silence (2, 512);
    for (int b = 0; b < 40; ++b)
    {
        silence.clear();
        dsp.processBlock (silence);
        if (b == 20)
        {
            EXPECT_LT (dsp.inSubLevel.load(), dsp.inBassLevel.load());
        }
    }
    EXPECT_LT (dsp.inSubLevel.load(), 0.05f);
    EXPECT_LT (dsp.inBassLevel.load(), 0.05f);
}

TEST_F (MasteringChain, TheWaveformTakesUpToSixteenPointsPerBlockOldestFirst)
{
    switchAllStagesOff (dsp);

    struct Case
    {
        int length, slots;
    };
    for (auto c : { Case { 17, 17 }, Case { 512, 16 }, Case { 1, 1 }, Case { 0, 0 }, Case { 40, 20 }, Case { 2048, 64 } }) // 2048 in four prepared-size chunks
    {
        juce::AudioBuffer<float> block (2, c.length);
        block.clear();
        const auto before = dsp.waveformIndex.load();
        dsp.processBlock (block);
        // The expected counts fit one point every max(1, length / 16) samples. For example, 40
        // samples give a step of 2 and 20 points, 17 samples give a step of 1 and 17 points, and
        // an empty block adds none.
        EXPECT_EQ (dsp.waveformIndex.load(), (before + c.slots) % MasteringDSP::waveformSlots) << c.length;
    }

    // Left and right averaged, newest last.
    for (int b = 0; b < 10; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        for (int i = 0; i < 512; ++i)
        {
            // Each 32-sample stretch has its own level, and the right channel sits 0.002 above the
            // left, so each point should read the left value plus 0.001.
            block.setSample (0, i, 0.01f * (float) b + 0.0001f * (float) (i / 32));
            block.setSample (1, i, 0.01f * (float) b + 0.0001f * (float) (i / 32) + 0.002f);
        }
        dsp.processBlock (block);
    }
    const auto w = waveform (dsp);
    for (int k = 0; k < 16; ++k)
    {
        // The last block fills the last 16 of the 128 read slots, and the block before it fills
        // the 16 before those.
        EXPECT_NEAR (w[(size_t) (128 - 16 + k)], 0.09f + 0.0001f * (float) k + 0.001f, 1e-6f) << k;
        EXPECT_NEAR (w[(size_t) (128 - 32 + k)], 0.08f + 0.0001f * (float) k + 0.001f, 1e-6f) << k;
    }
}

TEST_F (MasteringChain, ChangesReachTheAudioThreadOnTheNextBlock)
{
    // The limiter's oversampler delays and filters; with it off the chain is transparent.
    switchAllStagesOff (dsp);
    dsp.limiterEnabled = true;
    dsp.saveSettings();

    juce::AudioBuffer<float> block (2, 512);
    fillSine (block, 1000.0f, 0.5f, 0);
    juce::AudioBuffer<float> input (block);
    dsp.processBlock (block);
    // With the limiter on, the oversampler's delay and filtering alone change the sine by more
    // than 0.01.
    EXPECT_GT (maxAbsDifference (block, input), 0.01f);

    dsp.limiterEnabled = false; // a direct write, then the save every writer does
    dsp.saveSettings();
    block.makeCopyOf (input);
    dsp.processBlock (block);
    // After saving, the very next block runs with the limiter off and passes bit for bit.
    EXPECT_EQ (maxAbsDifference (block, input), 0.0f);

    // updateLimiterCoefficients hands its envelope reset over the same way.
    dsp.limiterEnvelope = 0.25f; // as the audio thread would have left it
    dsp.setLimAttackMs (2.0f);
    EXPECT_EQ (dsp.limiterEnvelope, 0.25f); // the message thread does not touch it
    dsp.processBlock (block);
    // The envelope reset requested by setLimAttackMs is applied only by the next processBlock,
    // which sets the envelope back to 1.
    EXPECT_EQ (dsp.limiterEnvelope, 1.0f);
}

TEST_F (MasteringChain, PrepareBuildsTheSixteenTimesOversampler)
{
    ASSERT_NE (dsp.oversampler, nullptr);
    EXPECT_EQ (dsp.oversampler->getOversamplingFactor(), 16u);
    EXPECT_EQ (dsp.latencySamples, (int) dsp.oversampler->getLatencyInSamples());
    EXPECT_EQ (dsp.latencySamples, 5);
    // The DC blocker's coefficient is 1 − 20 / 48000, about 0.99958.
    EXPECT_FLOAT_EQ (dsp.dcBlockCoeff, 1.0f - 20.0f / 48000.0f);

    // An impulse through the limiter path comes out about latencySamples later.
    switchAllStagesOff (dsp);
    dsp.limiterEnabled = true;
    dsp.saveSettings();
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 10, 0.5f);
    block.setSample (1, 10, 0.5f);
    dsp.processBlock (block);
    const auto* out = block.getReadPointer (0);
    const auto peakAt = (int) (std::max_element (out, out + 512, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out);
    // The impulse at sample 10 should peak at about 10 + 5 = 15, give or take one sample.
    EXPECT_NEAR (peakAt, 10 + dsp.latencySamples, 1);
}
