/*
 * Turns stage parameters into kernels that stay fixed over a block, and runs the bass, compressor
 * and exciter over whole stereo blocks in place. The bass block, and in the TORVELIN_SSE2 build
 * the compressor and exciter blocks, first do the serial filter and envelope work into the
 * caller's scratch buffer. They then apply a batch step to the whole buffer (tanh, or the
 * compressor's static curve) and read it back in a last pass. The SSE2 forms hold left and right
 * in lanes 0 and 1 of one register.
 */
#include "dsp/StageKernels.h"

namespace stages
{
    SaturationKernel makeSaturationKernel (float drive, float mix, float tone, float smoothing, float asymmetry, float dcBlockCoeff) noexcept
    {
        SaturationKernel k;
        // Worked case: drive 0.5 gives d = 1 and an input gain of 2.5, while drive 0 gives d = 0,
        // gain 1 and an infinite turning point.
        k.d = 2.0f * drive;
        k.gain = 1.0f + 1.5f * k.d;
        k.asymmetry = asymmetry;
        k.turningPoint = saturationTurningPoint (k.d, asymmetry);
        // A smoothing of 0 to 1 moves the one-pole coefficient from 0.05 to 0.3. smoothWet and
        // smoothDry sum to 1, so the smoothed and raw shaper outputs are cross-faded.
        k.smoothCoeff = 0.25f * smoothing + 0.05f;
        k.smoothWet = 0.7f * smoothing;
        k.smoothDry = 1.0f - 0.7f * smoothing;
        // Tone 0.5 gives tilt 0 and boost 0, a flat path. Tone 0 gives tilt -1, where the sample
        // path keeps only the tone low-pass. Tone 1 gives a boost of 0.3.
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
            // The values are interleaved as L, R pairs at 2i and 2i+1. The raw polynomial is
            // stored here so that bassHarmonic's tanh can run over all 2n values at once.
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
        // Converts dB to linear gain: 6 dB gives about 1.995, and 0 dB gives exactly 1.
        k.makeupGain = std::pow (10.0f, makeupDb / 20.0f);
        k.mix = mix;
        return k;
    }

    DensityKernel makeDensityKernel (float amount, float attackCoeff, float releaseCoeff, float saturation, float mix, float transient) noexcept
    {
        DensityKernel k;
        k.attackCoeff = attackCoeff;
        k.releaseCoeff = releaseCoeff;
        // The transient sensitivity is scaled by 4. The knee strength is 2 * amount * saturation,
        // so with either at 0, densitySoftKnee returns its input unchanged.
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
        // The mix is folded into the added gain and the kernel keeps no separate mix. With amount
        // or mix at 0, the stage adds nothing before the output limit.
        k.addGain = 1.2f * amount * mix;
        return k;
    }

#if TORVELIN_SSE2
    namespace
    {
        /** A filter's coefficients in every lane. */
        struct BiquadLanes
        {
            explicit BiquadLanes (const BiquadCoefficients& c) noexcept
                : b0 (_mm_set1_ps (c.b0)), b1 (_mm_set1_ps (c.b1)), b2 (_mm_set1_ps (c.b2)), a1 (_mm_set1_ps (c.a1)), a2 (_mm_set1_ps (c.a2))
            {
            }

            /** The same operations as processBiquad, per lane. */
            __m128 process (__m128 x, __m128& s1, __m128& s2) const noexcept
            {
                const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
                s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
                s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
                return y;
            }

            __m128 b0, b1, b2, a1, a2;
        };

        __m128 lanes (float left, float right) noexcept { return _mm_setr_ps (left, right, 0.0f, 0.0f); }

        // -0.0f has only the sign bit set, so and-not clears that bit and leaves |x| in each lane.
        __m128 absLanes (__m128 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }

        void storeLanes (__m128 x, float& left, float& right) noexcept
        {
            // _mm_store_ps needs a 16-byte aligned address; lanes 2 and 3 are dropped.
            alignas (16) float out[4];
            _mm_store_ps (out, x);
            left = out[0];
            right = out[1];
        }

        /** exciterShape, per lane, in the same order of operations. */
        __m128 exciterShapeLanes (__m128 v, __m128 harmonics) noexcept
        {
            const __m128 p = _mm_mul_ps (_mm_set1_ps (1.4f), v);
            const __m128 even = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.8f), p), absLanes (p));
            const __m128 odd = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.5f), p), p), p);
            const __m128 rich = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.1f), even), absLanes (even)),
                                                        _mm_mul_ps (_mm_set1_ps (0.4f), even)),
                                            _mm_mul_ps (_mm_set1_ps (0.5f), odd));
            const __m128 plain = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.7f), even), _mm_mul_ps (_mm_set1_ps (0.3f), odd));
            return _mm_add_ps (_mm_mul_ps (rich, harmonics), _mm_mul_ps (plain, _mm_sub_ps (_mm_set1_ps (1.0f), harmonics)));
        }
    } // namespace

    namespace
    {
        /** compressorTargetGain, four detector levels at a time. */
        __m128 compressorTargetGains (const CompressorKernel& k, __m128 peak) noexcept
        {
            const __m128 m = _mm_mul_ps (_mm_set1_ps (6.02059991328f), fastLog2x4 (peak));

            // compressorGainReductionDb, both branches and the knee, chosen per lane.
            const float h = k.knee / 2.0f;
            const __m128 threshold = _mm_set1_ps (k.threshold);
            const __m128 slope = _mm_set1_ps (1.0f - 1.0f / k.ratio);
            const __m128 overThreshold = _mm_sub_ps (m, threshold);
            // This is computed in every lane, even with knee 0, where the division gives inf or
            // NaN. With h = 0, every finite m is caught by isAbove or isBelow, so the blend below
            // never passes those values on.
            const __m128 u = _mm_div_ps (_mm_sub_ps (m, _mm_set1_ps (k.threshold - h)), _mm_set1_ps (k.knee));
            const __m128 inKnee = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (u, u), _mm_set1_ps (0.5f)), overThreshold), slope);
            const __m128 above = _mm_mul_ps (slope, overThreshold);
            const __m128 isAbove = _mm_cmpge_ps (m, _mm_set1_ps (k.threshold + h));
            const __m128 isBelow = _mm_cmple_ps (m, _mm_set1_ps (k.threshold - h));
            // Below takes precedence over above, as in the scalar law: with knee 0 and m equal to
            // the threshold, both masks are set and the reduction is 0.
            const __m128 reduction = _mm_andnot_ps (isBelow, _mm_or_ps (_mm_and_ps (isAbove, above), _mm_andnot_ps (isAbove, inKnee)));

            // Example: threshold -12, knee 6, ratio 4 and m = -6 dB is above the knee's top at -9,
            // so the reduction is 0.75 * 6 = 4.5 dB and the gain is 2^(-4.5 * 0.1661), about
            // 0.596.
            return fastExp2x4 (_mm_mul_ps (reduction, _mm_set1_ps (-0.166096404744f)));
        }
    } // namespace

    void processCompressorBlock (const CompressorKernel& k, float* left, float* right, int n, float (&side)[2][2],
                                 float& gain, float& meter, float* scratch) noexcept
    {
        // The detector filters, left and right side by side in the two low lanes.
        const BiquadLanes sidechain (k.sidechain);
        // side[c][0] is channel c's s1 and side[c][1] its s2; they are packed so that left is in
        // lane 0 and right in lane 1.
        __m128 s1 = lanes (side[0][0], side[1][0]), s2 = lanes (side[0][1], side[1][1]);
        const __m128 floor = _mm_set1_ps (1.0e-5f);

        for (int i = 0; i < n; ++i)
        {
            const __m128 h = absLanes (sidechain.process (lanes (left[i], right[i]), s1, s2));
            // max (max (|l|, |r|), floor) with std::max's choice of operand, in lane 0.
            const __m128 larger = _mm_max_ps (_mm_shuffle_ps (h, h, _MM_SHUFFLE (1, 1, 1, 1)), h);
            _mm_store_ss (scratch + i, _mm_max_ps (floor, larger));
        }

        storeLanes (s1, side[0][0], side[1][0]);
        storeLanes (s2, side[0][1], side[1][1]);

        // The levels into dB, through the static curve and back: frame by frame
        // independent, so four at a time.
        int i = 0;
        // With n = 10, frames 0 to 7 go through in two groups of four and frames 8 and 9 through
        // the scalar curve. The loads are unaligned because scratch + i need not be 16-byte
        // aligned.
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (scratch + i, compressorTargetGains (k, _mm_loadu_ps (scratch + i)));
        for (; i < n; ++i)
            scratch[i] = compressorTargetGain (k, scratch[i]);

        // Only the smoothing from frame to frame is serial.
        for (i = 0; i < n; ++i)
            compressorApply (k, left[i], right[i], scratch[i], gain, meter);
    }

    void processExciterBlock (const ExciterKernel& k, float* left, float* right, int n, ExciterStates st, float* scratch) noexcept
    {
        // Left and right side by side in the two low lanes: the filters are serial
        // per channel, so the pair is what can go in parallel.
        const BiquadLanes highpass (k.highpass), lowpass (k.lowpass);
        const __m128 attack = _mm_set1_ps (k.attackCoeff), release = _mm_set1_ps (k.releaseCoeff);
        const __m128 drive = _mm_set1_ps (k.drive), harmonics = _mm_set1_ps (k.harmonics), addGain = _mm_set1_ps (k.addGain);
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), zero = _mm_setzero_ps();

        // ExciterStates holds references, so the values saved after each loop go straight into the
        // caller's arrays even though st is passed by value.
        __m128 hp1 = lanes (st.highpass[0][0], st.highpass[1][0]), hp2 = lanes (st.highpass[0][1], st.highpass[1][1]);
        __m128 pre1 = lanes (st.pre[0][0], st.pre[1][0]), pre2 = lanes (st.pre[0][1], st.pre[1][1]);
        __m128 envelope = lanes (st.envelope[0], st.envelope[1]);

        for (int i = 0; i < n; ++i)
        {
            const __m128 h = highpass.process (lanes (left[i], right[i]), hp1, hp2);
            const __m128 ah = absLanes (h);

            const __m128 rising = _mm_cmplt_ps (envelope, ah);
            const __m128 c = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
            envelope = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, c), ah), _mm_mul_ps (c, envelope));
            // The weight is 1 while |h| is at or under the envelope, and rises by 2 for each unit
            // by which |h| exceeds it.
            const __m128 transient = _mm_add_ps (one, _mm_mul_ps (two, _mm_max_ps (_mm_sub_ps (ah, envelope), zero)));

            // Zero stuffing to twice the rate: 2h and then 0 pass through the same low-pass and
            // state. The factor 2 restores the passband level that the inserted zero halves.
            const __m128 u0 = lowpass.process (_mm_mul_ps (two, h), pre1, pre2);
            const __m128 u1 = lowpass.process (zero, pre1, pre2);
            const __m128 driven0 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (u0, drive), transient), _mm_set1_ps (0.7f));
            const __m128 driven1 = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (u1, drive), transient), _mm_set1_ps (0.7f));
            // Stores [first L, first R, second L, second R], hence 4 n floats of scratch. The
            // fallback build lays out the L pair and then the R pair instead; each path reads back
            // its own layout.
            _mm_storeu_ps (scratch + 4 * i, _mm_movelh_ps (driven0, driven1));
        }

        storeLanes (hp1, st.highpass[0][0], st.highpass[1][0]);
        storeLanes (hp2, st.highpass[0][1], st.highpass[1][1]);
        storeLanes (pre1, st.pre[0][0], st.pre[1][0]);
        storeLanes (pre2, st.pre[0][1], st.pre[1][1]);
        storeLanes (envelope, st.envelope[0], st.envelope[1]);

        fastTanh (scratch, 4 * n);

        __m128 post1 = lanes (st.post[0][0], st.post[1][0]), post2 = lanes (st.post[0][1], st.post[1][1]);
        const __m128 low = _mm_set1_ps (-0.95f), high = _mm_set1_ps (0.95f);

        for (int i = 0; i < n; ++i)
        {
            const __m128 v = _mm_loadu_ps (scratch + 4 * i);
            // This output is discarded, since keeping only the second filtered value decimates
            // back to the input rate, but the call still advances the post state.
            lowpass.process (exciterShapeLanes (v, harmonics), post1, post2);
            // movehl brings the second sub-sample's L and R down into lanes 0 and 1.
            const __m128 z = lowpass.process (exciterShapeLanes (_mm_movehl_ps (v, v), harmonics), post1, post2);
            const __m128 y = _mm_add_ps (lanes (left[i], right[i]), _mm_mul_ps (addGain, z));
            // Operands in this order, so a non-finite value passes as through std::clamp.
            storeLanes (_mm_min_ps (high, _mm_max_ps (low, y)), left[i], right[i]);
        }

        storeLanes (post1, st.post[0][0], st.post[1][0]);
        storeLanes (post2, st.post[0][1], st.post[1][1]);
    }
#else
    void processCompressorBlock (const CompressorKernel& k, float* left, float* right, int n, float (&side)[2][2],
                                 float& gain, float& meter, float*) noexcept
    {
        for (int i = 0; i < n; ++i)
            processCompressorFrame (k, left[i], right[i], side[0], side[1], gain, meter);
    }

    void processExciterBlock (const ExciterKernel& k, float* left, float* right, int n, ExciterStates st, float* scratch) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // Each channel's two driven values sit at the offsets exciterBack reads below: left at
            // 4i and 4i+1, right at 4i+2 and 4i+3.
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

#endif

    ClipKernel makeClipKernel (float amount, float knee, float driveDb, float mix) noexcept
    {
        // The brace order follows ClipKernel's members. amount 0.5 puts the threshold at 0.65, and
        // a driveDb of 6 gives a gain of about 2.
        return { std::pow (10.0f, driveDb / 20.0f), 1.0f - 0.7f * amount, knee, mix };
    }
} // namespace stages
