#pragma once

#include "dsp/Sse2.h"

#include <cmath>

/** tanh in single precision, four at a time: the stages' shapers call it tens
    of thousands of times per block, where the C library's tanhf, one call at a
    time, costs more than all their filters together. Within 3 ulp of the
    exact value; one value and four values give identical results, so a stage
    computes the same whether it runs a frame or a block at a time.

    [any thread], real-time safe. */
namespace stages
{
#if TORVELIN_SSE2
    /** Four lanes: an odd polynomial below |x| = 0.625, 1 - 2 / (e^2|x| + 1) above. */
    inline __m128 fastTanh4 (__m128 x) noexcept
    {
        const __m128 signMask = _mm_set1_ps (-0.0f);
        const __m128 z = _mm_andnot_ps (signMask, x);

        // Small: x + x^3 P(x^2).
        const __m128 zz = _mm_mul_ps (x, x);
        __m128 p = _mm_set1_ps (-5.70498872745e-3f);
        p = _mm_add_ps (_mm_mul_ps (p, zz), _mm_set1_ps (2.06390887954e-2f));
        p = _mm_sub_ps (_mm_mul_ps (p, zz), _mm_set1_ps (5.37397155531e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, zz), _mm_set1_ps (1.33314422036e-1f));
        p = _mm_sub_ps (_mm_mul_ps (p, zz), _mm_set1_ps (3.33332819422e-1f));
        const __m128 small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, zz), x), x);

        // Large: e^(2z) by 2^n e^r with |r| <= ln2 / 2, capped below overflow.
        __m128 e = _mm_min_ps (_mm_add_ps (z, z), _mm_set1_ps (88.0f));
        const __m128 n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (e, _mm_set1_ps (1.44269504088896341f)), _mm_set1_ps (0.5f))));
        e = _mm_sub_ps (e, _mm_mul_ps (n, _mm_set1_ps (0.693359375f)));
        e = _mm_sub_ps (e, _mm_mul_ps (n, _mm_set1_ps (-2.12194440e-4f)));
        __m128 q = _mm_set1_ps (1.9875691500e-4f);
        q = _mm_add_ps (_mm_mul_ps (q, e), _mm_set1_ps (1.3981999507e-3f));
        q = _mm_add_ps (_mm_mul_ps (q, e), _mm_set1_ps (8.3334519073e-3f));
        q = _mm_add_ps (_mm_mul_ps (q, e), _mm_set1_ps (4.1665795894e-2f));
        q = _mm_add_ps (_mm_mul_ps (q, e), _mm_set1_ps (1.6666665459e-1f));
        q = _mm_add_ps (_mm_mul_ps (q, e), _mm_set1_ps (5.0000001201e-1f));
        q = _mm_add_ps (_mm_add_ps (_mm_mul_ps (q, _mm_mul_ps (e, e)), e), _mm_set1_ps (1.0f));
        const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
        const __m128 exp2z = _mm_mul_ps (q, _mm_castsi128_ps (scale));
        const __m128 largeMagnitude = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (exp2z, _mm_set1_ps (1.0f))));
        const __m128 large = _mm_or_ps (largeMagnitude, _mm_and_ps (x, signMask));

        const __m128 useLarge = _mm_cmpgt_ps (z, _mm_set1_ps (0.625f));
        return _mm_or_ps (_mm_and_ps (useLarge, large), _mm_andnot_ps (useLarge, small));
    }

    inline float fastTanh (float x) noexcept { return _mm_cvtss_f32 (fastTanh4 (_mm_set_ss (x))); }

    /** In place over n values. */
    inline void fastTanh (float* x, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (x + i, fastTanh4 (_mm_loadu_ps (x + i)));
        for (; i < n; ++i)
            x[i] = fastTanh (x[i]);
    }
#else
    inline float fastTanh (float x) noexcept { return std::tanh (x); }

    inline void fastTanh (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = std::tanh (x[i]);
    }
#endif
} // namespace stages
