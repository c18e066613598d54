#pragma once

#include "dsp/Biquad.h"

/** Coefficient designs of the mastering stages. Everything is computed in single
    precision from a float frequency and the sample rate narrowed to float, so a
    set depends only on its arguments. All functions are pure: [any thread]. */
namespace stages
{
    /** Centres of the ten peaking bands, band 0 to band 9. */
    inline constexpr float eqBandCentres[10] = { 31.0f, 62.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

    /** Alpha divisors for Q 0.7071: the EQ, bass and detector filters use the
        first, the exciter's filters the second. */
    inline constexpr float butterworthDivisor = 1.4142f;
    inline constexpr float exciterDivisor = 1.414f;

    /** w = 2*pi*f/sampleRate. The caller keeps f inside (0, Nyquist). */
    float angularFrequency (float freq, double sampleRate) noexcept;

    /** Peaking band; the identity when |gainDb| < 0.01. */
    BiquadCoefficients makePeakingBand (float gainDb, float q, float freq, double sampleRate) noexcept;

    /** RBJ high-pass with alpha = sin(w) / alphaDivisor. */
    BiquadCoefficients makeHighPass (float freq, double sampleRate, float alphaDivisor) noexcept;

    /** RBJ low-pass with alpha = sin(w) / alphaDivisor. */
    BiquadCoefficients makeLowPass (float freq, double sampleRate, float alphaDivisor) noexcept;

    /** RBJ high- and low-pass for a given w. */
    BiquadCoefficients makeHighPassAt (float w, float alphaDivisor) noexcept;
    BiquadCoefficients makeLowPassAt (float w, float alphaDivisor) noexcept;

    /** Shelves with shelf slope 0.7, computed whatever the gain. */
    BiquadCoefficients makeLowShelf (float freq, float gainDb, double sampleRate) noexcept;
    BiquadCoefficients makeHighShelf (float freq, float gainDb, double sampleRate) noexcept;

    /** The exciter's anti-imaging low-pass: 0.4 * sampleRate at twice the sample
        rate (w = 0.4 pi), alpha divisor 1.414. */
    BiquadCoefficients makeExciterLowpass (double sampleRate) noexcept;
} // namespace stages
