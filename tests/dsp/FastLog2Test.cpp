#include "dsp/FastLog2.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

// LOUDER converts its detector level to dB with fastLog2 and its gain back
// with fastExp2: both must stay far below 0.001 dB over every level it can see.
TEST (FastLog2, LevelsInDecibelsStayWellBelowAThousandthOfADecibel)
{
    const double dbPerOctave = 20.0 * std::log10 (2.0);
    double worst = 0.0;

    // The detector floor (1e-5) up to far above full scale, across every mantissa.
    for (float x = 1.0e-5f; x < 1.0e4f; x *= 1.0001f)
        worst = std::max (worst, std::abs (dbPerOctave * stages::fastLog2 (x) - 20.0 * std::log10 ((double) x)));
    for (float x : { 1.0f, 2.0f, 0.5f, 0.70710677f, 0.70710683f, 1.4142135f, 1.4142137f, 1.0e-30f, 3.0e38f })
        EXPECT_NEAR (stages::fastLog2 (x), std::log2 ((double) x), 2.0e-6 * std::max (1.0, std::abs (std::log2 ((double) x)))) << x;

    EXPECT_LT (worst, 1.0e-4);
    EXPECT_EQ (stages::fastLog2 (1.0f), 0.0f);
}

TEST (FastLog2, GainsFromDecibelsStayWellBelowAThousandthOfADecibel)
{
    double worst = 0.0;

    // Boosts and reductions far beyond what the gain law produces.
    for (double db = -200.0; db <= 200.0; db += 0.001)
    {
        const float g = stages::fastExp2 ((float) (db / (20.0 * std::log10 (2.0))));
        worst = std::max (worst, std::abs (20.0 * std::log10 ((double) g) - db));
    }

    EXPECT_LT (worst, 1.0e-4);
    // No reduction must leave the signal untouched.
    EXPECT_EQ (stages::fastExp2 (0.0f), 1.0f);
    EXPECT_EQ (stages::fastExp2 (-0.0f), 1.0f);
    for (int n = -126; n <= 126; ++n)
        EXPECT_EQ (stages::fastExp2 ((float) n), std::ldexp (1.0f, n)) << n;
    EXPECT_EQ (stages::fastExp2 (-1000.0f), std::ldexp (1.0f, -126));
    EXPECT_GT (stages::fastExp2 (1000.0f), 1.0e37f);
}

#if TORVELIN_SSE2
// LOUDER's block form takes its levels four at a time: lane by lane, the same
// bits as one at a time, for every level and gain it can meet and beyond.
TEST (FastLog2, FourLanesGiveTheSameBitsAsOne)
{
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    alignas (16) float out[4];

    for (float x = 1.0e-6f; x < 1.0e6f; x *= 1.0007f)
    {
        const float in[4] = { x, x * 1.5f, x * 0.3f, 1.0f / x };
        _mm_store_ps (out, stages::fastLog2x4 (_mm_loadu_ps (in)));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (same (out[i], stages::fastLog2 (in[i]))) << in[i];
    }

    for (float y = -300.0f; y < 300.0f; y += 0.0137f)
    {
        const float in[4] = { y, -y, 0.5f * y, y + 0.25f };
        _mm_store_ps (out, stages::fastExp2x4 (_mm_loadu_ps (in)));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (same (out[i], stages::fastExp2 (in[i]))) << in[i];
    }
}
#endif
