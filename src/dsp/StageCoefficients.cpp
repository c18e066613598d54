/*
 * Builds normalised biquad coefficients for the mastering stages: a peaking band, high- and
 * low-pass filters, low and high shelves, and the exciter's low-pass. Each builder turns frequency
 * and sample rate into an angular frequency, derives an alpha term from it, and divides every
 * coefficient by the a0 term. All arithmetic is done in float.
 */
#include "dsp/StageCoefficients.h"

#include <cmath>
#include <juce_core/juce_core.h>

namespace stages
{
    float angularFrequency (float freq, double sampleRate) noexcept
    {
        const auto rate = (float) sampleRate;
        // Example: 1000 Hz at 48000 Hz gives 2π·1000/48000 ≈ 0.1309 radians.
        return juce::MathConstants<float>::twoPi * freq / rate;
    }

    BiquadCoefficients makePeakingBand (float gainDb, float q, float freq, double sampleRate) noexcept
    {
        // Below a hundredth of a dB, the band returns BiquadCoefficients' default values instead
        // of computing a near-flat filter.
        if (std::abs (gainDb) < 0.01f)
            return {};

        const float w = angularFrequency (freq, sampleRate);
        // A is the square root of the linear gain; for example, 6 dB gives 10^0.15 ≈ 1.413.
        const float A = std::pow (10.0f, gainDb / 40.0f);
        const float alpha = std::sin (w) / (2.0f * q);
        // d is the a0 term. a1 equals b1 because both share the same -2·cos(w) numerator.
        const float d = 1.0f + alpha / A;

        BiquadCoefficients c;
        c.b0 = (1.0f + alpha * A) / d;
        c.b1 = -2.0f * std::cos (w) / d;
        c.b2 = (1.0f - alpha * A) / d;
        c.a1 = c.b1;
        c.a2 = (1.0f - alpha / A) / d;
        return c;
    }

    BiquadCoefficients makeHighPassAt (float w, float alphaDivisor) noexcept
    {
        const float cosW = std::cos (w);
        // alphaDivisor takes the place of twice the filter's Q.
        const float alpha = std::sin (w) / alphaDivisor;

        BiquadCoefficients c;
        c.b0 = (1.0f + cosW) / 2.0f / (1.0f + alpha);
        c.b1 = -(1.0f + cosW) / (1.0f + alpha);
        c.b2 = c.b0;
        c.a1 = -2.0f * cosW / (1.0f + alpha);
        c.a2 = (1.0f - alpha) / (1.0f + alpha);
        return c;
    }

    BiquadCoefficients makeLowPassAt (float w, float alphaDivisor) noexcept
    {
        const float cosW = std::cos (w);
        const float alpha = std::sin (w) / alphaDivisor;

        BiquadCoefficients c;
        c.b0 = (1.0f - cosW) / 2.0f / (1.0f + alpha);
        c.b1 = (1.0f - cosW) / (1.0f + alpha);
        c.b2 = c.b0;
        c.a1 = -2.0f * cosW / (1.0f + alpha);
        c.a2 = (1.0f - alpha) / (1.0f + alpha);
        return c;
    }

    BiquadCoefficients makeHighPass (float freq, double sampleRate, float alphaDivisor) noexcept
    {
        return makeHighPassAt (angularFrequency (freq, sampleRate), alphaDivisor);
    }

    BiquadCoefficients makeLowPass (float freq, double sampleRate, float alphaDivisor) noexcept
    {
        return makeLowPassAt (angularFrequency (freq, sampleRate), alphaDivisor);
    }

    namespace
    {
        struct ShelfTerms
        {
            float A, cosW, k;
        };

        ShelfTerms shelfTerms (float freq, float gainDb, double sampleRate) noexcept
        {
            const float w = angularFrequency (freq, sampleRate);
            const float A = std::pow (10.0f, gainDb / 40.0f);
            // 0.42857146 is 1/S - 1 for the shelf slope S = 0.7.
            const float alpha = std::sin (w) / 2.0f * std::sqrt ((A + 1.0f / A) * 0.42857146f + 2.0f);
            // k is 2·√A·alpha, the term that both shelf formulas add or subtract.
            return { A, std::cos (w), 2.0f * std::sqrt (A) * alpha };
        }
    } // namespace

    BiquadCoefficients makeLowShelf (float freq, float gainDb, double sampleRate) noexcept
    {
        const auto [A, cosW, k] = shelfTerms (freq, gainDb, sampleRate);
        // The low and high shelves differ only in the sign of their (A - 1)·cosW terms. At 0 dB, A
        // is 1 and the coefficients reduce to b0 = 1, b1 = a1 and b2 = a2, which is a flat
        // response.
        const float a0 = (A + 1.0f) + (A - 1.0f) * cosW + k;

        BiquadCoefficients c;
        c.b0 = A * ((A + 1.0f) - (A - 1.0f) * cosW + k) / a0;
        c.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cosW) / a0;
        c.b2 = A * ((A + 1.0f) - (A - 1.0f) * cosW - k) / a0;
        c.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cosW) / a0;
        c.a2 = ((A + 1.0f) + (A - 1.0f) * cosW - k) / a0;
        return c;
    }

    BiquadCoefficients makeHighShelf (float freq, float gainDb, double sampleRate) noexcept
    {
        const auto [A, cosW, k] = shelfTerms (freq, gainDb, sampleRate);
        const float a0 = (A + 1.0f) - (A - 1.0f) * cosW + k;

        BiquadCoefficients c;
        c.b0 = A * ((A + 1.0f) + (A - 1.0f) * cosW + k) / a0;
        c.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cosW) / a0;
        c.b2 = A * ((A + 1.0f) + (A - 1.0f) * cosW - k) / a0;
        c.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cosW) / a0;
        c.a2 = ((A + 1.0f) - (A - 1.0f) * cosW - k) / a0;
        return c;
    }

    BiquadCoefficients makeExciterLowpass (double sampleRate) noexcept
    {
        const auto rate = (float) sampleRate;
        // The rate cancels out, so the cutoff is 0.4 of the Nyquist frequency and w is about 0.4π
        // ≈ 1.2566 at every sample rate.
        const float w = juce::MathConstants<float>::twoPi * (0.4f * rate) / (2.0f * rate);
        return makeLowPassAt (w, exciterDivisor);
    }
} // namespace stages
