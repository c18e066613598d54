#pragma once

#include "dsp/Biquad.h"
#include "dsp/FastLog2.h"
#include "dsp/StageShapers.h"

/** Per-sample steps of the mastering stages. Each stage has a kernel: the
    values that stay fixed over a block, derived once from its parameters and
    coefficients, so the sample loop does only the per-sample work. States are
    passed in, so the processor keeps them as plain members. A filter state is
    two floats (s1, s2) per channel.

    make...Kernel: [any thread]. process...: [audio thread], real-time safe. */
namespace stages
{
    //==========================================================================
    struct SaturationKernel
    {
        float gain, d, asymmetry, turningPoint;
        float smoothCoeff, smoothWet, smoothDry;
        float toneCoeff, tilt, boost;
        float dcBlockCoeff, mix;
    };

    SaturationKernel makeSaturationKernel (float drive, float mix, float tone, float smoothing, float asymmetry, float dcBlockCoeff) noexcept;

    /** One sample of one channel through WARMTH. */
    inline float processSaturationSample (const SaturationKernel& k, float x0, float& smoothed, float& toneLowpass, float& dcBlock) noexcept
    {
        const float s = saturationShaper (k.gain * x0, k.d, k.asymmetry, k.turningPoint);

        smoothed += (s - smoothed) * k.smoothCoeff;
        const float v = smoothed * k.smoothWet + k.smoothDry * s;

        toneLowpass += (v - toneLowpass) * k.toneCoeff;
        const float u = k.tilt < 0.0f ? v * (k.tilt + 1.0f) - k.tilt * toneLowpass
                                      : v + (v - toneLowpass) * k.boost;

        const float out = u - dcBlock;
        dcBlock = u - k.dcBlockCoeff * (u - dcBlock);

        return (1.0f - k.mix) * x0 + k.mix * out;
    }

    //==========================================================================
    struct BassKernel
    {
        BiquadCoefficients lowpass;
        BassPolynomial polynomial;
        float amount;
    };

    BassKernel makeBassKernel (const BiquadCoefficients& lowpass, float amount, float harmonics, float drive) noexcept;

    /** One sample of one channel through BASS; state is the low-pass's (s1, s2).
        The low band stays in: only the harmonics are added. */
    inline float processBassSample (const BassKernel& k, float x, float* state) noexcept
    {
        const float low = processBiquad (k.lowpass, x, state[0], state[1]);
        return x + bassHarmonic (k.polynomial, low) * k.amount;
    }

    /** n frames through BASS, in place; state holds the two channels' (s1, s2).
        The same results as processBassSample, with the tanh done four at a
        time. scratch holds 2 n floats. */
    void processBassBlock (const BassKernel& k, float* left, float* right, int n, float (&state)[2][2], float* scratch) noexcept;

    //==========================================================================
    struct CompressorKernel
    {
        BiquadCoefficients sidechain;
        float threshold, knee, ratio;
        float attackCoeff, releaseCoeff;
        float makeupGain, mix;
    };

    /** makeupDb is the fixed or the automatic make-up, whichever is in use. */
    CompressorKernel makeCompressorKernel (const BiquadCoefficients& sidechain, float threshold, float ratio, float knee,
                                           float attackCoeff, float releaseCoeff, float makeupDb, float mix) noexcept;

    /** The detector's level: the larger high-passed channel, floored at 1e-5. */
    inline float compressorDetectorPeak (const CompressorKernel& k, float left, float right, float* sideLeft, float* sideRight) noexcept
    {
        const float hl = processBiquad (k.sidechain, left, sideLeft[0], sideLeft[1]);
        const float hr = processBiquad (k.sidechain, right, sideRight[0], sideRight[1]);
        return std::max (std::max (std::abs (hl), std::abs (hr)), 1.0e-5f);
    }

    /** The gain the static curve asks for at a detector level. */
    inline float compressorTargetGain (const CompressorKernel& k, float peak) noexcept
    {
        // dB = 20 log10 v = (20 / log2 10) log2 v, and back again; fastExp2 (0) is exactly 1.
        const float m = 6.02059991328f * fastLog2 (peak);
        const float reduction = compressorGainReductionDb (m, k.threshold, k.knee, k.ratio);
        return fastExp2 (reduction * -0.166096404744f);
    }

    /** LOUDER's steps from the target gain on: smoothing, make-up, safety clip,
        meter and mix. */
    inline void compressorApply (const CompressorKernel& k, float& left, float& right, float target, float& gain, float& meter) noexcept
    {
        const float c = gain > target ? k.attackCoeff : k.releaseCoeff;
        gain = target + (gain - target) * c;

        const float xl = gain * left * k.makeupGain;
        const float xr = gain * right * k.makeupGain;
        const float pre = std::max (std::abs (xl), std::abs (xr));

        const float yl = kneeClipSample (0.8f, 0.9f, xl);
        const float yr = kneeClipSample (0.8f, 0.9f, xr);

        if (pre > 0.001f)
            meter += (std::max (std::abs (yl), std::abs (yr)) / pre - meter) * 0.1f;

        left = k.mix * yl + (1.0f - k.mix) * left;
        right = k.mix * yr + (1.0f - k.mix) * right;
    }

    /** One stereo frame through LOUDER. sideLeft and sideRight are the detector
        states, gain the smoothed gain; meter (the published gain-reduction
        value) moves a tenth of the way towards the share of the peak that the
        safety clip let through. */
    inline void processCompressorFrame (const CompressorKernel& k, float& left, float& right,
                                        float* sideLeft, float* sideRight, float& gain, float& meter) noexcept
    {
        const float target = compressorTargetGain (k, compressorDetectorPeak (k, left, right, sideLeft, sideRight));
        compressorApply (k, left, right, target, gain, meter);
    }

    /** n frames through LOUDER, in place; the same results as
        processCompressorFrame, with the detector filters of both channels side
        by side and its levels taken into dB and back four frames at a time.
        scratch holds n floats. */
    void processCompressorBlock (const CompressorKernel& k, float* left, float* right, int n, float (&side)[2][2],
                                 float& gain, float& meter, float* scratch) noexcept;

    //==========================================================================
    struct DensityKernel
    {
        float attackCoeff, releaseCoeff;
        float transient, knee, amount, outputGain, mix;
    };

    DensityKernel makeDensityKernel (float amount, float attackCoeff, float releaseCoeff, float saturation, float mix, float transient) noexcept;

    /** One sample of one channel through PUNCH; envelope is that channel's. */
    inline float processDensitySample (const DensityKernel& k, float x, float& envelope) noexcept
    {
        const float ax = std::abs (x);
        const float c = envelope < ax ? k.attackCoeff : k.releaseCoeff;
        envelope = ax + (envelope - ax) * c;

        const float g = std::clamp (1.0f + k.transient * (ax - envelope), 0.3f, 3.0f);
        const float y = densitySoftKnee (g * x, k.knee);

        return y / (std::abs (y) * k.amount + 1.0f) * k.outputGain * k.mix + (1.0f - k.mix) * x;
    }

    //==========================================================================
    struct ExciterKernel
    {
        BiquadCoefficients highpass, lowpass;
        float attackCoeff, releaseCoeff;
        float drive, harmonics, addGain;
    };

    ExciterKernel makeExciterKernel (const BiquadCoefficients& highpass, const BiquadCoefficients& lowpass,
                                     float attackCoeff, float releaseCoeff, float amount, float harmonics, float mix) noexcept;

    /** EXCITER steps up to the shaper's tanh for one sample of one channel:
        the high band, its transient weight, and the band raised to twice the
        rate by zero stuffing; the two driven values go to driven[0..1]. */
    inline void exciterFront (const ExciterKernel& k, float x, float* highpassState, float* preState, float& envelope, float* driven) noexcept
    {
        const float h = processBiquad (k.highpass, x, highpassState[0], highpassState[1]);
        const float ah = std::abs (h);

        const float c = envelope < ah ? k.attackCoeff : k.releaseCoeff;
        envelope = (1.0f - c) * ah + c * envelope;
        const float transient = 1.0f + 2.0f * std::max (0.0f, ah - envelope);

        const float u0 = processBiquad (k.lowpass, 2.0f * h, preState[0], preState[1]);
        const float u1 = processBiquad (k.lowpass, 0.0f, preState[0], preState[1]);
        driven[0] = exciterDrive (u0, k.drive, transient);
        driven[1] = exciterDrive (u1, k.drive, transient);
    }

    /** EXCITER steps from the two tanh values v[0..1] on: shaping, filtering
        and decimation by keeping the second output, then the addition. */
    inline float exciterBack (const ExciterKernel& k, float x, const float* v, float* postState) noexcept
    {
        processBiquad (k.lowpass, exciterShape (v[0], k.harmonics), postState[0], postState[1]);
        const float z = processBiquad (k.lowpass, exciterShape (v[1], k.harmonics), postState[0], postState[1]);
        return x + k.addGain * z;
    }

    /** One sample of one channel through EXCITER, before the final limit to
        +-0.95 (exciterOutputLimit) that applies to both channels. */
    inline float processExciterSample (const ExciterKernel& k, float x, float* highpassState, float* preState,
                                       float* postState, float& envelope) noexcept
    {
        float v[2];
        exciterFront (k, x, highpassState, preState, envelope, v);
        v[0] = fastTanh (v[0]);
        v[1] = fastTanh (v[1]);
        return exciterBack (k, x, v, postState);
    }

    inline float exciterOutputLimit (float x) noexcept { return std::clamp (x, -0.95f, 0.95f); }

    /** The EXCITER's memories for both channels. */
    struct ExciterStates
    {
        float (&highpass)[2][2];
        float (&pre)[2][2];
        float (&post)[2][2];
        float (&envelope)[2];
    };

    /** n frames through EXCITER, in place, including the output limit; the same
        results as processExciterSample followed by exciterOutputLimit, with the
        tanh done four at a time. scratch holds 4 n floats. */
    void processExciterBlock (const ExciterKernel& k, float* left, float* right, int n, ExciterStates states, float* scratch) noexcept;


    //==========================================================================
    struct ClipKernel
    {
        float gain, threshold, knee, mix;
    };

    ClipKernel makeClipKernel (float amount, float knee, float driveDb, float mix) noexcept;

    /** One sample of one channel through CLIP; the dry share is the undriven input. */
    inline float processClipSample (const ClipKernel& k, float x0) noexcept
    {
        const float y = softClipSample (k.threshold, k.knee, 0.99f, k.gain * x0);
        return k.mix * y + (1.0f - k.mix) * x0;
    }
} // namespace stages
