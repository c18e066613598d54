/*
 * Checks the stage shaping curves and compressor gain law against hand-worked values and against
 * double-precision reference formulas written out here. A table of named fixed points holds each
 * call as a lambda with its expected value and tolerance, and one loop evaluates them so a failure
 * names its case. Sweep tests check that each curve is monotone, bounded and sign-preserving. They
 * also check that the saturation curve follows its raw cubic up to the turning point and holds the
 * turning-point value beyond it.
 */
#include "dsp/StageShapers.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
    // The WARMTH cubic as the formula reads, without the hold at its turning point.
    double rawSaturation (double x, double d, double a)
    {
        // Odd cubic plus an even |x|·x term weighted by asymmetry a; at x 0.5, d 0.8, a 0.5 it
        // gives 0.5 + 0.015 − 0.006 = 0.509, the first fixed point below.
        const double y = x + 0.15 * std::abs (x) * x * d * a - (1.0 - 0.5 * a) * 0.08 * d * x * x * x;
        // Beyond 0.8 in magnitude the excess e becomes 0.8 + e/(2e + 1), capped at 1 with the sign
        // kept; with no drive, 0.9 maps to 0.8 + 0.1/1.2.
        if (std::abs (y) > 0.8)
            return std::copysign (std::min (0.8 + (std::abs (y) - 0.8) / (2.0 * (std::abs (y) - 0.8) + 1.0), 1.0), y);
        return y;
    }

    // Double-precision reference for exciterShaper: a tanh pre-drive scaled by 1.4, then even
    // (p·|p|) and odd (p³) parts mixed two ways.
    double referenceExciterShaper (double x, double drive, double transient, double harmonics)
    {
        const double p = 1.4 * std::tanh (x * drive * transient * 0.7);
        const double even = 0.8 * p * std::abs (p), odd = 0.5 * p * p * p;
        // harmonics 1 takes only the first mix and 0 only the second; values between blend them
        // linearly.
        return (0.1 * even * std::abs (even) + 0.4 * even + 0.5 * odd) * harmonics + (0.7 * even + 0.3 * odd) * (1.0 - harmonics);
    }

    // Double-precision reference for bassHarmonic over makeBassPolynomial(c, drive): c 0 drops the
    // fourth- and fifth-power terms, c 1 drops the |g|·g term, and tanh(1.5·…) maps silence to 0.
    double referenceBass (double g, double c, double drive)
    {
        const double o = 1.0 - c, r = 3.0 * drive, t = 0.2 * o + 0.4 * c;
        return std::tanh (1.5 * (2.5 * 0.8 * o * r * g * std::abs (g) + 2.0 * t * r * g * g * g + 1.2 * 0.35 * c * r * std::pow (g, 4.0) + 0.8 * 0.25 * c * r * std::pow (g, 5.0)));
    }

    // One named expectation; got is a callable so the table is built first and each value is
    // computed inside the check loop, and a tolerance of 0.0 demands an exact result.
    struct FixedPoint
    {
        std::string what;
        std::function<float()> got;
        double expected, tolerance;
    };
} // namespace

TEST (StageShapers, FixedPoints)
{
    const double s = 1.0 - 1.0 / 9.9; // LOUDER slope at the construction ratio

    // Worked numbers: 4.2832 is 1 + 3·1.368·0.8; a knee of width 3 spans threshold ±1.5 dB, so
    // −26.7 is its bottom and −23.7 its top; the hard knee gives 10·(1 − 1/4) = 7.5; make-up at
    // −40 dB and ratio 20 would be 0.5·40·0.95 = 19, so the expected 12 is the cap.
    const std::vector<FixedPoint> points = {
        { "saturation 0.5 at d 0.8", [] { return stages::saturationShaper (0.5f, 0.8f, 0.5f); }, 0.509, 1e-6 },
        { "saturation no drive", [] { return stages::saturationShaper (0.9f, 0.0f, 0.5f); }, 0.8 + 0.1 / 1.2, 1e-6 },
        { "knee clip 1.0", [] { return stages::kneeClipSample (0.8f, 0.9f, 1.0f); }, 0.8 + 0.1 * 0.2 / 0.3, 1e-5 },
        { "knee clip -1.0", [] { return stages::kneeClipSample (0.8f, 0.9f, -1.0f); }, -(0.8 + 0.1 * 0.2 / 0.3), 1e-5 },
        { "knee clip 2.0", [] { return stages::kneeClipSample (0.8f, 0.9f, 2.0f); }, 0.9, 1e-7 },
        { "knee clip 1.8", [] { return stages::kneeClipSample (0.8f, 0.9f, 1.8f); }, 0.9, 1e-7 },
        { "knee clip below", [] { return stages::kneeClipSample (0.8f, 0.9f, 0.5f); }, 0.5, 0.0 },
        { "density knee 1.0", [] { return stages::densitySoftKnee (1.0f, 1.368f); }, 0.2 + 0.8 / 4.2832, 1e-6 },
        { "density knee -1.0", [] { return stages::densitySoftKnee (-1.0f, 1.368f); }, -(0.2 + 0.8 / 4.2832), 1e-6 },
        { "density knee below", [] { return stages::densitySoftKnee (0.1f, 1.368f); }, 0.1f, 0.0 },
        { "density knee flat", [] { return stages::densitySoftKnee (0.5f, 0.0f); }, 0.5, 1e-7 },
        { "soft clip parabolic", [] { return stages::softClipSample (0.3f, 0.0f, 0.99f, 2.0f); }, (2.0 - 1.7 / 2.39) * (1.7 / 2.39) * 0.69 + 0.3, 1e-5 },
        { "soft clip sine", [] { return stages::softClipSample (0.3f, 1.0f, 0.99f, 2.0f); }, std::sin (1.7 / 2.39 * 1.5707963267948966) * 0.69 + 0.3, 1e-5 },
        { "soft clip negative", [] { return stages::softClipSample (0.3f, 0.0f, 0.99f, -2.0f); }, -((2.0 - 1.7 / 2.39) * (1.7 / 2.39) * 0.69 + 0.3), 1e-5 },
        { "soft clip below", [] { return stages::softClipSample (0.3f, 0.5f, 0.99f, 0.3f); }, 0.3f, 0.0 },
        { "reduction below knee", [] { return stages::compressorGainReductionDb (-26.7f, -25.2f, 3.0f, 9.9f); }, 0.0, 0.0 },
        { "reduction at threshold", [] { return stages::compressorGainReductionDb (-25.2f, -25.2f, 3.0f, 9.9f); }, 0.0, 1e-6 },
        { "reduction inside knee", [s] { return stages::compressorGainReductionDb (-24.2f, -25.2f, 3.0f, 9.9f); }, (2.5 / 3.0) * (2.5 / 3.0) * 0.5 * 1.0 * s, 1e-4 },
        { "boost inside knee", [s] { return stages::compressorGainReductionDb (-26.0f, -25.2f, 3.0f, 9.9f); }, (0.7 / 3.0) * (0.7 / 3.0) * 0.5 * -0.8 * s, 1e-4 },
        { "reduction at top of knee", [s] { return stages::compressorGainReductionDb (-23.7f, -25.2f, 3.0f, 9.9f); }, 1.5 * s, 1e-4 },
        { "reduction at 0 dBFS", [s] { return stages::compressorGainReductionDb (0.0f, -25.2f, 3.0f, 9.9f); }, 25.2 * s, 1e-4 },
        { "ratio 1", [] { return stages::compressorGainReductionDb (0.0f, -40.0f, 6.0f, 1.0f); }, 0.0, 0.0 },
        { "hard knee at threshold", [] { return stages::compressorGainReductionDb (-20.0f, -20.0f, 0.0f, 4.0f); }, 0.0, 0.0 },
        { "hard knee above", [] { return stages::compressorGainReductionDb (-10.0f, -20.0f, 0.0f, 4.0f); }, 7.5, 1e-5 },
        { "auto make-up", [] { return stages::autoMakeupGainDb (-25.2f, 3.0f, 9.9f); }, 0.5 * 25.2 * (1.0 - 1.0 / 9.9), 1e-4 },
        { "auto make-up threshold 0", [] { return stages::autoMakeupGainDb (0.0f, 0.0f, 9.9f); }, 0.0, 0.0 },
        { "auto make-up capped", [] { return stages::autoMakeupGainDb (-40.0f, 0.0f, 20.0f); }, 12.0, 0.0 },
        { "bass silent", [] { return stages::bassHarmonic (stages::makeBassPolynomial (1.0f, 1.0f), 0.0f); }, 0.0, 0.0 },
    };

    for (const auto& p : points)
        EXPECT_NEAR (p.got(), p.expected, p.tolerance) << p.what;
}

TEST (StageShapers, ExciterAndBassCurvesMatchTheirReference)
{
    // Inputs cover both signs, zero, tiny values and large values where the tanh stages saturate.
    for (float x : { -2.0f, -0.3f, -0.01f, 0.0f, 0.02f, 0.25f, 1.0f, 4.0f })
    {
        for (float harmonics : { 0.0f, 0.9f, 1.0f })
            for (float transient : { 1.0f, 2.5f })
                EXPECT_NEAR (stages::exciterShaper (x, 14.4f, transient, harmonics), referenceExciterShaper (x, 14.4, transient, harmonics), 1e-5)
                    << x << " " << harmonics << " " << transient;

        // The polynomial is rebuilt for each colour and drive pair, then evaluated at x against
        // the double reference.
        for (float c : { 0.0f, 0.4f, 1.0f })
            for (float drive : { 0.1f, 1.0f })
                EXPECT_NEAR (stages::bassHarmonic (stages::makeBassPolynomial (c, drive), x), referenceBass (x, c, drive), 1e-5)
                    << x << " " << c << " " << drive;
    }
}

// The WARMTH curve: untouched up to its turning point, then held, so it never
// folds a peak to the other polarity at the drives the WARMTH window allows.
TEST (StageShapers, SaturationIsMonotoneAndHeldAtItsTurningPoint)
{
    // An input of 1.0 at the highest drive, 2: the plain cubic gives -1.0.
    EXPECT_LT (rawSaturation (7.0, 4.0, 0.5), 0.0);
    // At x 7, d 4, a 0.5 the cubic term dominates, 7 + 14.7 − 82.32 = −60.62, which the fold caps
    // at −1; the held curve keeps the input's sign instead.
    EXPECT_GT (stages::saturationShaper (7.0f, 4.0f, 0.5f), 0.0f);
    EXPECT_LT (stages::saturationShaper (-7.0f, 4.0f, 0.5f), 0.0f);

    for (float drive : { 0.1f, 0.38f, 1.0f, 2.0f })
        for (float a : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE ("drive " + std::to_string (drive) + " asymmetry " + std::to_string (a));
            // The shaper's d is twice the drive and the stage's input gain is 1 + 3·drive, so
            // drive 2 maps to d 4 and gain 7 as above.
            const float d = 2.0f * drive;
            const float turn = stages::saturationTurningPoint (d, a);

            // The derivative of the cubic vanishes there.
            const double b = 0.15 * d * a, c = (1.0 - 0.5 * a) * 0.08 * d;
            // This is the derivative for positive x, where |x|·x is x², so turn is the positive
            // root.
            EXPECT_NEAR (1.0 + 2.0 * b * turn - 3.0 * c * turn * turn, 0.0, 1e-4);

            float previous = -2.0f;
            for (int i = -4000; i <= 4000; ++i)
            {
                const float x = (float) i * 0.01f * (1.0f + 3.0f * drive); // up to 40 at the stage's input gain
                const float y = stages::saturationShaper (x, d, a);

                ASSERT_LE (std::abs (y), 1.0f) << x;
                // Non-decreasing across the sweep, allowing 1e-6 of float rounding; previous
                // starts at −2, below any output since |y| ≤ 1.
                ASSERT_GE (y, previous - 1e-6f) << x;
                previous = y;

                // Inside ±turn the curve equals the raw formula; outside it stays flat at the raw
                // value of ±turn.
                if (std::abs (x) < turn)
                    ASSERT_NEAR (y, rawSaturation (x, d, a), 1e-5) << x;
                else
                    ASSERT_NEAR (y, rawSaturation (std::copysign (turn, x), d, a), 1e-5) << x;
            }
        }

    // At the construction drive the curve is untouched for inputs up to about 1.47.
    EXPECT_NEAR (stages::saturationTurningPoint (0.76f, 0.5f) / (1.0f + 3.0f * 0.38f), 1.473f, 1e-3);
}

TEST (StageShapers, ClippersAreMonotoneAndBoundedByTheirCeilings)
{
    struct Curve
    {
        std::string name;
        std::function<float (float)> f;
        float ceiling;
    };

    std::vector<Curve> curves = { { "knee clip", [] (float x) { return stages::kneeClipSample (0.8f, 0.9f, x); }, 0.9f } };

    // Soft clip over a grid of thresholds t and shape values k, each bounded by the 0.99 ceiling.
    for (float t : { 0.3f, 0.65f, 0.95f })
        for (float k : { 0.0f, 0.5f, 1.0f })
            curves.push_back ({ "soft clip t " + std::to_string (t) + " k " + std::to_string (k),
                                [t, k] (float x) { return stages::softClipSample (t, k, 0.99f, x); },
                                0.99f });

    for (float b : { 0.0f, 1.368f, 4.0f })
        curves.push_back ({ "density knee b " + std::to_string (b), [b] (float x) { return stages::densitySoftKnee (x, b); },
                            b > 0.0f ? 0.2f + 1.0f / (3.0f * b) : 1.0e9f });

    for (const auto& curve : curves)
    {
        SCOPED_TRACE (curve.name);
        float previous = -1.0e9f;

        for (int i = -5000; i <= 5000; ++i)
        {
            // Sweep from −10 to 10 in steps of 0.002, passing exactly through zero.
            const float x = (float) i * 0.002f;
            const float y = curve.f (x);
            ASSERT_LE (std::abs (y), curve.ceiling) << x;
            ASSERT_GE (y, previous - 1e-6f) << x; // single-precision rounding where the curve flattens
            // Sign is preserved; at i 0 the input is +0, so the output must not be −0.
            ASSERT_EQ (std::signbit (y), std::signbit (x)) << x;
            previous = y;
        }
    }
}
