/*
 * Tests the processing stages of MasteringDSP one at a time. prepareToPlay and the update
 * operations must install the StageCoefficients designs for the current rate. The EQ stages must
 * pass flat settings through bit for bit and give the same samples in processBlock as in their
 * per-frame helpers. The high-pass cascade must lose the expected amount at its corner, and
 * automatic make-up must match a fixed one. limiterGain must fall and rise as described, and every
 * stage must stay finite at the ends of its ranges. A fixture prepares one processor at 48 kHz,
 * and several tests build further processors of their own.
 */
#include "MasteringTestSupport.h"
#include "dsp/StageCoefficients.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace mastering_test;

namespace
{
    // Exact equality is used because the processor is expected to produce the very same designs,
    // not close ones.
    bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    }

    // paramEQCoeffs keeps each coefficient as an array over bands; this gathers band i into one
    // BiquadCoefficients.
    BiquadCoefficients band (const MasteringDSP& d, int i)
    {
        const auto& c = d.paramEQCoeffs;
        return { c.b0[i], c.b1[i], c.b2[i], c.a1[i], c.a2[i] };
    }

    /** Makes the audio thread take the current parameters, as its next block would. */
    void takeSnapshot (MasteringDSP& d)
    {
        // Two channels and zero samples, so no audio passes through.
        juce::AudioBuffer<float> empty (2, 0);
        d.processBlock (empty);
    }

    void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float level)
    {
        // The noise is uniform in [-level, level] and depends only on the generator's seed and how
        // much of it has been used.
        std::uniform_real_distribution<float> noise (-level, level);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, noise (rng));
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    class MasteringStages : public ::testing::Test
    {
    protected:
        MasteringStages() { dsp.prepareToPlay (48000.0, 512); }

        ScopedMasteringEnvironment env;
        MasteringDSP dsp;
    };
} // namespace

//==============================================================================
TEST_F (MasteringStages, UpdateOperationsInstallTheDesignsForTheSampleRate)
{
    // The checks are repeated at two rates, so a design tied to 48 kHz would fail. Band 9's
    // defaults are 3.5 dB, Q 1.41 and 16 kHz. The exciter envelope uses 1 ms for attack and 20 ms
    // for release; at 44.1 kHz the attack is exp(-1/44.1), about 0.9776.
    for (double rate : { 44100.0, 96000.0 })
    {
        dsp.prepareToPlay (rate, 512);
        EXPECT_TRUE (sameCoefficients (dsp.highPassCoeffs, stages::makeHighPass (dsp.eqHighPassFreq, rate, stages::butterworthDivisor)));
        EXPECT_TRUE (sameCoefficients (dsp.bassLowpass, stages::makeLowPass (dsp.bassFreq, rate, stages::butterworthDivisor)));
        EXPECT_TRUE (sameCoefficients (dsp.sidechainHighpass, stages::makeHighPass (dsp.compSidechainHPF, rate, stages::butterworthDivisor)));
        EXPECT_TRUE (sameCoefficients (dsp.exciterHighpass, stages::makeHighPass (dsp.exciterFreq, rate, stages::exciterDivisor)));
        EXPECT_TRUE (sameCoefficients (dsp.exciterLowpass, stages::makeExciterLowpass (rate)));
        EXPECT_TRUE (sameCoefficients (band (dsp, 9), stages::makePeakingBand (3.5f, 1.41f, 16000.0f, rate)));
        EXPECT_TRUE (sameCoefficients (band (dsp, 0), BiquadCoefficients {})); // 0 dB: the identity
        EXPECT_FLOAT_EQ (dsp.exciterAttackCoeff, std::exp (-1.0f / ((float) rate * 0.001f)));
        EXPECT_FLOAT_EQ (dsp.exciterReleaseCoeff, std::exp (-1.0f / ((float) rate * 0.02f)));
    }

    // The loop ends at 96 kHz, so these setters must design for that rate.
    dsp.setEqLowShelfGain (-6.0f);
    EXPECT_TRUE (sameCoefficients (dsp.lowShelfCoeffs, stages::makeLowShelf (dsp.eqLowShelfFreq, -6.0f, 96000.0)));
    dsp.setBassFreq (40.0f);
    EXPECT_TRUE (sameCoefficients (dsp.bassLowpass, stages::makeLowPass (40.0f, 96000.0, stages::butterworthDivisor)));
}

TEST_F (MasteringStages, OneBandUpdateChangesThatBandOnly)
{
    const auto before = dsp.paramEQCoeffs;
    dsp.paramEQGain[3] = 4.0f;
    dsp.paramEQQ[3] = 5.0f;
    // Indexes -1 and 10 lie outside the 10 bands, and after them all bands except 3 must be
    // unchanged.
    dsp.updateParamEQBand (3);
    dsp.updateParamEQBand (-1);
    dsp.updateParamEQBand (10);

    for (int b = 0; b < 10; ++b)
    {
        const BiquadCoefficients old { before.b0[b], before.b1[b], before.b2[b], before.a1[b], before.a2[b] };
        // This requires each other band to be identical and band 3 to differ from its old design.
        EXPECT_EQ (sameCoefficients (band (dsp, b), old), b != 3) << b;
    }
    EXPECT_TRUE (sameCoefficients (band (dsp, 3), stages::makePeakingBand (4.0f, 5.0f, 250.0f, 48000.0)));
}

// The gates inside the EQ stages: bands and shelves whose gain is effectively
// zero are skipped, and the slope counts the high-pass stages.
TEST_F (MasteringStages, EqualisersSkipWhatIsEffectivelyFlat)
{
    struct Case
    {
        std::string name;
        std::function<void (MasteringDSP&)> set;
        std::function<void (MasteringDSP&, float&, float&)> stage;
        // true means every output sample must equal its input bit for bit.
        bool unchanged;
    };

    auto paramEQ = [] (MasteringDSP& d, float& l, float& r) { d.processParametricEQ (l, r); };
    auto preEQ = [] (MasteringDSP& d, float& l, float& r) { d.processEQ (l, r); };
    auto flatPreEQ = [] (MasteringDSP& d) { d.eqHighPassSlope = 0; d.eqLowShelfGain = 0.0f; d.eqHighShelfGain = 0.0f; };

    // A band gate lets 0.01 dB through but skips 0.005 dB. A shelf gate skips exactly 0.01 dB but
    // applies 0.02 dB. So the band threshold is above 0.005 and at most 0.01, and the shelf
    // threshold is at least 0.01 and below 0.02. A slope of 1 alone runs one high-pass stage.
    const std::vector<Case> cases = {
        { "all bands at 0 dB", [] (MasteringDSP& d) { std::fill (std::begin (d.paramEQGain), std::end (d.paramEQGain), 0.0f); }, paramEQ, true },
        { "a band at 0.005 dB", [] (MasteringDSP& d) { std::fill (std::begin (d.paramEQGain), std::end (d.paramEQGain), 0.0f); d.paramEQGain[5] = 0.005f; }, paramEQ, true },
        { "a band at 0.01 dB", [] (MasteringDSP& d) { std::fill (std::begin (d.paramEQGain), std::end (d.paramEQGain), 0.0f); d.paramEQGain[5] = 0.01f; }, paramEQ, false },
        { "slope 0, flat shelves", flatPreEQ, preEQ, true },
        { "low shelf at exactly 0.01 dB", [&] (MasteringDSP& d) { flatPreEQ (d); d.eqLowShelfGain = 0.01f; }, preEQ, true },
        { "high shelf at 0.02 dB", [&] (MasteringDSP& d) { flatPreEQ (d); d.eqHighShelfGain = 0.02f; }, preEQ, false },
        { "slope 1", [&] (MasteringDSP& d) { flatPreEQ (d); d.eqHighPassSlope = 1; }, preEQ, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MasteringDSP d;
        // The settings are applied before prepareToPlay so the coefficients are designed from
        // them.
        c.set (d);
        d.prepareToPlay (48000.0, 512);

        bool same = true;
        // 4800 frames is 0.1 s at 48 kHz, with different signals on left and right.
        for (int i = 0; i < 4800; ++i)
        {
            const float x = 0.5f * std::sin (0.01f * (float) i), y = 0.3f * std::cos (0.37f * (float) i);
            float l = x, r = y;
            c.stage (d, l, r);
            same = same && l == x && r == y;
        }
        EXPECT_EQ (same, c.unchanged);
    }
}

// processBlock runs the 10-band EQ and the pre-EQ a block at a time; the
// per-frame helpers must give the same samples.
TEST_F (MasteringStages, EQBlocksMatchThePerFrameHelpers)
{
    struct Case
    {
        const char* name;
        std::function<void (MasteringDSP&)> set;
        // Points at the per-frame helper that the case compares against processBlock.
        void (MasteringDSP::*frame) (float&, float&) noexcept;
    };
    const Case cases[] = {
        { "10-band EQ", [] (MasteringDSP& d) {
             d.paramEQEnabled = true;
             for (int b = 0; b < 10; ++b)
                 d.paramEQGain[b] = b == 4 ? 0.0f : (float) (b - 5);
             d.paramEQQ[2] = 7.0f; },
          &MasteringDSP::processParametricEQ },
        { "pre-EQ, four high-pass stages and both shelves", [] (MasteringDSP& d) {
             d.eqEnabled = true;
             d.eqHighPassSlope = 4;
             d.eqHighPassFreq = 120.0f;
             d.eqLowShelfGain = 4.0f;
             d.eqHighShelfGain = -3.0f; },
          &MasteringDSP::processEQ },
        { "pre-EQ, high shelf only", [] (MasteringDSP& d) {
             d.eqEnabled = true;
             d.eqHighPassSlope = 0;
             d.eqLowShelfGain = 0.0f;
             d.eqHighShelfGain = 5.0f; },
          &MasteringDSP::processEQ },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MasteringDSP chain, frames;
        // Both processors get identical settings and designs; chain runs whole blocks and frames
        // runs the helper sample by sample.
        for (auto* d : { &chain, &frames })
        {
            switchAllStagesOff (*d);
            c.set (*d);
            d->prepareToPlay (48000.0, 512);
        }
        chain.limiterEnabled = false;
        chain.saveSettings();
        takeSnapshot (chain);

        // A fixed seed gives the same noise on every run, and b is copied from a before a is
        // processed.
        std::mt19937 rng (5);
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        for (int block = 0; block < 8; ++block)
        {
            fillNoise (a, rng, 0.5f);
            b.makeCopyOf (a);
            chain.processBlock (a);
            for (int i = 0; i < 512; ++i)
            {
                float l = b.getSample (0, i), r = b.getSample (1, i);
                (frames.*c.frame) (l, r);
                // the chain clamps its output; these samples stay inside
                ASSERT_EQ (a.getSample (0, i), juce::jlimit (-0.9886f, 0.9886f, l)) << block << " " << i;
                ASSERT_EQ (a.getSample (1, i), juce::jlimit (-0.9886f, 0.9886f, r)) << block << " " << i;
            }
        }
    }
}

TEST_F (MasteringStages, HighPassCascadeDropsThreeDecibelsPerStageAtItsCorner)
{
    for (int slope : { 1, 2, 4 })
    {
        MasteringDSP d;
        d.eqHighPassSlope = slope;
        d.eqLowShelfGain = d.eqHighShelfGain = 0.0f;
        d.prepareToPlay (48000.0, 512);

        // Amplitude of the corner frequency once settled, by correlation over whole cycles.
        const double w = 2.0 * juce::MathConstants<double>::pi * d.eqHighPassFreq / 48000.0;
        double re = 0.0, im = 0.0;
        // settle is 24000 samples (0.5 s). cycles is the number of samples in 100 periods of the
        // corner frequency, so the sums cover close to whole periods.
        const int settle = 24000, cycles = (int) std::round (100.0 * 2.0 * juce::MathConstants<double>::pi / w);
        for (int i = 0; i < settle + cycles; ++i)
        {
            float l = (float) std::sin (w * i), r = l;
            d.processEQ (l, r);
            if (i >= settle)
            {
                re += l * std::cos (w * i);
                im += l * std::sin (w * i);
            }
        }
        // The amplitude is 2 * |sum| / N, and each stage should cost 3.0103 dB; for example, a
        // slope of 4 expects -12.04 dB, an amplitude of about 0.25.
        EXPECT_NEAR (20.0 * std::log10 (2.0 * std::hypot (re, im) / cycles), -3.0103 * slope, 0.05) << slope;
    }
}

//==============================================================================
TEST_F (MasteringStages, AutomaticMakeupIsHalfTheReductionAtFullScale)
{
    // The reduction of a 0 dB signal with threshold -25.2 dB and ratio 9.9 is 25.2 * (1 - 1/9.9),
    // about 22.65 dB. Half of it is about 11.33 dB.
    EXPECT_NEAR (dsp.getAutoMakeupGain(), 0.5 * 25.2 * (1.0 - 1.0 / 9.9), 1e-4);

    // The compressor uses it in place of the fixed make-up: same output as the
    // fixed make-up set to that value.
    MasteringDSP fixed;
    dsp.compAutoMakeup = true;
    fixed.compAutoMakeup = false;
    fixed.compMakeup = dsp.getAutoMakeupGain();
    // Both processors are prepared the same way with the limiter off, so only the make-up choice
    // differs between them. Their outputs must then match exactly for 20 blocks.
    for (auto* d : { &dsp, &fixed })
    {
        d->limiterEnabled = false;
        d->prepareToPlay (48000.0, 512);
    }

    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        fillSine (a, 220.0f, 0.4f, block * 512);
        b.makeCopyOf (a);
        dsp.processBlock (a);
        fixed.processBlock (b);
        ASSERT_EQ (maxAbsDifference (a, b), 0.0f) << block;
    }
}

//==============================================================================
// A sine of peak 1.5 into the LIMITER alone: the envelope holds it near the
// ceiling, the output clamp takes what passes, and limiterGain falls to the
// envelope's lowest value, never rising while LOUDER is off.
TEST_F (MasteringStages, LimiterHoldsALoudSineAndLimiterGainFollows)
{
    // Only the limiter runs, so the 1.5 peak reaches it unchanged.
    switchAllStagesOff (dsp);
    dsp.limiterEnabled = true;
    dsp.saveSettings();

    juce::AudioBuffer<float> block (2, 512);
    float previousGain = 1.0f, lastPeak = 0.0f;
    for (int b = 0; b < 94; ++b) // one second
    {
        fillSine (block, 1000.0f, 1.5f, b * 512);
        dsp.processBlock (block);
        const float gain = dsp.limiterGain.load();
        // limiterGain is read after each block and may stay level or fall, never rise.
        ASSERT_LE (gain, previousGain) << b;
        previousGain = gain;
        lastPeak = block.getMagnitude (0, 512);
    }

    EXPECT_LE (lastPeak, MasteringDSP::outputClampLevel);
    // With the construction ceiling 0.9885, the gain must settle between about 0.659 (ceiling /
    // 1.5) and 0.719.
    EXPECT_GT (previousGain, dsp.limCeilingGain / 1.5f);
    EXPECT_LT (previousGain, dsp.limCeilingGain / 1.5f + 0.06f);

    dsp.prepareToPlay (48000.0, 512);
    // prepareToPlay resets the reported gain to 1.
    EXPECT_EQ (dsp.limiterGain.load(), 1.0f);
}

// Only LOUDER moves limiterGain back up once the loud passage is over.
TEST_F (MasteringStages, LouderLetsLimiterGainRiseAgain)
{
    // The same loud-then-quiet sequence runs once with the compressor off and once with it on.
    // Only with it on may the gain climb back above 0.99; otherwise it must stay exactly where the
    // loud part left it.
    for (bool louder : { false, true })
    {
        SCOPED_TRACE (louder);
        MasteringDSP d;
        d.prepareToPlay (48000.0, 512);
        switchAllStagesOff (d);
        d.limiterEnabled = true;
        d.compressorEnabled = louder;
        d.compMix = 0.0f; // the limiter sees the sine as it comes
        d.saveSettings();

        juce::AudioBuffer<float> block (2, 512);
        for (int b = 0; b < 40; ++b)
        {
            fillSine (block, 1000.0f, 1.5f, b * 512);
            d.processBlock (block);
        }
        const float loud = d.limiterGain.load();
        EXPECT_LT (loud, 0.75f);

        for (int b = 0; b < 40; ++b)
        {
            fillSine (block, 1000.0f, 0.05f, b * 512);
            d.processBlock (block);
        }
        if (louder)
            EXPECT_GT (d.limiterGain.load(), 0.99f);
        else
            EXPECT_EQ (d.limiterGain.load(), loud);
    }
}

//==============================================================================
// Every stage at the ends of its ranges on loud noise: no stage output turns
// non-finite, and the chain's output stays inside the clamp. Checked stage by
// stage, since the chain's own clamp would hide a stage that failed.
TEST_F (MasteringStages, StagesAtTheirExtremesStayFiniteOnLoudNoise)
{
    struct Extremes
    {
        std::string name;
        std::function<void (MasteringDSP&)> set;
    };

    // Sets every stage to the top of its range. limInputGain is +12 dB, a gain of about 3.98, and
    // a ceiling gain of 0.5 is about -6.02 dB.
    auto highest = [] (MasteringDSP& d) {
        std::fill (std::begin (d.paramEQGain), std::end (d.paramEQGain), 12.0f);
        std::fill (std::begin (d.paramEQQ), std::end (d.paramEQQ), 10.0f);
        d.eqHighPassFreq = 300.0f;
        d.eqHighPassSlope = 4;
        d.eqLowShelfFreq = 300.0f;
        d.eqLowShelfGain = 6.0f;
        d.eqHighShelfFreq = 16000.0f;
        d.eqHighShelfGain = 6.0f;
        d.satDrive = 2.0f;
        d.satMix = d.satTone = d.satSmoothing = d.satAsymmetry = 1.0f;
        d.bassAmount = d.bassHarmonics = d.bassDrive = 1.0f;
        d.bassFreq = 120.0f;
        d.compThreshold = -40.0f;
        d.compRatio = 20.0f;
        d.compKnee = 12.0f;
        d.compAttackMs = 0.1f;
        d.compReleaseMs = 10.0f;
        d.compMakeup = 24.0f;
        d.compMix = 1.0f;
        d.densAmount = 2.0f;
        d.densAttackMs = 0.1f;
        d.densReleaseMs = 10.0f;
        d.densSaturation = d.densMix = d.densTransient = 1.0f;
        d.exciterAmount = d.exciterHarmonics = d.exciterMix = 1.0f;
        d.exciterFreq = 12000.0f;
        d.clipEnabled = true;
        d.clipAmount = d.clipKnee = d.clipMix = 1.0f;
        d.clipDrive = 18.0f;
        d.limInputGain = std::pow (10.0f, 12.0f / 20.0f);
        d.limCeilingGain = 0.5f;
    };

    // Sets the bottom of each range, using small non-zero amounts where a stage might otherwise do
    // nothing.
    auto lowest = [] (MasteringDSP& d) {
        std::fill (std::begin (d.paramEQGain), std::end (d.paramEQGain), -12.0f);
        std::fill (std::begin (d.paramEQQ), std::end (d.paramEQQ), 0.5f);
        d.eqHighPassFreq = 20.0f;
        d.eqHighPassSlope = 0;
        d.eqLowShelfFreq = 60.0f;
        d.eqLowShelfGain = -12.0f;
        d.eqHighShelfFreq = 2000.0f;
        d.eqHighShelfGain = -12.0f;
        d.satDrive = 0.01f;
        d.satMix = d.satTone = d.satSmoothing = d.satAsymmetry = 0.0f;
        d.bassAmount = 0.01f;
        d.bassHarmonics = d.bassDrive = 0.0f;
        d.bassFreq = 40.0f;
        d.compThreshold = 0.0f;
        d.compRatio = 1.0f;
        d.compKnee = 0.0f;
        d.compAttackMs = 100.0f;
        d.compReleaseMs = 1000.0f;
        d.compAutoMakeup = true;
        d.compMix = 0.0f;
        d.densAmount = 0.01f;
        d.densAttackMs = 50.0f;
        d.densReleaseMs = 500.0f;
        d.densSaturation = d.densMix = 0.0f;
        d.densTransient = -1.0f;
        d.exciterAmount = 0.001f;
        d.exciterHarmonics = d.exciterMix = 0.0f;
        d.exciterFreq = 2000.0f;
        d.clipEnabled = true;
        d.clipAmount = 0.01f;
        d.clipKnee = d.clipMix = 0.0f;
        d.clipDrive = 0.0f;
        d.limInputGain = 1.0f;
        d.limCeilingGain = 1.0f;
    };

    const std::vector<Extremes> extremes = {
        { "highest", highest },
        { "lowest", lowest },
        { "highest, darkest tone, negative transients", [&] (MasteringDSP& d) { highest (d); d.satTone = 0.0f; d.densTransient = -1.0f; d.bassHarmonics = 0.0f; d.compAutoMakeup = true; } },
    };

    using Stage = std::function<void (MasteringDSP&, juce::AudioBuffer<float>&)>;
    // Wraps a per-frame stage so it runs over a whole buffer, with channel 0 as left and channel 1
    // as right.
    auto perFrame = [] (void (MasteringDSP::*f) (float&, float&)) {
        return Stage ([f] (MasteringDSP& d, juce::AudioBuffer<float>& b) {
            for (int i = 0; i < b.getNumSamples(); ++i)
                (d.*f) (b.getWritePointer (0)[i], b.getWritePointer (1)[i]);
        });
    };
    // Each block passes through these stages in this order, and finiteness is checked after each
    // one so the failing stage is named.
    const std::vector<std::pair<std::string, Stage>> chain = {
        { "10-band EQ", perFrame (&MasteringDSP::processParametricEQ) },
        { "pre-EQ", perFrame (&MasteringDSP::processEQ) },
        { "WARMTH", [] (MasteringDSP& d, juce::AudioBuffer<float>& b) { d.processSaturation (b); } },
        { "BASS", perFrame (&MasteringDSP::processBass) },
        { "LOUDER", perFrame (&MasteringDSP::processCompressor) },
        { "PUNCH", perFrame (&MasteringDSP::processDensity) },
        { "EXCITER", perFrame (&MasteringDSP::processExciter) },
        { "CLIP", perFrame (&MasteringDSP::processClip) },
        { "LIMITER", [] (MasteringDSP& d, juce::AudioBuffer<float>& b) { d.processLimiter (b); } },
    };

    // One generator serves all 18 runs (3 extremes, 3 rates, 2 levels). Each run gets different
    // noise, but the whole sequence is fixed by the seed.
    std::mt19937 rng (11);
    for (const auto& e : extremes)
        for (double rate : { 22050.0, 44100.0, 96000.0 })
            for (float level : { 4.0f, 1000.0f })
            {
                SCOPED_TRACE (e.name + " at " + std::to_string ((int) rate) + " Hz, noise level " + std::to_string (level));
                MasteringDSP d;
                e.set (d);
                d.prepareToPlay (rate, 512); // recomputes every coefficient and time constant
                // Taken after prepareToPlay, so the audio side holds the extreme values before the
                // first block.
                takeSnapshot (d);

                juce::AudioBuffer<float> block (2, 512);
                for (int b = 0; b < 20; ++b)
                {
                    fillNoise (block, rng, level);
                    for (const auto& [name, stage] : chain)
                    {
                        stage (d, block);
                        ASSERT_TRUE (allFinite (block)) << name << " in block " << b;
                    }

                    // The whole chain then gets fresh noise, and its output must be finite and
                    // inside the output clamp even at a noise level of 1000.
                    fillNoise (block, rng, level);
                    d.processBlock (block);
                    ASSERT_TRUE (allFinite (block));
                    ASSERT_LE (block.getMagnitude (0, 512), MasteringDSP::outputClampLevel);
                }
            }
}
