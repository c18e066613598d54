/*
 * Tests the stage kernels (warmth, punch, exciter, bass, clip and the LOUDER compressor) by
 * wrapping each make-kernel and process-sample pair into a mono function that owns its state.
 * Those functions are compared with independent double-precision renderings and checked for time
 * constants, the compressor's static curve and ballistics, what each stage adds and where, and
 * output bounds and finiteness at the ends of every parameter range. The last test requires the
 * block forms of bass, exciter and compressor to match their per-sample steps bit for bit,
 * carrying state across blocks of uneven length.
 */
#include "dsp/StageCoefficients.h"
#include "dsp/StageKernels.h"

#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace stages;

namespace
{
    constexpr double sr = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    // One-pole coefficient exp(-1/(rate·ms/1000)): after ms milliseconds a step has closed all but
    // e^-1 of its gap. At 48 kHz and 5 ms that is exp(-1/240).
    float timeCoefficient (double rate, float ms) { return std::exp (-1.0f / ((float) rate * ms * 0.001f)); }

    // A programme that exercises every branch: a sine with bursts and a silent gap.
    std::vector<float> testSignal (int n, float level, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Noise is added in runs of 700 samples, one run in three, and the signal is zero in
            // runs of 1900 samples, one run in five.
            const bool burst = (i / 700) % 3 == 0, gap = (i / 1900) % 5 == 4;
            x[(size_t) i] = gap ? 0.0f : level * (0.6f * (float) std::sin (2.0 * pi * 220.0 * i / sr) + (burst ? 0.4f * noise (rng) : 0.0f));
        }
        return x;
    }

    // Amplitude of frequency f in x (one DFT bin over the whole signal).
    double amplitudeAt (const std::vector<float>& x, double f)
    {
        std::complex<double> acc;
        for (size_t i = 0; i < x.size(); ++i)
            acc += (double) x[i] * std::polar (1.0, -2.0 * pi * f * (double) i / sr);
        // For a sine of amplitude a at a frequency with whole cycles in x, this returns a.
        return 2.0 * std::abs (acc) / (double) x.size();
    }

    // Independent double-precision renderings of the stages, from their formulas.
    struct ReferenceWarmth
    {
        double drive, mix, tone, smoothing, asymmetry, dcCoeff;
        // States start at zero, as the mono stages' captured states do.
        double smoothed = 0, toneLowpass = 0, dcBlock = 0;

        double process (double x0)
        {
            // Drive is doubled, and the pre-gain then runs from 1 to 1 + 1.5·d.
            const double d = 2.0 * drive, g = 1.0 + 1.5 * d;
            // The hold at the turning point is checked on its own; these inputs stay below it.
            double x = g * x0, y = x + 0.15 * std::abs (x) * x * d * asymmetry - (1.0 - 0.5 * asymmetry) * 0.08 * d * x * x * x;
            // Above 0.8 the excess e is compressed to e/(2e+1) and the result capped at 1.0. For
            // |y| = 1.3 the excess 0.5 becomes 0.25, giving 1.05, which is capped to 1.0.
            if (std::abs (y) > 0.8)
                y = std::copysign (std::min (0.8 + (std::abs (y) - 0.8) / (2.0 * (std::abs (y) - 0.8) + 1.0), 1.0), y);
            // One-pole smoother whose rate runs from 0.05 to 0.3 with smoothing, then blended with
            // the raw shape by 0.7·smoothing.
            smoothed += (y - smoothed) * (0.25 * smoothing + 0.05);
            const double v = smoothed * 0.7 * smoothing + (1.0 - 0.7 * smoothing) * y;
            toneLowpass += (v - toneLowpass) * (0.2 * tone + 0.05);
            const double t = 2.0 * tone - 1.0;
            // t runs from -1 to 1. Below zero it crossfades towards the low-passed signal (t = -1
            // gives only the low-pass); above zero it adds 0.3·t of the part above it.
            const double u = t < 0 ? v * (t + 1.0) - t * toneLowpass : v + (v - toneLowpass) * t * 0.3;
            const double out = u - dcBlock;
            // The DC blocker is a one-pole high-pass: dcBlock becomes u - dcCoeff·out. With
            // dcCoeff = 1 - 20/sr its time constant is sr/20 samples, or 50 ms.
            dcBlock = u - dcCoeff * (u - dcBlock);
            // The dry share is the undriven input x0.
            return (1.0 - mix) * x0 + mix * out;
        }
    };

    struct ReferenceDensity
    {
        double amount, attack, release, saturation, mix, transient;
        double e = 0;

        double process (double x)
        {
            const double ax = std::abs (x);
            // The envelope moves towards |x| with the attack coefficient while rising and the
            // release coefficient while falling.
            e = ax + (e - ax) * (e < ax ? attack : release);
            // The transient gain follows how far |x| is above its envelope, scaled by 4·transient,
            // clamped to 0.3 through 3; a negative transient softens attacks.
            double y = std::clamp (1.0 + 4.0 * transient * (ax - e), 0.3, 3.0) * x;
            const double b = 2.0 * amount * saturation;
            if (std::abs (y) >= 0.2)
                y = std::copysign (0.2 + (std::abs (y) - 0.2) / (3.0 * b * (std::abs (y) - 0.2) + 1.0), y);
            // A soft limit y/(|y|·amount + 1), then a makeup of 1 + 1.2·amount, mixed with the dry
            // input.
            return y / (std::abs (y) * amount + 1.0) * (1.0 + 1.2 * amount) * mix + (1.0 - mix) * x;
        }
    };

    struct ReferenceBiquad
    {
        double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;

        // Coefficients come from the float design, so only the processing precision differs from
        // the kernel's.
        explicit ReferenceBiquad (const BiquadCoefficients& c) : b0 (c.b0), b1 (c.b1), b2 (c.b2), a1 (c.a1), a2 (c.a2) {}

        double process (double x)
        {
            // Transposed direct form II: s1 and s2 carry the two delayed partial sums.
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct ReferenceExciter
    {
        ReferenceBiquad hp, pre, post;
        double attack, release, amount, harmonics, mix, e = 0;

        double shaper (double x, double drive, double t) const
        {
            // The tanh bounds p to ±1.4 before the even (p·|p|) and odd (p³) terms are formed.
            const double p = 1.4 * std::tanh (x * drive * t * 0.7), even = 0.8 * p * std::abs (p), odd = 0.5 * p * p * p;
            // harmonics crossfades between two weightings of the even and odd terms.
            return (0.1 * even * std::abs (even) + 0.4 * even + 0.5 * odd) * harmonics + (0.7 * even + 0.3 * odd) * (1.0 - harmonics);
        }

        double process (double x)
        {
            const double h = hp.process (x), ah = std::abs (h);
            const double c = e < ah ? attack : release;
            e = (1.0 - c) * ah + c * e;
            // t rises above 1 only while the high band exceeds its envelope; drive runs from 3 to
            // 15 as amount goes from 0 to 1.
            const double t = 1.0 + 2.0 * std::max (0.0, ah - e), drive = 3.0 + 12.0 * amount;
            // Twofold oversampling: the high band, doubled, and a zero are run through the
            // low-pass designed for twice the rate.
            const double u0 = pre.process (2.0 * h), u1 = pre.process (0.0);
            post.process (shaper (u0, drive, t));
            // Both shaped samples pass the second low-pass, and only the second output is kept.
            const double z = post.process (shaper (u1, drive, t));
            // The same ±0.95 bound that exciterOutputLimit gives the kernel's result, as the
            // zero-mix test checks.
            return std::clamp (x + 1.2 * amount * z * mix, -0.95, 0.95);
        }
    };

    ExciterKernel exciterKernel (float amount, float harmonics, float mix, float freq = 9900.0f)
    {
        // An exciter with a 1 ms attack and a 20 ms release, its high-pass at freq and its
        // low-pass at twice the test rate.
        return makeExciterKernel (makeHighPass (freq, sr, exciterDivisor), makeExciterLowpass (sr), timeCoefficient (sr, 1.0f),
                                  timeCoefficient (sr, 20.0f), amount, harmonics, mix);
    }

    // A stage as a mono sample function with its own state, for the tables below.
    using MonoStage = std::function<float (float)>;

    MonoStage warmthStage (float drive, float mix, float tone, float smoothing, float asymmetry)
    {
        // The DC coefficient 1 - 20/sr gives the blocker its 50 ms time constant.
        auto k = makeSaturationKernel (drive, mix, tone, smoothing, asymmetry, 1.0f - 20.0f / (float) sr);
        return [k, s = 0.0f, t = 0.0f, d = 0.0f] (float x) mutable { return processSaturationSample (k, x, s, t, d); };
    }

    MonoStage densityStage (float amount, float attackMs, float releaseMs, float saturation, float mix, float transient)
    {
        auto k = makeDensityKernel (amount, timeCoefficient (sr, attackMs), timeCoefficient (sr, releaseMs), saturation, mix, transient);
        return [k, e = 0.0f] (float x) mutable { return processDensitySample (k, x, e); };
    }

    MonoStage exciterStage (float amount, float harmonics, float mix, float freq = 9900.0f)
    {
        auto k = exciterKernel (amount, harmonics, mix, freq);
        // Each two-element array holds one biquad's state; e is the high band's envelope.
        return [k, hp = std::array<float, 2> {}, pre = std::array<float, 2> {}, post = std::array<float, 2> {}, e = 0.0f] (float x) mutable {
            return exciterOutputLimit (processExciterSample (k, x, hp.data(), pre.data(), post.data(), e));
        };
    }

    MonoStage bassStage (float amount, float freq, float harmonics, float drive)
    {
        auto k = makeBassKernel (makeLowPass (freq, sr, butterworthDivisor), amount, harmonics, drive);
        // The bass stage keeps only the low-pass's two states.
        return [k, s = std::array<float, 2> {}] (float x) mutable { return processBassSample (k, x, s.data()); };
    }

    MonoStage clipStage (float amount, float knee, float driveDb, float mix)
    {
        auto k = makeClipKernel (amount, knee, driveDb, mix);
        return [k] (float x) { return processClipSample (k, x); };
    }

    MonoStage compressorStage (float threshold, float ratio, float knee, float attackMs, float releaseMs, float makeupDb, float mix)
    {
        auto k = makeCompressorKernel (makeHighPass (100.0f, sr, butterworthDivisor), threshold, ratio, knee, timeCoefficient (sr, attackMs),
                                       timeCoefficient (sr, releaseMs), makeupDb, mix);
        // gain starts at 0, so the compressor fades in, and the meter starts at 1.
        return [k, a = std::array<float, 2> {}, b = std::array<float, 2> {}, gain = 0.0f, meter = 1.0f] (float x) mutable {
            float l = x, r = x;
            // The same sample is fed to both channels and only the left result is returned.
            processCompressorFrame (k, l, r, a.data(), b.data(), gain, meter);
            return l;
        };
    }
} // namespace

//==============================================================================
TEST (StageKernels, StagesFollowTheirDoublePrecisionRendering)
{
    struct Case
    {
        std::string name;
        MonoStage stage;
        std::function<double (double)> reference;
    };

    std::vector<Case> cases;
    // Three warmth settings at mix 0.8, spanning tone, smoothing and asymmetry from their ends to
    // the middle.
    for (auto [drive, tone, smoothing, asymmetry] : { std::array<float, 4> { 0.38f, 0.5f, 0.94f, 0.5f }, { 1.0f, 0.1f, 0.3f, 1.0f }, { 0.2f, 0.9f, 0.0f, 0.0f } })
        cases.push_back ({ "warmth drive " + std::to_string (drive) + " tone " + std::to_string (tone), warmthStage (drive, 0.8f, tone, smoothing, asymmetry),
                           [r = ReferenceWarmth { drive, 0.8f, tone, smoothing, asymmetry, 1.0f - 20.0f / (float) sr }] (double x) mutable { return r.process (x); } });

    // Punch at 5 ms attack, 50 ms release and mix 0.5, with transient at 0, 1 and -1.
    for (auto [amount, transient, saturation] : { std::array<float, 3> { 0.76f, 0.0f, 0.9f }, { 2.0f, 1.0f, 1.0f }, { 0.3f, -1.0f, 0.2f } })
        cases.push_back ({ "punch amount " + std::to_string (amount) + " transient " + std::to_string (transient), densityStage (amount, 5.0f, 50.0f, saturation, 0.5f, transient),
                           [r = ReferenceDensity { amount, timeCoefficient (sr, 5.0f), timeCoefficient (sr, 50.0f), saturation, 0.5f, transient }] (double x) mutable { return r.process (x); } });

    for (auto [amount, harmonics, mix] : { std::array<float, 3> { 0.95f, 0.9f, 0.05f }, { 0.3f, 0.0f, 1.0f }, { 1.0f, 1.0f, 1.0f } })
        cases.push_back ({ "exciter amount " + std::to_string (amount) + " harmonics " + std::to_string (harmonics), exciterStage (amount, harmonics, mix, 4000.0f),
                           [r = ReferenceExciter { ReferenceBiquad (makeHighPass (4000.0f, sr, exciterDivisor)), ReferenceBiquad (makeExciterLowpass (sr)), ReferenceBiquad (makeExciterLowpass (sr)),
                                                   timeCoefficient (sr, 1.0f), timeCoefficient (sr, 20.0f), amount, harmonics, mix }] (double x) mutable { return r.process (x); } });

    // Half a second at level 0.7.
    const auto input = testSignal (24000, 0.7f);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double worst = 0.0;
        for (float x : input)
            worst = std::max (worst, std::abs ((double) c.stage (x) - c.reference (x)));
        // The worst absolute difference over the whole run must stay below 1e-4.
        EXPECT_LT (worst, 1e-4);
    }
}

//==============================================================================
TEST (StageKernels, WarmthAtZeroMixPassesTheInputWhileItsStatesRun)
{
    // Full drive with mix 0: the output must be the input exactly.
    auto k = makeSaturationKernel (1.0f, 0.0f, 0.3f, 0.9f, 0.5f, 0.9995f);
    float s = 0, t = 0, d = 0;
    for (float x : testSignal (4800, 1.2f))
        ASSERT_EQ (processSaturationSample (k, x, s, t, d), x);
    // The DC blocker's state has moved, so the stage keeps running even though nothing of it is
    // heard.
    EXPECT_NE (d, 0.0f);
}

TEST (StageKernels, WarmthDcBlockerDecaysWithAFiftyMillisecondTimeConstant)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Smoothing 0 and neutral tone: the shaped DC goes straight to the blocker.
        auto k = makeSaturationKernel (0.001f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f - 20.0f / (float) rate);
        float s = 0, t = 0, d = 0;
        // The first output is the blocker's full response to the constant; what follows should
        // decay from it.
        const float first = processSaturationSample (k, 0.1f, s, t, d);
        // 50 ms in samples, for example 2400 at 48 kHz.
        const int tau = (int) std::lround (rate * 0.05);
        float out = 0.0f;
        for (int i = 1; i <= tau; ++i)
            out = processSaturationSample (k, 0.1f, s, t, d);
        EXPECT_NEAR (out / first, std::exp (-1.0), 2e-3) << rate;
    }
}

//==============================================================================
TEST (StageKernels, CompressorSettlesOnItsStaticCurve)
{
    // Threshold -20 dB, knee 6 dB, ratio 4; alternating samples pass the
    // detector's 100 Hz high-pass whole, so the detector level is the input's.
    const float threshold = -20.0f, knee = 6.0f, ratio = 4.0f;

    // Not exactly at the top of the knee (-17 dB), where the law steps and
    // rounding of the detector level picks either side from sample to sample.
    for (float levelDb : { -30.0f, -23.0f, -21.0f, -19.0f, -17.5f, -16.5f, -10.0f, -3.0f })
    {
        // A 1 ms attack, a 20 ms release, no makeup and full mix.
        auto stage = compressorStage (threshold, ratio, knee, 1.0f, 20.0f, 0.0f, 1.0f);
        const float a = std::pow (10.0f, levelDb / 20.0f);
        float out = 0.0f;
        for (int i = 0; i < 48000; ++i)
            out = stage (i % 2 == 0 ? a : -a);

        // The expected level is capped at 0.8, the highest the test allows the compressed output
        // to settle at.
        const double expected = std::min (0.8, a * std::pow (10.0, -compressorGainReductionDb (levelDb, threshold, knee, ratio) / 20.0));
        // Relative tolerance of 0.2% of the expected level.
        EXPECT_NEAR (std::abs (out), expected, 2e-3 * expected) << levelDb;
    }
}

TEST (StageKernels, CompressorGainMovesWithItsAttackAndReleaseTimes)
{
    struct Case
    {
        float attackMs, releaseMs;
    };

    for (auto [attackMs, releaseMs] : { Case { 10.0f, 100.0f }, Case { 0.5f, 30.0f }, Case { 50.0f, 1000.0f } })
    {
        // Threshold -20 dB, ratio 4, a hard knee, no makeup and full mix.
        auto k = makeCompressorKernel (makeHighPass (100.0f, sr, butterworthDivisor), -20.0f, 4.0f, 0.0f,
                                       timeCoefficient (sr, attackMs), timeCoefficient (sr, releaseMs), 0.0f, 1.0f);
        // gain starts at 0, as a newly made compressor does.
        float a[2] {}, b[2] {}, gain = 0.0f, meter = 1.0f;
        auto run = [&] (float level, int n) {
            for (int i = 0; i < n; ++i)
            {
                float l = i % 2 == 0 ? level : -level, r = l;
                processCompressorFrame (k, l, r, a, b, gain, meter);
            }
        };

        // From 0 the gain rises towards 1 below the threshold (the fade-in) with the release time.
        const int release = (int) std::lround (sr * releaseMs * 0.001);
        // 0.01 is -40 dB, well below the threshold, so the target gain is 1 and one release time
        // leaves 1 - e^-1.
        run (0.01f, release);
        EXPECT_NEAR (gain, 1.0 - std::exp (-1.0), 2e-3);

        // Twenty more release times bring the gain to its settled value before the attack step.
        run (0.01f, 20 * release);
        const float settled = gain;

        // At 0 dB the target is 15 dB down; the gap closes with the attack time.
        const double target = std::pow (10.0, -15.0 / 20.0);
        const int attack = (int) std::lround (sr * attackMs * 0.001);
        run (1.0f, attack);
        // After one attack time, e^-1 of the gap to the target should remain.
        EXPECT_NEAR ((gain - target) / (settled - target), std::exp (-1.0), 1e-2) << attackMs;
    }
}

TEST (StageKernels, CompressorMeterFollowsTheSafetyClipAndIgnoresSilence)
{
    // Threshold 0 dB, ratio 1 and mix 0, so the output equals the input while the meter still
    // runs.
    auto k = makeCompressorKernel (makeHighPass (100.0f, sr, butterworthDivisor), 0.0f, 1.0f, 0.0f,
                                   timeCoefficient (sr, 10.0f), timeCoefficient (sr, 10.0f), 0.0f, 0.0f);
    float a[2] {}, b[2] {}, gain = 1.0f, meter = 0.5f;

    // Silence leaves the meter where it is (and at zero mix the signal is untouched).
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.0f, r = 0.0f;
        processCompressorFrame (k, l, r, a, b, gain, meter);
    }
    EXPECT_EQ (meter, 0.5f);

    // A full-scale signal is clipped to 0.8667 of its peak: the meter goes there.
    for (int i = 0; i < 1000; ++i)
    {
        float l = i % 2 == 0 ? 1.0f : -1.0f, r = l;
        const float in = l;
        processCompressorFrame (k, l, r, a, b, gain, meter);
        ASSERT_EQ (l, in);
    }
    // The meter should settle at 0.8 + 0.1·0.2/0.3 ≈ 0.8667, even though the output was left
    // unchanged.
    EXPECT_NEAR (meter, 0.8 + 0.1 * 0.2 / 0.3, 1e-5);
}

//==============================================================================
TEST (StageKernels, PunchEnvelopeFollowsItsAttackAndReleaseTimes)
{
    auto k = makeDensityKernel (0.76f, timeCoefficient (sr, 5.0f), timeCoefficient (sr, 50.0f), 0.9f, 0.5f, 0.0f);
    float e = 0.0f;
    // 240 samples is one 5 ms attack time, so the envelope reaches 0.5·(1 - e^-1).
    for (int i = 0; i < 240; ++i) // 5 ms
        processDensitySample (k, 0.5f, e);
    EXPECT_NEAR (e, 0.5 * (1.0 - std::exp (-1.0)), 1e-3);

    // A second at 0.5 settles the envelope at its top.
    for (int i = 0; i < 48000; ++i)
        processDensitySample (k, 0.5f, e);
    const float top = e;
    // 2400 samples is one 50 ms release time.
    for (int i = 0; i < 2400; ++i) // 50 ms
        processDensitySample (k, 0.0f, e);
    EXPECT_NEAR (e / top, std::exp (-1.0), 1e-3);
}

//==============================================================================
TEST (StageKernels, ExciterAddsOnlyAboveItsCornerAndLimitsTheWholeSignal)
{
    // A 200 Hz tone gets next to nothing added; a 12 kHz tone gets harmonics.
    for (auto [freq, maxAddedDb] : { std::pair<double, double> { 200.0, -60.0 }, { 12000.0, 0.0 } })
    {
        // Full amount, harmonics 0.9 and full mix, with the default 9900 Hz corner.
        auto stage = exciterStage (1.0f, 0.9f, 1.0f);
        std::vector<float> added;
        for (int i = 0; i < 9600; ++i)
        {
            const float x = 0.3f * (float) std::sin (2.0 * pi * freq * i / sr);
            added.push_back (stage (x) - x);
        }
        // The first 4800 samples (0.1 s) are dropped so the filters' start-up does not count.
        added.erase (added.begin(), added.begin() + 4800);
        const double peak = std::abs (*std::max_element (added.begin(), added.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        if (maxAddedDb < 0)
            EXPECT_LT (20.0 * std::log10 (peak + 1e-12), maxAddedDb) << freq;
        else
            EXPECT_GT (peak, 0.01) << freq;
    }

    // At zero mix nothing is added but every sample is still limited.
    auto stage = exciterStage (1.0f, 0.9f, 0.0f);
    // Level 3 puts many samples beyond 0.95, so the clamp is exercised.
    for (float x : testSignal (4800, 3.0f))
        ASSERT_EQ (stage (x), std::clamp (x, -0.95f, 0.95f));
}

//==============================================================================
TEST (StageKernels, BassAddsHarmonicsOfTheLowBandOnly)
{
    auto lowTone = bassStage (1.0f, 86.0f, 1.0f, 1.0f);
    // A separate stage, with its own state, for each tone.
    auto highTone = bassStage (1.0f, 86.0f, 1.0f, 1.0f);
    std::vector<float> lowOut, highOut;
    for (int i = 0; i < 48000; ++i)
    {
        lowOut.push_back (lowTone (0.5f * (float) std::sin (2.0 * pi * 50.0 * i / sr)));
        // The dry input is subtracted so only what the stage adds remains.
        highOut.push_back (highTone (0.5f * (float) std::sin (2.0 * pi * 2000.0 * i / sr)) - 0.5f * (float) std::sin (2.0 * pi * 2000.0 * i / sr));
    }

    // 100 Hz and 150 Hz are the second and third harmonics of the 50 Hz tone.
    EXPECT_GT (amplitudeAt (lowOut, 100.0), 0.01);
    EXPECT_GT (amplitudeAt (lowOut, 150.0), 0.01);
    // The peak is taken after the first 0.1 s, once the low-pass has settled.
    const float highPeak = *std::max_element (highOut.begin() + 4800, highOut.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_LT (20.0 * std::log10 (std::abs (highPeak)), -40.0);

    // Silence stays silent.
    auto silent = bassStage (1.0f, 120.0f, 0.5f, 1.0f);
    // Silence must give exactly zero.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (silent (0.0f), 0.0f);
}

//==============================================================================
TEST (StageKernels, ClipPassesBelowItsThresholdAndShapesAbove)
{
    // Amount 1: threshold 0.3; 0 dB drive; full mix.
    auto k = makeClipKernel (1.0f, 0.0f, 0.0f, 1.0f);
    // 0.25 is below the 0.3 threshold, so it passes unchanged.
    EXPECT_EQ (processClipSample (k, 0.25f), 0.25f);
    EXPECT_NEAR (processClipSample (k, 2.0f), 0.9325, 1e-4);

    // Drive raises the input before the curve, the dry share stays undriven.
    auto driven = makeClipKernel (0.5f, 0.5f, 12.0f, 0.82f);
    // About 3.98, the linear gain of 12 dB.
    const float g = std::pow (10.0f, 12.0f / 20.0f);
    // 0.82 of the driven, clipped input plus 0.18 of the undriven input.
    EXPECT_NEAR (processClipSample (driven, 0.1f), 0.82f * softClipSample (0.65f, 0.5f, 0.99f, g * 0.1f) + 0.18f * 0.1f, 1e-6);

    auto dry = makeClipKernel (1.0f, 1.0f, 18.0f, 0.0f);
    // At mix 0 even 18 dB of drive leaves every sample untouched.
    for (float x : testSignal (2000, 2.0f))
        ASSERT_EQ (processClipSample (dry, x), x);
}

//==============================================================================
// No stage turns a finite input into a non-finite output, at the ends of
// every parameter range, on loud noise.
TEST (StageKernels, StagesAtTheirExtremesStayFiniteOnLoudNoise)
{
    struct Case
    {
        std::string name;
        std::function<MonoStage()> make;
        float bound; // largest output magnitude the stage allows for these inputs
    };

    std::vector<Case> cases;
    // Warmth at both ends of drive, with tone, smoothing and asymmetry together at 0 and at 1.
    for (float drive : { 0.01f, 2.0f })
        for (float v : { 0.0f, 1.0f })
            cases.push_back ({ "warmth " + std::to_string (drive) + " " + std::to_string (v), [=] { return warmthStage (drive, 1.0f, v, v, v); }, 4.0f });
    for (float amount : { 0.01f, 2.0f })
        for (float v : { -1.0f, 0.0f, 1.0f })
            cases.push_back ({ "punch " + std::to_string (amount) + " " + std::to_string (v),
                               [=] { return densityStage (amount, v < 0 ? 0.1f : 50.0f, v > 0 ? 10.0f : 500.0f, std::abs (v), 1.0f, v); }, 1.0e4f });
    for (float amount : { 0.001f, 1.0f })
        for (float freq : { 2000.0f, 12000.0f })
            cases.push_back ({ "exciter " + std::to_string (amount) + " " + std::to_string (freq), [=] { return exciterStage (amount, 1.0f, 1.0f, freq); }, 0.95f });
    for (float freq : { 40.0f, 120.0f })
        for (float v : { 0.0f, 1.0f })
            cases.push_back ({ "bass " + std::to_string (freq) + " " + std::to_string (v), [=] { return bassStage (1.0f, freq, v, 1.0f); }, 1.0e4f });
    for (float threshold : { -40.0f, 0.0f })
        for (float ratio : { 1.0f, 20.0f })
            for (float knee : { 0.0f, 12.0f })
                cases.push_back ({ "louder " + std::to_string (threshold) + " " + std::to_string (ratio) + " " + std::to_string (knee),
                                   [=] { return compressorStage (threshold, ratio, knee, 0.1f, 1000.0f, 24.0f, 1.0f); }, 0.9f });
    for (float amount : { 0.001f, 1.0f })
        for (float knee : { 0.0f, 1.0f })
            // At the smallest amounts the threshold (up to 1.0) lies above the 0.99 ceiling.
            cases.push_back ({ "clip " + std::to_string (amount) + " " + std::to_string (knee), [=] { return clipStage (amount, knee, 18.0f, 1.0f); }, 1.0f });

    for (float level : { 10.0f, 1000.0f })
    {
        // The same seed for each level, so every stage sees the same noise.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-level, level);
        std::vector<float> input (9600);
        for (auto& x : input)
            x = noise (rng);

        for (const auto& c : cases)
        {
            // A fresh stage for each level, so no state carries over from the earlier run.
            auto stage = c.make();
            for (float x : input)
            {
                const float y = stage (x);
                ASSERT_TRUE (std::isfinite (y)) << c.name << " at level " << level;
                // Bounds are checked only at level 10; at 1000 only finiteness is required.
                if (level < 100.0f)
                {
                    ASSERT_LE (std::abs (y), c.bound) << c.name;
                }
            }
        }
    }
}

//==============================================================================
// The block forms of BASS and EXCITER batch their tanh, LOUDER its detector's
// trip into dB and back; they must give the per-sample results exactly.
TEST (StageKernels, BlockFormsMatchThePerSampleStepsBitForBit)
{
    // 3001 samples is not a multiple of 512 or 509, so each block loop ends on a partial block.
    const auto input = testSignal (3001, 1.3f, 5);
    const auto other = testSignal ((int) input.size(), 0.9f, 6);
    // Scratch space of four floats per input sample, shared by the block calls.
    std::vector<float> scratch (4 * input.size());

    {
        const auto k = makeBassKernel (makeLowPass (70.0f, sr, butterworthDivisor), 0.8f, 0.6f, 0.9f);
        // block holds each channel's two low-pass states; a and b are the per-sample states for
        // the left and right runs.
        float block[2][2] {}, a[2] {}, b[2] {};
        auto left = input, right = other;
        // The state carries from one 512-sample block to the next.
        for (size_t start = 0; start < left.size(); start += 512)
            processBassBlock (k, left.data() + start, right.data() + start, (int) std::min<size_t> (512, left.size() - start), block, scratch.data());
        for (size_t i = 0; i < input.size(); ++i)
        {
            // Exact equality: the block form must reproduce the per-sample arithmetic, not just
            // come close.
            ASSERT_EQ (left[i], processBassSample (k, input[i], a)) << i;
            ASSERT_EQ (right[i], processBassSample (k, other[i], b)) << i;
        }
    }
    {
        const auto k = exciterKernel (0.95f, 0.9f, 0.3f, 5000.0f);
        float hp[2][2] {}, pre[2][2] {}, post[2][2] {}, e[2] {};
        float hp1[2][2] {}, pre1[2][2] {}, post1[2][2] {}, e1[2] {};
        auto left = input, right = other;
        for (size_t start = 0; start < left.size(); start += 512)
            processExciterBlock (k, left.data() + start, right.data() + start, (int) std::min<size_t> (512, left.size() - start), { hp, pre, post, e }, scratch.data());
        for (size_t i = 0; i < input.size(); ++i)
        {
            // Index 0 of each per-sample state is the left channel, and index 1 the right.
            ASSERT_EQ (left[i], exciterOutputLimit (processExciterSample (k, input[i], hp1[0], pre1[0], post1[0], e1[0]))) << i;
            ASSERT_EQ (right[i], exciterOutputLimit (processExciterSample (k, other[i], hp1[1], pre1[1], post1[1], e1[1]))) << i;
        }
    }
    // LOUDER with its construction settings, a hard knee, and a threshold the
    // bursts only just reach (most levels inside the knee).
    for (auto [threshold, ratio, knee] : { std::tuple { -25.2f, 9.9f, 3.0f }, std::tuple { -12.0f, 4.0f, 0.0f }, std::tuple { -3.0f, 2.0f, 12.0f } })
    {
        SCOPED_TRACE ("LOUDER at " + std::to_string (threshold) + " dB, ratio " + std::to_string (ratio) + ", knee " + std::to_string (knee));
        const auto k = makeCompressorKernel (makeHighPass (100.0f, sr, butterworthDivisor), threshold, ratio, knee,
                                             timeCoefficient (sr, 10.0f), timeCoefficient (sr, 100.0f), 14.4f, 0.9f);
        // Block and frame runs start from the same gain 0 and meter 1.
        float side[2][2] {}, a[2] {}, b[2] {};
        float gain = 0.0f, meter = 1.0f, frameGain = 0.0f, frameMeter = 1.0f;
        auto left = input, right = other;
        // Blocks of 509 samples, so the block boundaries fall differently from the other stages'.
        for (size_t start = 0; start < left.size(); start += 509)
            processCompressorBlock (k, left.data() + start, right.data() + start, (int) std::min<size_t> (509, left.size() - start), side, gain, meter, scratch.data());
        for (size_t i = 0; i < input.size(); ++i)
        {
            float l = input[i], r = other[i];
            // The frame step handles both channels in one call, as the block form does.
            processCompressorFrame (k, l, r, a, b, frameGain, frameMeter);
            ASSERT_EQ (left[i], l) << i;
            ASSERT_EQ (right[i], r) << i;
        }
        // Gain and meter must also end bit-equal after the whole run.
        EXPECT_EQ (gain, frameGain);
        EXPECT_EQ (meter, frameMeter);
    }
}
