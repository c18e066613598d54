/*
 * Tests the biquad designs in stages against double-precision references built from their
 * formulas, at three sample rates. It uses three views: the five coefficients directly, the
 * analytic magnitude at each case's defining frequencies, and a sine run through processBiquad
 * once it has settled. Every case pairs a design with its reference and a list of check points,
 * and angleOf turns those points into angular frequencies. A last test pins the gain below which
 * the peaking band collapses to the identity.
 */
#include "dsp/StageCoefficients.h"

#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using stages::BiquadCoefficients;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // An independent double-precision rendering of the designs, written from
    // the formulas rather than from the code under test.
    struct Reference
    {
        double b0, b1, b2, a1, a2;
    };

    Reference referencePeaking (double gainDb, double q, double f, double sr)
    {
        // w is the angular frequency in radians per sample, A the square root of the linear gain
        // (10^(dB/40)), and alpha sets the bandwidth from Q.
        const double w = 2.0 * pi * f / sr, A = std::pow (10.0, gainDb / 40.0), alpha = std::sin (w) / (2.0 * q);
        // Every term is divided by a0, so the leading denominator coefficient is an implied 1 and
        // a1, a2 are the terms of 1 + a1·z^-1 + a2·z^-2.
        const double a0 = 1.0 + alpha / A;
        return { (1.0 + alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha / A) / a0 };
    }

    // w is taken directly so the exciter's low-pass can be given as a share of its rate. The
    // divisor stands for 2Q, so 1.4142 gives Q ≈ 0.7071.
    Reference referencePass (bool high, double w, double divisor)
    {
        const double alpha = std::sin (w) / divisor, a0 = 1.0 + alpha, cw = std::cos (w);
        const double b0 = (high ? 1.0 + cw : 1.0 - cw) / 2.0 / a0;
        // For the high-pass b1 = -(1 + cos w)/a0 = -2·b0; for the low-pass b1 = (1 - cos w)/a0 =
        // 2·b0.
        return { b0, high ? -2.0 * b0 : 2.0 * b0, b0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
    }

    Reference referenceShelf (bool high, double f, double gainDb, double sr)
    {
        const double w = 2.0 * pi * f / sr, A = std::pow (10.0, gainDb / 40.0), cw = std::cos (w);
        const double slope = 0.7;
        // With the slope fixed at 0.7, the square root mixes A + 1/A into alpha, so the shelf's
        // transition width depends on its gain.
        const double alpha = std::sin (w) / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
        // s = +1 for the low shelf and -1 for the high shelf lets one set of expressions give
        // both, by flipping the signs of the (A - 1)·cos w terms.
        const double k = 2.0 * std::sqrt (A) * alpha, s = high ? -1.0 : 1.0;
        const double a0 = (A + 1.0) + s * (A - 1.0) * cw + k;
        return { A * ((A + 1.0) - s * (A - 1.0) * cw + k) / a0,
                 s * 2.0 * A * ((A - 1.0) - s * (A + 1.0) * cw) / a0,
                 A * ((A + 1.0) - s * (A - 1.0) * cw - k) / a0,
                 -s * 2.0 * ((A - 1.0) + s * (A + 1.0) * cw) / a0,
                 ((A + 1.0) + s * (A - 1.0) * cw - k) / a0 };
    }

    double magnitudeDb (const BiquadCoefficients& c, double w)
    {
        // z1 is e^(-jw), so the ratio below is H(z) evaluated on the unit circle at angle w.
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        // The float coefficients are widened to double, so only their own rounding shows in the
        // response and not the evaluation's.
        const auto h = ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2);
        return 20.0 * std::log10 (std::abs (h));
    }

    // Amplitude of a sine run through the filter in single precision, once settled.
    double settledSineDb (const BiquadCoefficients& c, double w, int settle)
    {
        float s1 = 0.0f, s2 = 0.0f;
        // The first settle outputs are discarded so the filter's start-up transient does not reach
        // the measurement.
        for (int n = 0; n < settle; ++n)
            stages::processBiquad (c, (float) std::sin (w * n), s1, s2);

        // Whole cycles only, so the sine's image does not leak into the measurement.
        const int measured = (int) std::round (std::ceil (48000.0 * w / (2.0 * pi)) * 2.0 * pi / w);
        std::complex<double> acc;
        for (int n = settle; n < settle + measured; ++n)
            acc += (double) stages::processBiquad (c, (float) std::sin (w * n), s1, s2) * std::polar (1.0, -w * n);

        // One DFT bin of a unit sine measured over whole cycles: 2|acc|/N is the output amplitude,
        // and its dB value is the filter's gain at w.
        return 20.0 * std::log10 (2.0 * std::abs (acc) / measured);
    }

    struct CheckPoint
    {
        double freq, expectedDb;
    };

    struct FilterCase
    {
        std::string name;
        std::function<BiquadCoefficients (double)> design;
        std::function<Reference (double)> reference;
        std::vector<CheckPoint> points; // frequencies that define the filter; 0 = DC, -1 = Nyquist
        double rateFactor = 1.0;        // the exciter's low-pass runs at twice the sample rate
        double toleranceDb = 0.05;
    };

    std::vector<FilterCase> filterCases()
    {
        // A second-order pass filter's magnitude at its corner equals its Q, which is divisor/2,
        // so this is about -3.01 dB. The exciter uses its own divisor of 1.414.
        const double corner = 20.0 * std::log10 (1.4142 / 2.0);
        const double exciterCorner = 20.0 * std::log10 (1.414 / 2.0);

        return {
            { "peaking 1 kHz +6 dB Q 1.41", [] (double sr) { return stages::makePeakingBand (6.0f, 1.41f, 1000.0f, sr); },
              [] (double sr) { return referencePeaking (6.0, 1.41f, 1000.0, sr); }, { { 1000.0, 6.0 }, { 0.0, 0.0 } } },
            { "peaking 31 Hz -12 dB Q 0.5", [] (double sr) { return stages::makePeakingBand (-12.0f, 0.5f, 31.0f, sr); },
              [] (double sr) { return referencePeaking (-12.0, 0.5, 31.0, sr); }, { { 31.0, -12.0 } } },
            { "peaking 16 kHz +12 dB Q 10", [] (double sr) { return stages::makePeakingBand (12.0f, 10.0f, 16000.0f, sr); },
              [] (double sr) { return referencePeaking (12.0, 10.0, 16000.0, sr); }, { { 16000.0, 12.0 } } },
            { "EQ high-pass 159 Hz", [] (double sr) { return stages::makeHighPass (159.0f, sr, stages::butterworthDivisor); },
              [] (double sr) { return referencePass (true, 2.0 * pi * 159.0 / sr, 1.4142); }, { { 159.0, corner }, { -1.0, 0.0 } } },
            { "EQ high-pass 20 Hz", [] (double sr) { return stages::makeHighPass (20.0f, sr, stages::butterworthDivisor); },
              [] (double sr) { return referencePass (true, 2.0 * pi * 20.0 / sr, 1.4142); }, { { 20.0, corner } } },
            { "low shelf 100 Hz -12 dB", [] (double sr) { return stages::makeLowShelf (100.0f, -12.0f, sr); },
              [] (double sr) { return referenceShelf (false, 100.0, -12.0, sr); }, { { 0.0, -12.0 }, { 100.0, -6.0 }, { -1.0, 0.0 } } },
            { "low shelf 300 Hz +6 dB", [] (double sr) { return stages::makeLowShelf (300.0f, 6.0f, sr); },
              [] (double sr) { return referenceShelf (false, 300.0, 6.0, sr); }, { { 0.0, 6.0 }, { 300.0, 3.0 } } },
            { "high shelf 8 kHz +6 dB", [] (double sr) { return stages::makeHighShelf (8000.0f, 6.0f, sr); },
              [] (double sr) { return referenceShelf (true, 8000.0, 6.0, sr); }, { { -1.0, 6.0 }, { 8000.0, 3.0 }, { 0.0, 0.0 } } },
            { "high shelf 2 kHz -12 dB", [] (double sr) { return stages::makeHighShelf (2000.0f, -12.0f, sr); },
              [] (double sr) { return referenceShelf (true, 2000.0, -12.0, sr); }, { { -1.0, -12.0 }, { 2000.0, -6.0 } } },
            { "bass low-pass 86 Hz", [] (double sr) { return stages::makeLowPass (86.0f, sr, stages::butterworthDivisor); },
              [] (double sr) { return referencePass (false, 2.0 * pi * 86.0 / sr, 1.4142); }, { { 0.0, 0.0 }, { 86.0, corner } } },
            { "bass low-pass 40 Hz", [] (double sr) { return stages::makeLowPass (40.0f, sr, stages::butterworthDivisor); },
              [] (double sr) { return referencePass (false, 2.0 * pi * 40.0 / sr, 1.4142); }, { { 0.0, 0.0 }, { 40.0, corner } },
              // single-precision coefficients of a corner this low hold to about a tenth of a dB at 96 kHz
              1.0, 0.15 },
            { "detector high-pass 100 Hz", [] (double sr) { return stages::makeHighPass (100.0f, sr, stages::butterworthDivisor); },
              [] (double sr) { return referencePass (true, 2.0 * pi * 100.0 / sr, 1.4142); }, { { 100.0, corner } } },
            { "exciter high-pass 9.9 kHz", [] (double sr) { return stages::makeHighPass (9900.0f, sr, stages::exciterDivisor); },
              [] (double sr) { return referencePass (true, 2.0 * pi * 9900.0 / sr, 1.414); }, { { 9900.0, exciterCorner }, { -1.0, 0.0 } } },
            { "exciter low-pass at twice the rate", [] (double sr) { return stages::makeExciterLowpass (sr); },
              [] (double) { return referencePass (false, 0.4 * pi, 1.414); }, { { 0.0, 0.0 }, { 0.4, exciterCorner } }, 2.0 },
        };
    }

    // The rates the designs are checked at; 96 kHz pushes the low corners to their smallest
    // angles.
    constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

    // Angular frequency of a check point: 0 and -1 are DC and Nyquist; for the
    // exciter's low-pass the frequency is given as a share of the sample rate.
    double angleOf (const FilterCase& fc, const CheckPoint& p, double sr)
    {
        if (p.freq == 0.0)
            return 0.0;
        if (p.freq < 0.0)
            return pi;
        // With rateFactor 2 the frequency is a share of the doubled rate: 2π·0.4/2 = 0.4π.
        return fc.rateFactor == 1.0 ? 2.0 * pi * p.freq / sr : 2.0 * pi * p.freq / fc.rateFactor;
    }
} // namespace

TEST (StageCoefficients, MatchTheDoublePrecisionReference)
{
    for (const auto& fc : filterCases())
        for (double sr : sampleRates)
        {
            SCOPED_TRACE (fc.name + " at " + std::to_string ((int) sr) + " Hz");
            const auto c = fc.design (sr);
            const auto r = fc.reference (sr);
            // The designs return float coefficients, and the references stay in double.
            const float got[] = { c.b0, c.b1, c.b2, c.a1, c.a2 };
            const double want[] = { r.b0, r.b1, r.b2, r.a1, r.a2 };

            // Single precision 1 - cos(w) loses digits at low w, so the error is
            // measured against the set's scale (a1 is near -2 for every pass
            // filter); the response checks below catch a wrong small coefficient.
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR (got[i], want[i], 1.0e-5 * std::max (1.0, std::abs (want[i]))) << "coefficient " << i;
        }
}

TEST (StageCoefficients, ResponseAtTheDefiningFrequencies)
{
    for (const auto& fc : filterCases())
        for (double sr : sampleRates)
        {
            SCOPED_TRACE (fc.name + " at " + std::to_string ((int) sr) + " Hz");
            const auto c = fc.design (sr);

            for (const auto& p : fc.points)
                EXPECT_NEAR (magnitudeDb (c, angleOf (fc, p, sr)), p.expectedDb, fc.toleranceDb) << "at " << p.freq;
        }
}

TEST (StageCoefficients, SineThroughTheFilterSettlesAtItsResponse)
{
    for (const auto& fc : filterCases())
        for (double sr : sampleRates)
        {
            SCOPED_TRACE (fc.name + " at " + std::to_string ((int) sr) + " Hz");
            const auto c = fc.design (sr);

            for (const auto& p : fc.points)
            {
                if (p.freq <= 0.0) // DC and Nyquist: no sine to settle
                    continue;

                const double w = angleOf (fc, p, sr);
                // Half a second of settling (sr/2 samples) before the measured cycles.
                EXPECT_NEAR (settledSineDb (c, w, (int) sr / 2), p.expectedDb, fc.toleranceDb) << "at " << p.freq;
            }
        }
}

TEST (StageCoefficients, PeakingBandIsTheIdentityBelowAHundredthOfADecibel)
{
    struct Case
    {
        float gainDb;
        bool identity;
    };

    // The boundary is a magnitude of 0.01 dB: 0.005 and -0.0099 give the identity, while 0.01 and
    // -0.5 do not.
    for (auto [gainDb, identity] : { Case { 0.0f, true }, Case { 0.005f, true }, Case { -0.0099f, true }, Case { 0.01f, false }, Case { -0.5f, false } })
    {
        const auto c = stages::makePeakingBand (gainDb, 1.41f, 1000.0f, 48000.0);
        // Compared exactly, since the identity has to pass samples through unchanged rather than
        // almost unchanged.
        const bool isIdentity = c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f;
        EXPECT_EQ (isIdentity, identity) << gainDb;
    }
}
