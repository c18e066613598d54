#include "dsp/StageLimiter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float ceiling = 0.98855f;

    std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int blockSize)
    {
        auto os = std::make_unique<juce::dsp::Oversampling<float>> (2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        os->initProcessing ((size_t) blockSize);
        return os;
    }

    struct SineRun
    {
        float peak[2] = {};           // largest output sample in the third and the last quarter second
        float smallestGain[2] = { 1.0f, 1.0f }; // smallest envelope in the same two windows
    };

    SineRun runSine (float peak, double freq, double sr, float inputGain = 1.0f)
    {
        constexpr int blockSize = 512;
        auto os = makeOversampler (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        float envelope = 1.0f;
        SineRun run;
        const int blocks = (int) sr / blockSize;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = peak * (float) std::sin (2.0 * pi * freq * (b * blockSize + i) / sr);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }

            juce::dsp::AudioBlock<float> block (buffer);
            const float smallest = stages::processLimiterBlock (*os, block, inputGain, ceiling, envelope);

            if (b >= blocks / 2)
            {
                const int window = b >= blocks * 3 / 4 ? 1 : 0;
                run.smallestGain[window] = std::min (run.smallestGain[window], smallest);
                run.peak[window] = std::max (run.peak[window], buffer.getMagnitude (0, blockSize));
            }
        }
        return run;
    }
} // namespace

// The gain law as the formula reads, one sample at a time.
float literalLimiterGain (float* left, float* right, size_t n, float inputGain, float ceilingGain, float& envelope)
{
    float smallest = 1.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const float l = inputGain * left[i], r = inputGain * right[i];
        const float p = std::max (std::abs (l), std::abs (r));
        const float target = p > ceilingGain ? ceilingGain / p : 1.0f;
        envelope += envelope > target ? (target - envelope) * 0.002f : (1.0f - envelope) * 0.00005f;
        left[i] = l * envelope;
        right[i] = r * envelope;
        smallest = std::min (smallest, envelope);
    }
    return smallest;
}

// The law is computed on the distance from unity for speed; over a long loud
// programme it stays within a whisker of the formula.
TEST (StageLimiter, GainLawFollowsTheFormula)
{
    constexpr size_t n = 48000 * 16;
    std::vector<float> left (n), right (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / (48000.0 * 16.0);
        const double level = (i / 100000) % 3 == 0 ? 2.5 : ((i / 100000) % 3 == 1 ? 0.5 : 1.2);
        left[i] = (float) (level * std::sin (2.0 * pi * 440.0 * t));
        right[i] = (float) (level * 0.7 * std::sin (2.0 * pi * 3000.0 * t));
    }

    auto l2 = left, r2 = right;
    float fast = 1.0f, literal = 1.0f;
    double worstEnvelope = 0.0, worstSample = 0.0, worstSmallest = 0.0;

    for (size_t start = 0; start < n; start += 8192)
    {
        const size_t count = std::min<size_t> (8192, n - start);
        const float a = stages::applyLimiterGain (left.data() + start, right.data() + start, count, 1.1f, ceiling, fast);
        const float b = literalLimiterGain (l2.data() + start, r2.data() + start, count, 1.1f, ceiling, literal);
        worstSmallest = std::max (worstSmallest, (double) std::abs (a - b));
        worstEnvelope = std::max (worstEnvelope, (double) std::abs (fast - literal));
        for (size_t i = start; i < start + count; ++i)
            worstSample = std::max ({ worstSample, (double) std::abs (left[i] - l2[i]), (double) std::abs (right[i] - r2[i]) });
    }

    // 5e-5 of gain is 0.0004 dB.
    EXPECT_LT (worstEnvelope, 5e-5);
    EXPECT_LT (worstSmallest, 5e-5);
    EXPECT_LT (worstSample, 1e-4);
}

TEST (StageLimiter, EnvelopeAttacksTowardsTheCeilingRatioAndReleasesTowardsOne)
{
    constexpr size_t n = 500;
    std::vector<float> left (n, 2.0f), right (n, -1.0f);
    float envelope = 1.0f;
    const float smallest = stages::applyLimiterGain (left.data(), right.data(), n, 1.0f, ceiling, envelope);

    const double target = ceiling / 2.0;
    EXPECT_NEAR ((envelope - target) / (1.0 - target), std::pow (0.998, (double) n), 1e-4);
    EXPECT_EQ (smallest, envelope);
    EXPECT_FLOAT_EQ (left.back(), 2.0f * envelope);
    EXPECT_FLOAT_EQ (right.back(), -envelope);

    // Below the ceiling it releases towards 1 (not towards the target), and the
    // block's smallest value is where it started.
    const float start = envelope;
    std::vector<float> quiet (20000, 0.5f);
    EXPECT_NEAR (stages::applyLimiterGain (quiet.data(), quiet.data(), quiet.size(), 1.0f, ceiling, envelope), start + (1.0f - start) * 0.00005f, 1e-7);
    EXPECT_NEAR ((1.0 - envelope) / (1.0 - start), std::pow (1.0 - 0.00005, 20000.0), 1e-3);

    // Input gain comes first, both into the detector and the output.
    std::vector<float> l2 (1, 0.5f), r2 (1, 0.0f);
    float fresh = 1.0f;
    stages::applyLimiterGain (l2.data(), r2.data(), 1, 4.0f, ceiling, fresh);
    EXPECT_NEAR (fresh, 1.0f + (ceiling / 2.0f - 1.0f) * 0.002f, 1e-7);
    EXPECT_FLOAT_EQ (l2[0], 2.0f * fresh);
}

// The envelope has no look-ahead and releases between peaks, so it settles
// where the attack near each peak balances that release: somewhat above
// ceiling / peak, leaving the peaks a few percent over the ceiling for the
// output clamp to take.
TEST (StageLimiter, SineAboveTheCeilingSettles)
{
    struct Case
    {
        float peak, inputGain;
        double freq, sr;
    };

    for (auto [peak, inputGain, freq, sr] : { Case { 1.5f, 1.0f, 1000.0, 48000.0 }, Case { 1.5f, 1.0f, 100.0, 44100.0 },
                                              Case { 0.75f, 2.0f, 1000.0, 96000.0 }, Case { 3.0f, 1.0f, 5000.0, 48000.0 } })
    {
        SCOPED_TRACE (std::to_string (peak) + " at " + std::to_string (freq) + " Hz, " + std::to_string (sr));
        const auto run = runSine (peak, freq, sr, inputGain);
        const float drive = peak * inputGain;

        // Settled: the last two windows agree.
        EXPECT_NEAR (run.smallestGain[1], run.smallestGain[0], 1e-3);
        EXPECT_NEAR (run.peak[1], run.peak[0], 1e-3);

        // Held close to the ceiling ratio, and the output follows the envelope.
        EXPECT_GT (run.smallestGain[1], ceiling / drive);
        EXPECT_LT (run.smallestGain[1], ceiling / drive + 0.06f);
        // (at low frequencies the envelope is still falling as the peak passes)
        EXPECT_GT (run.peak[1], 0.99f * drive * run.smallestGain[1]);
        EXPECT_LT (run.peak[1], 1.04f * drive * run.smallestGain[1]);
        EXPECT_LT (run.peak[1], ceiling * 1.15f);
    }
}

TEST (StageLimiter, FullScaleSineBarelyTouchesTheEnvelope)
{
    // The attack cannot reach the small ceiling ratio within one peak, so the
    // envelope settles near 0.993 rather than 0.98855.
    const auto run = runSine (1.0f, 1000.0, 48000.0);
    EXPECT_NEAR (run.smallestGain[1], 0.993f, 0.002f);
}
