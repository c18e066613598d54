// Compiled with -ffp-contract=off: a multiply and an add must stay two roundings,
// as in JUCE's oversampler and the gain law this reproduces.
#include "dsp/OversampledLimiter.h"

#include "dsp/Sse2.h"
#include "dsp/StageLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    //==========================================================================
    // Four lanes of floats, as SSE2 registers or as plain code. The kernel below
    // is written once against either; each operation rounds exactly as the
    // scalar one it stands for.
#if TORVELIN_SSE2
    struct SseLanes
    {
        using V = __m128;
        using Mask = __m128;

        static V splat (float x) noexcept { return _mm_set1_ps (x); }
        static V load (const float* p) noexcept { return _mm_load_ps (p); }
        static void store (float* p, V v) noexcept { _mm_store_ps (p, v); }
        // Places one stereo frame in both halves (L, R, L, R), so the direct path in lanes 0-1 and
        // the delayed path in lanes 2-3 receive the same frame.
        static V frame (float left, float right) noexcept { return _mm_setr_ps (left, right, left, right); }

        static void storeFrame (V v, float& left, float& right) noexcept
        {
            // Left comes from lane 0 and right from lane 1; lanes 2 and 3 are dropped.
            left = _mm_cvtss_f32 (v);
            right = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        static float first (V v) noexcept { return _mm_cvtss_f32 (v); }

        /** Frame j (0 or 1) of a pair, in both halves. */
        static V frameOf (V pair, int j) noexcept { return j == 0 ? _mm_movelh_ps (pair, pair) : _mm_movehl_ps (pair, pair); }
        /** The first frame of a and the first of b, as a pair. */
        static V join (V a, V b) noexcept { return _mm_movelh_ps (a, b); }
        /** Lanes 0-1 of y, 2-3 of x. */
        static V keepDirect (V y, V x) noexcept { return _mm_shuffle_ps (y, x, _MM_SHUFFLE (3, 2, 1, 0)); }
        // Swaps left and right within each pair. Taking the maximum of |v| and its swap gives
        // every lane its frame's stereo peak: (0.3, -0.8) becomes (0.8, 0.8).
        static V swapInPairs (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
        // Spreads the first frame's value (lane 0) to all four lanes.
        static V lane0 (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 0, 0, 0)); }
        // Spreads the second frame's value (lane 2) to all four lanes.
        static V lane2 (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 2, 2)); }

        static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
        static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }
        // Clears the sign bit of each lane.
        static V abs (V v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
        /** a < b ? b : a, as std::max, NaN included. */
        static V stdMax (V a, V b) noexcept { return _mm_max_ps (b, a); }

        // Each lane of the result is all ones where the comparison holds and zero elsewhere.
        static Mask greater (V a, V b) noexcept { return _mm_cmpgt_ps (a, b); }
        static Mask less (V a, V b) noexcept { return _mm_cmplt_ps (a, b); }
        static Mask either (Mask a, Mask b) noexcept { return _mm_or_ps (a, b); }
        static Mask none() noexcept { return _mm_setzero_ps(); }
        // movemask gathers each lane's top bit, so the result is nonzero when any lane is set.
        static bool any (Mask m) noexcept { return _mm_movemask_ps (m) != 0; }
        /** m ? v : 0 */
        static V onlyWhere (Mask m, V v) noexcept { return _mm_and_ps (m, v); }
        /** m ? a : b */
        static V select (Mask m, V a, V b) noexcept { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); }
    };
#endif

    // The same operations done one element at a time, for builds without SSE2. Each must round
    // exactly like the SSE version, because prepare compares results bit for bit.
    struct PlainLanes
    {
        struct V
        {
            float x[4];
        };

        struct Mask
        {
            bool x[4];
        };

        // Builds a V by calling f for each lane index.
        template <typename F>
        static V each (F f) noexcept
        {
            V r;
            for (int i = 0; i < 4; ++i)
                r.x[i] = f (i);
            return r;
        }

        static V splat (float x) noexcept { return { { x, x, x, x } }; }
        static V load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
        static void store (float* p, V v) noexcept { std::memcpy (p, v.x, sizeof (v.x)); }
        static V frame (float left, float right) noexcept { return { { left, right, left, right } }; }

        static void storeFrame (V v, float& left, float& right) noexcept
        {
            left = v.x[0];
            right = v.x[1];
        }

        static float first (V v) noexcept { return v.x[0]; }

        // j = 0 takes lanes 0-1 and j = 1 takes lanes 2-3, repeated in both halves.
        static V frameOf (V pair, int j) noexcept
        {
            const int o = 2 * j;
            return { { pair.x[o], pair.x[o + 1], pair.x[o], pair.x[o + 1] } };
        }

        static V join (V a, V b) noexcept { return { { a.x[0], a.x[1], b.x[0], b.x[1] } }; }
        static V keepDirect (V y, V x) noexcept { return { { y.x[0], y.x[1], x.x[2], x.x[3] } }; }
        static V swapInPairs (V v) noexcept { return { { v.x[1], v.x[0], v.x[3], v.x[2] } }; }
        static V lane0 (V v) noexcept { return splat (v.x[0]); }
        static V lane2 (V v) noexcept { return splat (v.x[2]); }

        static V add (V a, V b) noexcept { return each ([&] (int i) { return a.x[i] + b.x[i]; }); }
        static V sub (V a, V b) noexcept { return each ([&] (int i) { return a.x[i] - b.x[i]; }); }
        static V mul (V a, V b) noexcept { return each ([&] (int i) { return a.x[i] * b.x[i]; }); }
        static V div (V a, V b) noexcept { return each ([&] (int i) { return a.x[i] / b.x[i]; }); }
        static V abs (V v) noexcept { return each ([&] (int i) { return std::abs (v.x[i]); }); }
        // std::max(a, b) returns a unless a < b, the same rule as SseLanes::stdMax, NaN included.
        static V stdMax (V a, V b) noexcept { return each ([&] (int i) { return std::max (a.x[i], b.x[i]); }); }

        static Mask greater (V a, V b) noexcept { return { { a.x[0] > b.x[0], a.x[1] > b.x[1], a.x[2] > b.x[2], a.x[3] > b.x[3] } }; }
        static Mask less (V a, V b) noexcept { return { { a.x[0] < b.x[0], a.x[1] < b.x[1], a.x[2] < b.x[2], a.x[3] < b.x[3] } }; }
        static Mask either (Mask a, Mask b) noexcept { return { { a.x[0] || b.x[0], a.x[1] || b.x[1], a.x[2] || b.x[2], a.x[3] || b.x[3] } }; }
        // All lanes false.
        static Mask none() noexcept { return {}; }
        static bool any (Mask m) noexcept { return m.x[0] || m.x[1] || m.x[2] || m.x[3]; }
        static V onlyWhere (Mask m, V v) noexcept { return each ([&] (int i) { return m.x[i] ? v.x[i] : 0.0f; }); }
        static V select (Mask m, V a, V b) noexcept { return each ([&] (int i) { return m.x[i] ? a.x[i] : b.x[i]; }); }
    };

    //==========================================================================
    /** One stage's cascades of first-order all-pass sections in z^-2, the direct
        path in lanes 0-1 and the delayed path in lanes 2-3. The direct path
        may have more sections; past the delayed path's last, lanes 2-3 keep
        their value. */
    template <typename L, int Direct, int Delayed>
    struct Cascade
    {
        // The delayed path never has more sections than the direct path, and the direct path must
        // fit in storage.
        static_assert (Direct >= Delayed && Direct <= OversampledLimiter::maxSections);
        using V = typename L::V;

        // Loads coefficients and states into locals for the whole block. The destructor writes the
        // states back, so one object must live for exactly one block.
        Cascade (const float (&a)[OversampledLimiter::maxSections][4], float (&s)[OversampledLimiter::maxSections][4]) noexcept
            : states (s)
        {
            for (int k = 0; k < Direct; ++k)
            {
                alpha[k] = L::load (a[k]);
                state[k] = L::load (s[k]);
            }
        }

        ~Cascade()
        {
            for (int k = 0; k < Direct; ++k)
                L::store (states[k], state[k]);
        }

        V process (V x) noexcept
        {
            for (int k = 0; k < Direct; ++k)
            {
                // A first-order all-pass section: y = α·x + s, then s = x − α·y.
                const V y = L::add (L::mul (alpha[k], x), state[k]);
                state[k] = L::sub (x, L::mul (alpha[k], y));
                // From section Delayed onward, lanes 2-3 are put back to their input so the
                // delayed path passes through unchanged. Example: Direct = 3 and Delayed = 2 leave
                // section 2 acting only on lanes 0-1.
                x = k < Delayed ? y : L::keepDirect (y, x);
            }
            return x;
        }

        V alpha[Direct], state[Direct];
        float (&states)[OversampledLimiter::maxSections][4];
    };

    /** Up-sampling stage: one frame in, two out (the direct path's even
        sample, the delayed path's odd one) as a pair. */
    template <typename L, int Direct, int Delayed>
    struct UpStage : Cascade<L, Direct, Delayed>
    {
        using Cascade<L, Direct, Delayed>::Cascade;
        // Fed L, R, L, R; lanes 0-1 of the result are the even output sample and lanes 2-3 the odd
        // one.
        typename L::V operator() (typename L::V frame) noexcept { return this->process (frame); }
    };

    /** Down-sampling stage: a pair in (even to the direct path, odd to the
        delayed one), one frame out: half the sum of the direct path's output and
        the delayed path's previous one. */
    template <typename L, int Direct, int Delayed>
    struct DownStage : Cascade<L, Direct, Delayed>
    {
        using V = typename L::V;

        // Adds a one-frame delay for the delayed path's output, loaded from and saved to d.
        DownStage (const float (&a)[OversampledLimiter::maxSections][4], float (&s)[OversampledLimiter::maxSections][4], float (&d)[4]) noexcept
            : Cascade<L, Direct, Delayed> (a, s), delay (L::load (d)), delayStore (d)
        {
        }

        ~DownStage() { L::store (delayStore, delay); }

        V operator() (V pair) noexcept
        {
            // The even frame in lanes 0-1 goes through the direct path, and the odd frame in lanes
            // 2-3 through the delayed path.
            const V r = this->process (pair);
            // Lanes 0-1 of the output are the result; callers only ever read those lanes, through
            // join or storeFrame.
            const V out = L::mul (L::add (delay, r), L::splat (0.5f));
            // The delayed path's output (lanes 2-3) is kept in both halves for the next call.
            delay = L::frameOf (r, 1);
            return out;
        }

        V delay;
        float (&delayStore)[4];
    };

    //==========================================================================
    /** stages::applyLimiterGain over the 16 values of a frame, as 8 pairs,
        with the envelope's distance from unity, d, in every lane. */
    template <typename L>
    struct GainLaw
    {
        using V = typename L::V;

        // d is how far the envelope sits below unity: an envelope of 1 gives d = 0, meaning no
        // gain reduction.
        GainLaw (float inputGain, float ceilingGain, float envelope) noexcept
            : gain (L::splat (inputGain)),
              ceiling (L::splat (ceilingGain)),
              d (L::splat (1.0f - envelope)),
              // From d >= 0 on, d only falls on release and never turns negative.
              releaseShortcut (1.0f - envelope >= 0.0f)
        {
        }

        // Processes the 16 oversampled frames of one input frame as 8 pairs, in time order, in
        // place.
        void operator() (V (&pairs)[8]) noexcept
        {
            V l[8], p[8];
            auto over = L::none();
            for (int k = 0; k < 8; ++k)
            {
                // The input gain is applied before peak detection, so the ceiling is compared
                // against the boosted signal.
                l[k] = L::mul (gain, pairs[k]);
                const V a = L::abs (l[k]);
                p[k] = L::stdMax (a, L::swapInPairs (a));
                // over becomes set if any lane of any pair exceeds the ceiling.
                over = L::either (over, L::greater (p[k], ceiling));
            }

            // The shortcut needs both a non-negative d and no peak above the ceiling; otherwise
            // every step is evaluated in full.
            if (releaseShortcut && ! L::any (over))
            {
                // Nothing above the ceiling: every step is the release, d·r, and
                // d falls, so the frame's largest d is its first.
                for (int k = 0; k < 8; ++k)
                {
                    const V d1 = L::mul (d, release);
                    const V d2 = L::mul (d1, release);
                    if (k == 0)
                        largest = L::stdMax (largest, d1);
                    // The gain is 1 − d per frame. join places d1 for the first frame in lanes 0-1
                    // and d2 for the second in lanes 2-3.
                    pairs[k] = L::mul (l[k], L::sub (one, L::join (d1, d2)));
                    d = d2;
                }
                return;
            }

            for (int k = 0; k < 8; ++k)
            {
                // The reduction target is 1 − ceiling/peak where the peak is above the ceiling,
                // and 0 elsewhere. Example: ceiling 0.9 and peak 1.2 give u = 0.25.
                const V u = L::onlyWhere (L::greater (p[k], ceiling), L::sub (one, L::div (ceiling, p[k])));
                // The two frames of a pair are stepped one after the other, using the first
                // frame's target (lane 0) and then the second's (lane 2).
                const V d1 = step (d, L::lane0 (u));
                largest = L::stdMax (largest, d1);
                const V d2 = step (d1, L::lane2 (u));
                largest = L::stdMax (largest, d2);
                pairs[k] = L::mul (l[k], L::sub (one, L::join (d1, d2)));
                d = d2;
            }
        }

        V step (V dNow, V u) const noexcept
        {
            // Attack when d is below the target: d' = 0.998·d + 0.002·u. Otherwise release: d' =
            // d·0.99995. Example: d = 0 and u = 0.25 give 0.0005.
            return L::select (L::less (dNow, u), L::add (L::mul (dNow, attackKeep), L::mul (u, attackTake)), L::mul (dNow, release));
        }

        const V gain, ceiling;
        const V one = L::splat (1.0f), release = L::splat (1.0f - 0.00005f);
        const V attackKeep = L::splat (0.998f), attackTake = L::splat (0.002f);
        // largest holds the greatest reduction in the block; runBlock returns 1 − largest as the
        // block's smallest gain.
        V d, largest = L::splat (0.0f);
        // Decided once, at construction, from the envelope the block starts with.
        const bool releaseShortcut;
    };

    //==========================================================================
    template <typename L>
    float runBlock (OversampledLimiter::Storage& s, float* left, float* right, int n, float inputGain, float ceiling, float& envelope) noexcept
    {
        using V = typename L::V;
        using OL = OversampledLimiter;

        float result;
        {
            // The stages live in this inner scope so their destructors write the states back
            // before the snapping loop below reads them.
            UpStage<L, OL::upDirect[0], OL::upDelayed[0]> up0 (s.upAlpha[0], s.upState[0]);
            UpStage<L, OL::upDirect[1], OL::upDelayed[1]> up1 (s.upAlpha[1], s.upState[1]);
            UpStage<L, OL::upDirect[2], OL::upDelayed[2]> up2 (s.upAlpha[2], s.upState[2]);
            UpStage<L, OL::upDirect[3], OL::upDelayed[3]> up3 (s.upAlpha[3], s.upState[3]);
            DownStage<L, OL::downDirect[3], OL::downDelayed[3]> down3 (s.downAlpha[3], s.downState[3], s.downDelay[3]);
            DownStage<L, OL::downDirect[2], OL::downDelayed[2]> down2 (s.downAlpha[2], s.downState[2], s.downDelay[2]);
            DownStage<L, OL::downDirect[1], OL::downDelayed[1]> down1 (s.downAlpha[1], s.downState[1], s.downDelay[1]);
            DownStage<L, OL::downDirect[0], OL::downDelayed[0]> down0 (s.downAlpha[0], s.downState[0], s.downDelay[0]);
            GainLaw<L> law (inputGain, ceiling, envelope);

            for (int i = 0; i < n; ++i)
            {
                // Each stage takes its inputs in time order, as JUCE's does over the whole block.
                const V x2 = up0 (L::frame (left[i], right[i]));
                V x4[2], x8[4], x16[8];
                for (int j = 0; j < 2; ++j)
                    x4[j] = up1 (L::frameOf (x2, j));
                for (int j = 0; j < 4; ++j)
                    x8[j] = up2 (L::frameOf (x4[j / 2], j % 2));
                for (int j = 0; j < 8; ++j)
                    x16[j] = up3 (L::frameOf (x8[j / 2], j % 2));

                // The gain law updates all 16 frames in place before down-sampling.
                law (x16);

                V y8[8], y4[4], y2[2];
                // Each down stage turns pairs into single frames: 8, then 4, then 2, then 1,
                // rejoining neighbours into pairs between stages.
                for (int j = 0; j < 8; ++j)
                    y8[j] = down3 (x16[j]);
                for (int j = 0; j < 4; ++j)
                    y4[j] = down2 (L::join (y8[2 * j], y8[2 * j + 1]));
                for (int j = 0; j < 2; ++j)
                    y2[j] = down1 (L::join (y4[2 * j], y4[2 * j + 1]));
                // The final frame overwrites the input sample in place.
                L::storeFrame (down0 (L::join (y2[0], y2[1])), left[i], right[i]);
            }

            // The envelope carried to the next block is 1 − d after the last sample.
            envelope = 1.0f - L::first (law.d);
            // The block's smallest gain.
            result = 1.0f - L::first (law.largest);
        } // the stages write their states back here

        // JUCE snaps its all-pass states (not the delays) at the end of every block.
        for (auto* states : { &s.upState, &s.downState })
            for (auto& stage : *states)
                for (auto& section : stage)
                    for (auto& x : section)
                        if (! (x < -1.0e-8f || x > 1.0e-8f))
                            x = 0.0f;

        return result;
    }

    //==========================================================================
    /** A stage's sections as lanes: direct path in 0-1, delayed path in 2-3. */
    void takeCoefficients (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& design, int direct,
                           float (&alpha)[OversampledLimiter::maxSections][4])
    {
        // Section k of the direct path fills lanes 0-1. Delayed-path entry k+1 fills lanes 2-3,
        // because entry 0 is the plain delay that hasUnrolledLayout checks for. Sections that do
        // not exist get α = 0.
        for (int k = 0; k < OversampledLimiter::maxSections; ++k)
        {
            const bool hasDirect = k < direct;
            const bool hasDelayed = k + 1 < design.delayedPath.size();
            const float a = hasDirect ? design.directPath[k]->coefficients[0] : 0.0f;
            const float b = hasDelayed ? design.delayedPath[k + 1]->coefficients[0] : 0.0f;
            alpha[k][0] = alpha[k][1] = a;
            alpha[k][2] = alpha[k][3] = b;
        }
    }
} // namespace

//==============================================================================
#if TORVELIN_SSE2
const OversampledLimiter::Lanes OversampledLimiter::defaultLanes = Lanes::simd;
#else
// Without SSE2 only the plain lanes exist.
const OversampledLimiter::Lanes OversampledLimiter::defaultLanes = Lanes::plain;
#endif

std::unique_ptr<juce::dsp::Oversampling<float>> OversampledLimiter::makeJuceOversampler (int maxBlock)
{
    // Two channels and numStages doubling stages of half-band polyphase IIR filters, at maximum
    // quality and without integer latency.
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) numStages,
                                                                         juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                         true, false);
    // At least one sample, even for a zero or negative block size.
    oversampler->initProcessing ((size_t) juce::jmax (1, maxBlock));
    return oversampler;
}

juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure OversampledLimiter::designStage (int stage, bool up)
{
    // The arguments juce::dsp::Oversampling passes for stage n at maximum
    // quality, computed as it computes them (in float).
    const float firstStageScale = stage == 0 ? 0.5f : 1.0f;
    // Example: up stage 0 gives width 0.10 × 0.5 = 0.05 and −90 dB; down stage 2 gives width 0.12
    // and −75 + 20 = −55 dB.
    const float width = (up ? 0.10f : 0.12f) * firstStageScale;
    const float stopbandDb = (up ? -90.0f : -75.0f) + 10.0f * (float) stage;
    return juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopbandDb);
}

// Checks that a design has exactly the section counts the kernel was unrolled for; prepare fails
// on any mismatch.
bool OversampledLimiter::hasUnrolledLayout (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& design, int stage, bool up)
{
    if (stage < 0 || stage >= numStages)
        return false;

    const int direct = up ? upDirect[stage] : downDirect[stage];
    const int delayed = up ? upDelayed[stage] : downDelayed[stage];

    // The delayed path holds one entry more than its sections: the leading delay.
    if (design.directPath.size() != direct || design.delayedPath.size() != delayed + 1)
        return false;

    // The oversampler splits its flat list of sections in two: the longer half is the direct path.
    const int total = direct + delayed;
    // Example: total 5 gives 5 − 2 = 3, so the direct path must hold 3 sections.
    if (total - total / 2 != direct)
        return false;

    // A delay section is (0, 1, 0). An all-pass section has five coefficients whose first and last
    // are equal, with 0, 1, 0 between them, so a single α describes it.
    const auto isDelay = [] (const juce::Array<float>& c) { return c.size() == 3 && c[0] == 0.0f && c[1] == 1.0f && c[2] == 0.0f; };
    const auto isAllpass = [] (const juce::Array<float>& c)
    { return c.size() == 5 && c[1] == 0.0f && c[2] == 1.0f && c[3] == 0.0f && c[4] == c[0]; };

    if (! isDelay (design.delayedPath[0]->coefficients))
        return false;

    for (auto* section : design.directPath)
        if (! isAllpass (section->coefficients))
            return false;

    for (int k = 1; k < design.delayedPath.size(); ++k)
        if (! isAllpass (design.delayedPath[k]->coefficients))
            return false;

    return true;
}

// Clears the storage, designs every stage, and fails on the first layout mismatch. With a
// reference oversampler, it also checks the output bit for bit.
bool OversampledLimiter::prepare (juce::dsp::Oversampling<float>* reference, int referenceBlock)
{
    prepared = false;
    // Because storage is cleared first, a failed prepare leaves prepared false, and process then
    // returns early.
    storage = {};

    for (int stage = 0; stage < numStages; ++stage)
    {
        const auto up = designStage (stage, true);
        const auto down = designStage (stage, false);
        if (! hasUnrolledLayout (up, stage, true) || ! hasUnrolledLayout (down, stage, false))
            return false;

        takeCoefficients (up, upDirect[stage], storage.upAlpha[stage]);
        takeCoefficients (down, downDirect[stage], storage.downAlpha[stage]);
    }

    prepared = true;

    if (reference != nullptr)
    {
        // prepared is set beforehand because agreesWith calls process, which does nothing while
        // prepared is false. The reference is reset afterwards because the test changed its state.
        prepared = agreesWith (*reference, referenceBlock);
        reference->reset();
    }

    // Clears the states left by the comparison, so the test signal leaves no trace in later audio.
    reset();
    return prepared;
}

bool OversampledLimiter::agreesWith (juce::dsp::Oversampling<float>& reference, int referenceBlock)
{
    // Loud noise and a sweep that the gain law has to hold down, then silence,
    // in a few blocks so that the states cross block ends and get snapped.
    const int n = juce::jlimit (1, 64, referenceBlock);
    juce::AudioBuffer<float> viaJuce (2, n), viaThis (2, n);
    // A fixed seed, so the test signal is the same on every run.
    juce::Random random (0x5eed);
    float juceEnvelope = 1.0f, thisEnvelope = 1.0f;

    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto t = (float) (block * n + i);
                // Three blocks of a rising-frequency sine at 1.2 plus noise of up to ±0.2,
                // followed by a silent fourth block.
                const float x = block == 3 ? 0.0f : 1.2f * std::sin (0.002f * t * t + (float) ch) + 0.4f * (random.nextFloat() - 0.5f);
                viaJuce.setSample (ch, i, x);
                viaThis.setSample (ch, i, x);
            }

        juce::dsp::AudioBlock<float> juceBlock (viaJuce);
        // Both paths get input gain 1.3 and ceiling 0.9, and each starts from an envelope of 1.
        const float juceSmallest = stages::processLimiterBlock (reference, juceBlock, 1.3f, 0.9f, juceEnvelope);
        const float thisSmallest = process (viaThis.getWritePointer (0), viaThis.getWritePointer (1), n, 1.3f, 0.9f, thisEnvelope);

        // memcmp requires bitwise equality, not closeness; even 0.0 against −0.0 counts as a
        // mismatch.
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (viaJuce.getReadPointer (ch), viaThis.getReadPointer (ch), sizeof (float) * (size_t) n) != 0)
                return false;

        // The smallest gain and the final envelope must also match bit for bit.
        if (std::memcmp (&juceSmallest, &thisSmallest, sizeof (float)) != 0 || std::memcmp (&juceEnvelope, &thisEnvelope, sizeof (float)) != 0)
            return false;
    }

    return true;
}

// Clears states and delays but keeps the coefficients, so a reset does not undo prepare.
void OversampledLimiter::reset() noexcept
{
    std::memset (storage.upState, 0, sizeof (storage.upState));
    std::memset (storage.downState, 0, sizeof (storage.downState));
    std::memset (storage.downDelay, 0, sizeof (storage.downDelay));
}

float OversampledLimiter::process (float* left, float* right, int n, float inputGain, float ceiling, float& envelope, Lanes lanes) noexcept
{
    // When not prepared, the audio and the envelope are left untouched and 1.0 (no reduction) is
    // returned.
    if (! prepared)
        return 1.0f;

    // A negative count is treated as an empty block.
    n = juce::jmax (0, n);

#if TORVELIN_SSE2
    // SIMD runs only when it was compiled in and requested; any other case uses the plain lanes.
    if (lanes == Lanes::simd)
        return runBlock<SseLanes> (storage, left, right, n, inputGain, ceiling, envelope);
#else
    juce::ignoreUnused (lanes);
#endif
    return runBlock<PlainLanes> (storage, left, right, n, inputGain, ceiling, envelope);
}
