/*
 * Checks that OversampledLimiter's fused oversample-and-limit pass gives bit-identical results to
 * JUCE's oversampler followed by stages::processLimiterBlock. A parameterised suite runs several
 * synthetic signals, sample rates, block sizes, gains and ceilings through both paths via run().
 * run() feeds the signal block by block and carries one envelope value from block to block. It
 * records each block's returned smallest envelope and the envelope after it. Further tests check
 * the unrolled-layout check against JUCE's half-band designs, check that prepare() refuses an
 * oversampler with other coefficients and then leaves audio untouched, and check that MasteringDSP
 * sounds the same whether or not its fused limiter is prepared.
 */
#include "MasteringTestSupport.h"
#include "dsp/OversampledLimiter.h"
#include "dsp/StageLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    using Signal = std::function<void (std::vector<float>& left, std::vector<float>& right, double sampleRate)>;

    void noise (std::vector<float>& l, std::vector<float>& r, double)
    {
        // The fixed seed gives both paths and every run the same noise. The ±1.5 range goes beyond
        // full scale, so the limiter is driven.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> u (-1.5f, 1.5f);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = u (rng);
            r[i] = u (rng);
        }
    }

    void sinesNearNyquist (std::vector<float>& l, std::vector<float>& r, double sr)
    {
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The left frequency is given in cycles per sample, so it sits at 0.49 of the rate at
            // any rate. The right sits 1500 Hz below Nyquist, for example 22500 Hz at 48 kHz.
            l[i] = 1.2f * (float) std::sin (twoPi * 0.49 * (double) i);
            r[i] = 0.9f * (float) std::sin (twoPi * (0.5 * sr - 1500.0) / sr * (double) i + 0.7);
        }
    }

    /** Kick, bass line, chords and hats, with louder and quieter passages. */
    void programme (std::vector<float>& l, std::vector<float>& r, double sr)
    {
        std::mt19937 rng (8);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double t = (double) i / sr;
            // The beat restarts every 0.25 s. The kick's instantaneous frequency is 50 +
            // 39·e^(-30·beat) Hz, so it falls from about 89 Hz to 50 Hz within each beat.
            const double beat = std::fmod (t, 0.25);
            const double kick = std::sin (twoPi * (50.0 * beat + 1.3 * (1.0 - std::exp (-beat * 30.0)))) * std::exp (-beat * 12.0);
            const double bass = 0.35 * std::tanh (2.0 * std::sin (twoPi * 55.0 * t));
            const double pad = 0.08 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t));
            // The hats restart every 0.125 s and decay as e^(-80·t) within each one.
            const double hat = 0.15 * u (rng) * std::exp (-std::fmod (t, 0.125) * 80.0);
            // The level swings between 0.2 and 1.0 twice a second, which makes the louder and
            // quieter passages.
            const double section = 0.6 + 0.4 * std::sin (twoPi * t * 2.0);
            const double mono = (0.55 * kick + bass) * section;
            l[i] = (float) (mono + 1.1 * pad + 0.8 * hat);
            r[i] = (float) (mono + 0.9 * pad + 1.2 * hat);
        }
    }

    /** A loud burst, then silence long enough for every state to die out. */
    void burstThenSilence (std::vector<float>& l, std::vector<float>& r, double sr)
    {
        // The signal is zeroed from 0.2 s on (sample 9600 at 48 kHz), which leaves 0.55 s of
        // silence in a 0.75 s run.
        noise (l, r, sr);
        for (size_t i = (size_t) (0.2 * sr); i < l.size(); ++i)
            l[i] = r[i] = 0.0f;
    }

    // One parameter set. With flushDenormals false, the run goes without ScopedNoDenormals, so the
    // paths must also agree on denormal tails.
    struct Case
    {
        std::string name;
        Signal signal;
        double sampleRate;
        int blockSize;
        float inputGain, ceiling;
        bool flushDenormals = true;
    };

    // Lets gtest print a case by its name.
    std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.name; }

    // left and right hold the processed audio; smallest and envelopes get one entry per block.
    struct Run
    {
        std::vector<float> left, right, smallest, envelopes;
    };

    /** Runs the signal block by block through one limiter path. */
    template <typename Process>
    Run run (const Case& c, Process&& process)
    {
        // The optional means the flush-to-zero scope is entered only when the case asks for it,
        // and it then lasts for the whole run.
        std::optional<juce::ScopedNoDenormals> flush;
        if (c.flushDenormals)
            flush.emplace();

        Run out;
        // Every run is 0.75 s long, for example 36000 samples at 48 kHz. With 512-sample blocks
        // that is 70 full blocks and a last block of 160.
        const auto length = (size_t) (0.75 * c.sampleRate);
        out.left.resize (length);
        out.right.resize (length);
        c.signal (out.left, out.right, c.sampleRate);

        // The envelope starts at 1, meaning no gain reduction, and process updates it through the
        // reference so it carries into the next block.
        float envelope = 1.0f;
        for (size_t start = 0; start < length; start += (size_t) c.blockSize)
        {
            const auto n = (int) std::min ((size_t) c.blockSize, length - start);
            // process works in place on this slice and returns the smallest envelope it reached
            // within the block.
            out.smallest.push_back (process (out.left.data() + start, out.right.data() + start, n, envelope));
            out.envelopes.push_back (envelope);
        }
        return out;
    }

    Run runJuce (const Case& c)
    {
        // The oversampler is sized for the case's block size so every block fits.
        auto oversampler = OversampledLimiter::makeJuceOversampler (c.blockSize);
        return run (c, [&] (float* l, float* r, int n, float& envelope)
                    {
                        float* channels[] = { l, r };
                        return stages::processLimiterBlock (*oversampler, juce::dsp::AudioBlock<float> (channels, 2, (size_t) n),
                                                            c.inputGain, c.ceiling, envelope);
                    });
    }

    Run runFused (const Case& c, OversampledLimiter::Lanes lanes)
    {
        OversampledLimiter limiter;
        // EXPECT_TRUE records a failed prepare but lets the run go ahead.
        EXPECT_TRUE (limiter.prepare());
        return run (c, [&] (float* l, float* r, int n, float& envelope)
                    { return limiter.process (l, r, n, c.inputGain, c.ceiling, envelope, lanes); });
    }

    /** The index of the first value whose bits differ, or -1. */
    long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Vectors of different lengths count as differing at index 0.
        if (a.size() != b.size())
            return 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                return (long) i;
        return -1;
    }

    class FusedAgainstJuce : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

// JUCE's oversampler followed by the gain law is the reference: the fused pass
// must give the same bits, tails included, on either kind of lanes.
TEST_P (FusedAgainstJuce, GivesTheSameBitsAsJuceOversamplerAndTheGainLaw)
{
    const auto& c = GetParam();
    // The reference is computed once, and each kind of lanes is compared against it.
    const auto reference = runJuce (c);

    for (auto lanes : { OversampledLimiter::Lanes::simd, OversampledLimiter::Lanes::plain })
    {
        SCOPED_TRACE (lanes == OversampledLimiter::Lanes::simd ? "SIMD lanes" : "plain lanes");
        const auto fused = runFused (c, lanes);

        EXPECT_EQ (firstDifference (fused.left, reference.left), -1) << "left";
        EXPECT_EQ (firstDifference (fused.right, reference.right), -1) << "right";
        EXPECT_EQ (firstDifference (fused.smallest, reference.smallest), -1) << "smallest envelope of a block";
        EXPECT_EQ (firstDifference (fused.envelopes, reference.envelopes), -1) << "envelope after a block";
    }

    // Each case either drives the limiter hard or stays well below its
    // ceiling (where every frame takes the release shortcut).
    std::vector<float> left (reference.left.size()), right (reference.right.size());
    // run() processed its own copy in place, so the raw input is made again here to measure its
    // peak.
    c.signal (left, right, c.sampleRate);
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });

    const float smallest = *std::min_element (reference.smallest.begin(), reference.smallest.end());
    // Above 1.2 times the ceiling, some block must have pulled the gain below 0.99; noise peaking
    // near 1.5 against 1.2·0.98855 ≈ 1.186 is such a case. Otherwise every block's smallest
    // envelope must be exactly 1.
    if (peak * c.inputGain > 1.2f * c.ceiling)
        EXPECT_LT (smallest, 0.99f);
    else
        EXPECT_EQ (smallest, 1.0f) << "peak " << peak * c.inputGain;
}

// The cases vary rate, gain and ceiling, and include blocks of 17 samples and of single samples
// and one run that keeps denormals. Each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P (
    Signals,
    FusedAgainstJuce,
    ::testing::Values (Case { "noise_48k_512", noise, 48000.0, 512, 1.0f, 0.98855f },
                       Case { "noise_44k1_64", noise, 44100.0, 64, 1.0f, 0.98855f },
                       Case { "sinesNearNyquist_48k_512", sinesNearNyquist, 48000.0, 512, 1.0f, 0.98855f },
                       Case { "sinesNearNyquist_96k_480", sinesNearNyquist, 96000.0, 480, 1.5f, 0.5f },
                       Case { "programme_48k_512_unityGain", programme, 48000.0, 512, 1.0f, 0.98855f },
                       Case { "programme_48k_512_hotterInput", programme, 48000.0, 512, 2.5f, 0.98855f },
                       Case { "programme_44k1_1024_lowCeiling", programme, 44100.0, 1024, 1.0f, 0.5f },
                       Case { "programme_96k_17_quietInput", programme, 96000.0, 17, 0.5f, 0.7f },
                       Case { "programme_48k_512_belowTheCeiling", programme, 48000.0, 512, 0.25f, 0.98855f },
                       Case { "burstThenSilence_48k_512", burstThenSilence, 48000.0, 512, 1.0f, 0.98855f },
                       Case { "burstThenSilence_48k_512_denormalsKept", burstThenSilence, 48000.0, 512, 1.0f, 0.98855f, false },
                       Case { "burstThenSilence_44k1_1", burstThenSilence, 44100.0, 1, 1.0f, 0.98855f }),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
TEST (OversampledLimiter, JuceDesignHasTheUnrolledLayout)
{
    for (int stage = 0; stage < OversampledLimiter::numStages; ++stage)
        for (bool up : { true, false })
        {
            SCOPED_TRACE ("stage " + std::to_string (stage) + (up ? " up" : " down"));
            // JUCE's own design for every stage and direction must pass the layout check that the
            // fused code relies on.
            EXPECT_TRUE (OversampledLimiter::hasUnrolledLayout (OversampledLimiter::designStage (stage, up), stage, up));
        }
}

// The unrolled code cannot follow a design of another shape: such a design is
// refused, whatever differs.
TEST (OversampledLimiter, RefusesADesignOfAnotherShape)
{
    using Design = juce::dsp::FilterDesign<float>;
    struct Shape
    {
        std::string name;
        std::function<Design::IIRPolyphaseAllpassStructure()> make;
        int stage;
        bool up;
    };

    // Each entry changes one thing: the section count, the stage index, the direction, an all-pass
    // section, the delayed path's leading delay, or a stage index past the last.
    const std::vector<Shape> shapes = {
        { "a steeper design with more sections", [] { return Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.05f, -120.0f); }, 0, true },
        { "another stage's design", [] { return OversampledLimiter::designStage (0, true); }, 1, true },
        { "the down design where the up one belongs", [] { return OversampledLimiter::designStage (2, false); }, 2, true },
        { "a section that is not an all-pass", [] {
             auto d = OversampledLimiter::designStage (1, true);
             // A b1 of 0.1 breaks the mirrored numerator (0.5, 0, 1) that this denominator needs
             // for an all-pass.
             d.directPath.set (1, new juce::dsp::IIR::Coefficients<float> (0.5f, 0.1f, 1.0f, 1.0f, 0.0f, 0.5f));
             return d; }, 1, true },
        { "a delayed path without its leading delay", [] {
             auto d = OversampledLimiter::designStage (3, false);
             // This is a valid second-order all-pass, but it takes the place of the delayed path's
             // first section.
             d.delayedPath.set (0, new juce::dsp::IIR::Coefficients<float> (0.3f, 0.0f, 1.0f, 1.0f, 0.0f, 0.3f));
             return d; }, 3, false },
        { "a stage that does not exist", [] { return OversampledLimiter::designStage (3, true); }, 4, true },
    };

    for (const auto& s : shapes)
        EXPECT_FALSE (OversampledLimiter::hasUnrolledLayout (s.make(), s.stage, s.up)) << s.name;
}

// prepare() runs a probe through the reference it is given; an oversampler made
// otherwise (here at the lower quality, so other coefficients) is refused, and
// a limiter that refused leaves the audio alone.
TEST (OversampledLimiter, RefusesToProcessWhenItDoesNotMatchItsReference)
{
    OversampledLimiter limiter;
    auto same = OversampledLimiter::makeJuceOversampler (512);
    EXPECT_TRUE (limiter.prepare (same.get(), 512));

    // isMaxQuality false selects JUCE's lower-quality half-band filters, so the coefficients
    // differ from the reference's.
    juce::dsp::Oversampling<float> lowerQuality (2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    lowerQuality.initProcessing (512);
    EXPECT_FALSE (limiter.prepare (&lowerQuality, 512));
    // A refused prepare also undoes the earlier successful one.
    EXPECT_FALSE (limiter.isPrepared());

    std::vector<float> left (64, 2.0f), right (64, -2.0f);
    float envelope = 0.5f;
    // An unprepared limiter returns 1 and keeps both the envelope and the samples, even samples
    // beyond the ceiling.
    EXPECT_EQ (limiter.process (left.data(), right.data(), 64, 1.0f, 0.5f, envelope), 1.0f);
    EXPECT_EQ (envelope, 0.5f);
    EXPECT_EQ (left, std::vector<float> (64, 2.0f));
    EXPECT_EQ (right, std::vector<float> (64, -2.0f));
}

// The processor takes the fused pass once prepared, and its output is what it
// would be through JUCE's oversampler, whole blocks and longer ones alike.
TEST (OversampledLimiter, TheProcessorSoundsTheSameThroughEitherPath)
{
    mastering_test::ScopedMasteringEnvironment env;
    MasteringDSP fused, juceOnly;
    for (auto* d : { &fused, &juceOnly })
    {
        d->clipEnabled = true;
        // The clip stage is saved as on before prepareToPlay, so both processors start from the
        // same settings.
        d->saveSettings();
        d->prepareToPlay (48000.0, 512);
    }
    ASSERT_TRUE (fused.fusedLimiter.isPrepared());
    juceOnly.fusedLimiter = OversampledLimiter(); // unprepared: the processor keeps to JUCE's oversampler

    std::vector<float> left (48000), right (48000);
    programme (left, right, 48000.0);
    juce::AudioBuffer<float> a (2, 1300), b (2, 1300);
    // Blocks of 1300 samples are longer than the 512 given to prepareToPlay. The loop takes 36 of
    // them from one second of programme and leaves the trailing 1200 samples out.
    for (size_t start = 0; start + 1300 <= left.size(); start += 1300)
    {
        for (auto* buffer : { &a, &b })
        {
            // Both buffers get the same input, scaled by 1.8 so the limiter has work to do.
            buffer->copyFrom (0, 0, left.data() + start, 1300, 1.8f);
            buffer->copyFrom (1, 0, right.data() + start, 1300, 1.8f);
        }
        fused.processBlock (a);
        juceOnly.processBlock (b);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 1300), 0) << "block at " << start;
    }
    // The limiter's gain and envelope state must also match exactly after the last block.
    EXPECT_EQ (fused.limiterGain.load(), juceOnly.limiterGain.load());
    EXPECT_EQ (fused.limiterEnvelope, juceOnly.limiterEnvelope);
}
