#pragma once

#include "dsp/Sse2.h"

#include <cstdint>
#include <cstring>

/** log2 and exp2 in single precision without a library call: LOUDER takes one
    of each per frame to move its detector level into dB and its gain out of
    it, where log10f and powf cost more than the rest of the stage. Branch
    free, so a frame loop stays straight-line code. Both stay within a few
    1e-7 of the exact value (relative for exp2, absolute for log2 over the
    levels the detector sees), far below 0.001 dB; fastExp2 (0) is exactly 1.
    The four-lane forms give, lane by lane, the same bits as the single ones.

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

#if TORVELIN_SSE2
    /** fastLog2 in four lanes, the same operations in the same order. */
    inline __m128 fastLog2x4 (__m128 x) noexcept
    {
        __m128i bits = _mm_castps_si128 (x);
        const __m128i offset = _mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f3504f3));
        const __m128 e = _mm_cvtepi32_ps (_mm_srai_epi32 (offset, 23));
        bits = _mm_sub_epi32 (bits, _mm_and_si128 (offset, _mm_set1_epi32 ((int) 0xff800000u)));
        const __m128 m = _mm_castsi128_ps (bits);

        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 t = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
        const __m128 tt = _mm_mul_ps (t, t);
        const __m128 inner = _mm_add_ps (_mm_set1_ps (1.0f / 3.0f),
                                         _mm_mul_ps (tt, _mm_add_ps (_mm_set1_ps (1.0f / 5.0f), _mm_mul_ps (tt, _mm_set1_ps (1.0f / 7.0f)))));
        const __m128 series = _mm_add_ps (t, _mm_mul_ps (_mm_mul_ps (t, tt), inner));
        return _mm_add_ps (e, _mm_mul_ps (_mm_set1_ps (2.88539008178f), series));
    }

    /** fastExp2 in four lanes, the same operations in the same order. */
    inline __m128 fastExp2x4 (__m128 y) noexcept
    {
        const __m128 low = _mm_set1_ps (-126.0f), high = _mm_set1_ps (126.0f);
        const __m128 belowLow = _mm_cmplt_ps (y, low), aboveHigh = _mm_cmpgt_ps (y, high);
        y = _mm_or_ps (_mm_and_ps (belowLow, low), _mm_andnot_ps (belowLow, _mm_or_ps (_mm_and_ps (aboveHigh, high), _mm_andnot_ps (aboveHigh, y))));

        const __m128i biased = _mm_cvttps_epi32 (_mm_add_ps (y, _mm_set1_ps (127.5f)));
        const __m128 f = _mm_sub_ps (y, _mm_cvtepi32_ps (_mm_sub_epi32 (biased, _mm_set1_epi32 (127))));

        __m128 p = _mm_set1_ps (1.535336188319500e-4f);
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (1.339887440266574e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (9.618437357674640e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (5.550332471162809e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (2.402264791363012e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (6.931472028550421e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (1.0f));

        return _mm_mul_ps (p, _mm_castsi128_ps (_mm_slli_epi32 (biased, 23)));
    }
#endif
} // namespace stages
