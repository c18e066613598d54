/*
 * Holds the out-of-line curve helpers: the WARMTH turning point worked out in double, the bass
 * polynomial's coefficients, and the automatic make-up.
 */
#include "dsp/StageShapers.h"

#include <limits>

namespace stages
{
    float saturationTurningPoint (float d, float a) noexcept
    {
        // y = x + b x|x| - c x^3 has dy/dx = 0 where 3c x^2 - 2b |x| - 1 = 0, on either side.
        const double b = 0.15 * (double) d * (double) a;
        const double c = (1.0 - 0.5 * (double) a) * 0.08 * (double) d;

        // With d = 0 or a >= 2, there is no negative cubic term, so the curve never turns and the
        // shaper's clamp never fires.
        if (c <= 0.0)
            return std::numeric_limits<float>::infinity();

        // This is the positive root in |x|; d = 1 and a = 0 give sqrt(0.24) / 0.24, about 2.04.
        return (float) ((b + std::sqrt (b * b + 3.0 * c)) / (3.0 * c));
    }

    BassPolynomial makeBassPolynomial (float harmonics, float drive) noexcept
    {
        const float c = harmonics;
        const float o = 1.0f - c;
        const float r = 3.0f * drive;
        const float t = 0.2f * o + 0.4f * c;

        BassPolynomial p;
        p.k2 = 1.5f * 2.5f * 0.8f * o * r;
        p.k3 = 1.5f * 2.0f * t * r;
        p.k4 = 1.5f * 1.2f * 0.35f * c * r;
        p.k5 = 1.5f * 0.8f * 0.25f * c * r;
        return p;
    }

    float autoMakeupGainDb (float threshold, float knee, float ratio) noexcept
    {
        // Threshold -12, knee 6, ratio 4 reduce a 0 dB level by 9 dB, so the make-up is 4.5 dB.
        return std::clamp (0.5f * compressorGainReductionDb (0.0f, threshold, knee, ratio), 0.0f, 12.0f);
    }
} // namespace stages
