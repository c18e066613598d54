#include "dsp/StageKernels.h"

namespace stages
{
    SaturationKernel makeSaturationKernel (float drive, float mix, float tone, float smoothing, float asymmetry, float dcBlockCoeff) noexcept
    {
        SaturationKernel k;
        k.d = 2.0f * drive;
        k.gain = 1.0f + 1.5f * k.d;
        k.asymmetry = asymmetry;
        k.turningPoint = saturationTurningPoint (k.d, asymmetry);
        k.smoothCoeff = 0.25f * smoothing + 0.05f;
        k.smoothWet = 0.7f * smoothing;
        k.smoothDry = 1.0f - 0.7f * smoothing;
        k.toneCoeff = 0.2f * tone + 0.05f;
        k.tilt = 2.0f * tone - 1.0f;
        k.boost = k.tilt * 0.3f;
        k.dcBlockCoeff = dcBlockCoeff;
        k.mix = mix;
        return k;
    }

    BassKernel makeBassKernel (const BiquadCoefficients& lowpass, float amount, float harmonics, float drive) noexcept
    {
        return { lowpass, makeBassPolynomial (harmonics, drive), amount };
    }

    // The block forms run both channels in one loop: the filters are serial
    // per channel, so two independent chains keep the processor busy.
    void processBassBlock (const BassKernel& k, float* left, float* right, int n, float (&state)[2][2], float* scratch) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            scratch[2 * i] = bassPolynomial (k.polynomial, processBiquad (k.lowpass, left[i], state[0][0], state[0][1]));
            scratch[2 * i + 1] = bassPolynomial (k.polynomial, processBiquad (k.lowpass, right[i], state[1][0], state[1][1]));
        }

        fastTanh (scratch, 2 * n);

        for (int i = 0; i < n; ++i)
        {
            left[i] += scratch[2 * i] * k.amount;
            right[i] += scratch[2 * i + 1] * k.amount;
        }
    }

    CompressorKernel makeCompressorKernel (const BiquadCoefficients& sidechain, float threshold, float ratio, float knee,
                                           float attackCoeff, float releaseCoeff, float makeupDb, float mix) noexcept
    {
        CompressorKernel k;
        k.sidechain = sidechain;
        k.threshold = threshold;
        k.knee = knee;
        k.ratio = ratio;
        k.attackCoeff = attackCoeff;
        k.releaseCoeff = releaseCoeff;
        k.makeupGain = std::pow (10.0f, makeupDb / 20.0f);
        k.mix = mix;
        return k;
    }

    DensityKernel makeDensityKernel (float amount, float attackCoeff, float releaseCoeff, float saturation, float mix, float transient) noexcept
    {
        DensityKernel k;
        k.attackCoeff = attackCoeff;
        k.releaseCoeff = releaseCoeff;
        k.transient = 4.0f * transient;
        k.knee = 2.0f * amount * saturation;
        k.amount = amount;
        k.outputGain = 1.0f + 1.2f * amount;
        k.mix = mix;
        return k;
    }

    ExciterKernel makeExciterKernel (const BiquadCoefficients& highpass, const BiquadCoefficients& lowpass,
                                     float attackCoeff, float releaseCoeff, float amount, float harmonics, float mix) noexcept
    {
        ExciterKernel k;
        k.highpass = highpass;
        k.lowpass = lowpass;
        k.attackCoeff = attackCoeff;
        k.releaseCoeff = releaseCoeff;
        k.drive = 3.0f + 12.0f * amount;
        k.harmonics = harmonics;
        k.addGain = 1.2f * amount * mix;
        return k;
    }

    void processExciterBlock (const ExciterKernel& k, float* left, float* right, int n, ExciterStates st, float* scratch) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            exciterFront (k, left[i], st.highpass[0], st.pre[0], st.envelope[0], scratch + 4 * i);
            exciterFront (k, right[i], st.highpass[1], st.pre[1], st.envelope[1], scratch + 4 * i + 2);
        }

        fastTanh (scratch, 4 * n);

        for (int i = 0; i < n; ++i)
        {
            left[i] = exciterOutputLimit (exciterBack (k, left[i], scratch + 4 * i, st.post[0]));
            right[i] = exciterOutputLimit (exciterBack (k, right[i], scratch + 4 * i + 2, st.post[1]));
        }
    }

    ClipKernel makeClipKernel (float amount, float knee, float driveDb, float mix) noexcept
    {
        return { std::pow (10.0f, driveDb / 20.0f), 1.0f - 0.7f * amount, knee, mix };
    }
} // namespace stages
