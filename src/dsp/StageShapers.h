#pragma once

#include "dsp/FastTanh.h"

#include <algorithm>
#include <cmath>

/** The static curves of the mastering stages: waveshapers, clippers and the
    compressor's gain law. All are pure and real-time safe: [any thread]. */
namespace stages
{
    //==========================================================================
    // WARMTH

    /** The input magnitude at which the WARMTH cubic turns over for drive d and
        asymmetry a (the same on both sides); infinity when it never turns. */
    float saturationTurningPoint (float d, float a) noexcept;

    /** The WARMTH curve with its turning point precomputed. Past the turning
        point the cubic would fold a loud peak back towards the other polarity,
        so the input is held there instead; below it the curve is untouched. */
    inline float saturationShaper (float x, float d, float a, float turningPoint) noexcept
    {
        if (std::abs (x) > turningPoint)
            x = std::copysign (turningPoint, x);

        const float y = x + 0.15f * std::abs (x) * x * d * a - (1.0f - 0.5f * a) * 0.08f * d * x * x * x;
        const float ay = std::abs (y);

        if (ay > 0.8f)
            return std::copysign (std::min (0.8f + (ay - 0.8f) / (2.0f * (ay - 0.8f) + 1.0f), 1.0f), y);

        return y;
    }

    inline float saturationShaper (float x, float d, float a) noexcept
    {
        return saturationShaper (x, d, a, saturationTurningPoint (d, a));
    }

    //==========================================================================
    // BASS

    /** h = k2 g|g| + k3 g^3 + k4 g^4 + k5 g^5 for the low band sample g. */
    struct BassPolynomial
    {
        float k2 = 0.0f, k3 = 0.0f, k4 = 0.0f, k5 = 0.0f;
    };

    /** The polynomial for a harmonics balance c and a drive. */
    BassPolynomial makeBassPolynomial (float harmonics, float drive) noexcept;

    inline float bassPolynomial (const BassPolynomial& p, float g) noexcept
    {
        return g * (p.k2 * std::abs (g) + g * g * (p.k3 + g * (p.k4 + p.k5 * g)));
    }

    /** tanh of the polynomial: the harmonics added per unit of amount. */
    inline float bassHarmonic (const BassPolynomial& p, float g) noexcept
    {
        return fastTanh (bassPolynomial (p, g));
    }

    //==========================================================================
    // LOUDER

    /** Gain reduction in dB at detector level m dB. Inside the knee the law is
        weighted by (m - threshold): a slight boost below the threshold and a
        step at the top of the knee, as the stage is meant to sound. */
    inline float compressorGainReductionDb (float m, float threshold, float knee, float ratio) noexcept
    {
        const float h = knee / 2.0f;
        const float slope = 1.0f - 1.0f / ratio;

        if (m <= threshold - h)
            return 0.0f;

        if (m >= threshold + h)
            return slope * (m - threshold);

        const float u = (m - (threshold - h)) / knee;
        return u * u * 0.5f * (m - threshold) * slope;
    }

    /** Half the reduction of a 0 dBFS detector level, within 0..12 dB. */
    float autoMakeupGainDb (float threshold, float knee, float ratio) noexcept;

    /** Soft clip from threshold t towards ceiling c. */
    inline float kneeClipSample (float t, float c, float x) noexcept
    {
        const float ax = std::abs (x);

        if (ax <= t)
            return x;

        const float sign = x >= 0.0f ? 1.0f : -1.0f;

        if (ax >= 2.0f * c)
            return sign * c;

        const float k = c - t;
        const float y = t + k * (ax - t) / ((ax - t) + k);
        return sign * std::min (c, y);
    }

    //==========================================================================
    // PUNCH

    inline float densitySoftKnee (float y, float b) noexcept
    {
        const float ay = std::abs (y);

        if (ay < 0.2f)
            return y;

        const float r = 0.2f + (ay - 0.2f) / (3.0f * b * (ay - 0.2f) + 1.0f);
        return y > 0.0f ? r : -r;
    }

    //==========================================================================
    // EXCITER

    /** The argument of the exciter's tanh. */
    inline float exciterDrive (float x, float drive, float transient) noexcept
    {
        return x * drive * transient * 0.7f;
    }

    /** The exciter's harmonics from v, the tanh of its driven input; harmonics
        balances the plain and the richer shape. */
    inline float exciterShape (float v, float harmonics) noexcept
    {
        const float p = 1.4f * v;
        const float even = 0.8f * p * std::abs (p);
        const float odd = 0.5f * p * p * p;
        const float rich = 0.1f * even * std::abs (even) + 0.4f * even + 0.5f * odd;
        const float plain = 0.7f * even + 0.3f * odd;
        return rich * harmonics + plain * (1.0f - harmonics);
    }

    /** The harmonic generator. */
    inline float exciterShaper (float x, float drive, float transient, float harmonics) noexcept
    {
        return exciterShape (fastTanh (exciterDrive (x, drive, transient)), harmonics);
    }

    //==========================================================================
    // CLIP

    inline constexpr float halfPi = 1.5707963267948966f;

    /** Soft clip from threshold t to ceiling c; knee k blends a sine knee (1)
        with a parabolic one (0). */
    inline float softClipSample (float t, float k, float c, float x) noexcept
    {
        const float a = std::abs (x);

        if (a <= t)
            return x;

        const float M = std::max (0.001f, c - t);
        const float e = (a - t) / (M + (a - t));
        const float f = std::sin (e * halfPi);
        const float y = (f * k + (2.0f - e) * e * (1.0f - k)) * M + t;
        const float r = std::min (c, y);
        return x > 0.0f ? r : -r;
    }
} // namespace stages
