#pragma once

#include <cstdint>
#include <cstring>

/** log2 and exp2 in single precision without a library call: LOUDER takes one
    of each per frame to move its detector level into dB and its gain out of
    it, where log10f and powf cost more than the rest of the stage. Branch
    free, so a frame loop stays straight-line code. Both stay within a few
    1e-7 of the exact value (relative for exp2, absolute for log2 over the
    levels the detector sees), far below 0.001 dB; fastExp2 (0) is exactly 1.

    [any thread], real-time safe. */
namespace stages
{
    /** For positive normal x. */
    inline float fastLog2 (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));

        // Split x into 2^e m with m in [sqrt 0.5, sqrt 2), so the series below converges fast.
        const std::uint32_t offset = bits - 0x3f3504f3u;
        const auto e = (float) ((std::int32_t) offset >> 23);
        bits -= offset & 0xff800000u;
        float m;
        std::memcpy (&m, &bits, sizeof (m));

        // log2 m = 2 / ln 2 * atanh t with t = (m - 1) / (m + 1), |t| < 0.172.
        const float t = (m - 1.0f) / (m + 1.0f);
        const float tt = t * t;
        const float series = t + t * tt * (1.0f / 3.0f + tt * (1.0f / 5.0f + tt * (1.0f / 7.0f)));
        return e + 2.88539008178f * series;
    }

    /** For y in about -126..126; beyond that it is held there. */
    inline float fastExp2 (float y) noexcept
    {
        y = y < -126.0f ? -126.0f : (y > 126.0f ? 126.0f : y);

        // 2^y = 2^n 2^f with n the nearest integer, |f| <= 0.5; y + 127.5 > 0, so truncation floors.
        const auto biased = (std::int32_t) (y + 127.5f);
        const float f = y - (float) (biased - 127);

        float p = 1.535336188319500e-4f;
        p = p * f + 1.339887440266574e-3f;
        p = p * f + 9.618437357674640e-3f;
        p = p * f + 5.550332471162809e-2f;
        p = p * f + 2.402264791363012e-1f;
        p = p * f + 6.931472028550421e-1f;
        p = p * f + 1.0f;

        const auto scaleBits = (std::uint32_t) biased << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));
        return p * scale;
    }
} // namespace stages
