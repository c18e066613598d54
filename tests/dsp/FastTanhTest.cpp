/*
 * Checks stages::fastTanh against double-precision tanh and checks its block form against its
 * single-value form. Every result must keep its magnitude within 1 and keep the sign of its input.
 * Across a dense grid, tiny values and extremes, the relative error must stay within three float
 * epsilons.
 */
#include "dsp/FastTanh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST (FastTanh, StaysWithinAFewUlpOfTheExactValue)
{
    double worst = 0.0;
    auto check = [&] (float x) {
        const double exact = std::tanh ((double) x);
        const double got = stages::fastTanh (x);
        ASSERT_LE (std::abs (got), 1.0) << x;
        ASSERT_EQ (std::signbit (got), std::signbit (x)) << x;
        // Inputs whose exact tanh is 0 are skipped for the relative error, since dividing by it is
        // impossible. Their sign is still checked.
        if (exact != 0.0)
            worst = std::max (worst, std::abs (got - exact) / std::abs (exact));
    };

    for (int i = -200000; i <= 200000; ++i)
        check ((float) i * 1.0e-4f); // -20..20, both sides of the 0.625 switch
    for (float x = 1.0e-30f; x < 1.0f; x *= 1.01f)
        check (x);
    for (float x : { 0.625f, std::nextafter (0.625f, 1.0f), 44.0f, 88.0f, 1.0e6f, 3.0e38f, -3.0e38f })
        check (x);

    // 1.19e-7 is float epsilon, so the bound is about three units in the last place.
    EXPECT_LT (worst, 3.0 * 1.19e-7);
    EXPECT_EQ (stages::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (stages::fastTanh (50.0f), 1.0f);
}

TEST (FastTanh, BlockAndSingleValuesAgreeBitForBit)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-6.0f, 6.0f);
    // 1027 is odd, so the block path must also handle a tail of values left over from any multiple
    // of four or eight.
    std::vector<float> x (1027);
    for (auto& v : x)
        v = dist (rng);

    auto block = x;
    stages::fastTanh (block.data(), (int) block.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (block[i], stages::fastTanh (x[i])) << i;
}
