#pragma once

/** One biquad's coefficients, a0 normalised to 1. Starts as the identity. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

namespace stages
{
    using ::BiquadCoefficients;

    /** [any thread] One sample through a transposed direct form II biquad;
        s1 and s2 are that channel's two states. */
    inline float processBiquad (float x, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** [any thread] The same with the coefficients as one set. */
    inline float processBiquad (const BiquadCoefficients& c, float x, float& s1, float& s2) noexcept
    {
        return processBiquad (x, c.b0, c.b1, c.b2, c.a1, c.a2, s1, s2);
    }
} // namespace stages
