#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

/**
    The LIMITER at 16 times the sample rate in one pass over the block: each
    frame is raised through four 2x polyphase half-band stages, the gain law
    runs over its 16 values, and the frame is brought back down, with left and
    right side by side in SIMD lanes and nothing stored in between.

    The output is, bit for bit, what JUCE's oversampler (makeJuceOversampler)
    followed by stages::applyLimiterGain gives: the coefficients come from
    JUCE's own half-band design with the arguments its oversampler passes,
    every filter and gain-law step is the same operation in the same order, and
    the filter states are snapped to zero at the end of each block as JUCE
    snaps them. Its source is compiled without fused multiply-adds, which
    would round differently.

    The filters' layout (sections per path and stage) is unrolled here. When
    JUCE's design does not have that layout, or a probe through JUCE's
    oversampler does not come out the same, prepare() fails and the limiter
    refuses to process: its owner then keeps to JUCE's oversampler.
*/
class OversampledLimiter
{
public:
    /** Which code computes a block. Both give the same bits; plain is there
        for processors without SSE2. */
    enum class Lanes
    {
        simd,
        plain
    };

    static const Lanes defaultLanes;

    /** Four 2x stages; per stage the sections of the direct and the delayed
        all-pass paths, up-sampling and down-sampling. */
    static constexpr int numStages = 4;
    static constexpr int maxSections = 4;
    static constexpr int upDirect[numStages] = { 4, 3, 2, 2 };
    static constexpr int upDelayed[numStages] = { 3, 2, 2, 2 };
    static constexpr int downDirect[numStages] = { 3, 2, 2, 2 };
    static constexpr int downDelayed[numStages] = { 3, 2, 1, 1 };

    /** JUCE's oversampler that this limiter reproduces: two channels, four 2x
        stages of polyphase IIR half-band filters at maximum quality, fractional
        latency; prepared for blocks of up to maxBlock samples. */
    static std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampler (int maxBlock);

    /** The filters JUCE's oversampler designs for one stage. */
    static juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure designStage (int stage, bool up);

    /** Whether a design has the layout unrolled here for that stage and direction:
        the section counts, the delayed path opening with the one-sample delay
        the oversampler realises by interleaving, and first-order all-pass
        sections in z^-2 throughout. */
    static bool hasUnrolledLayout (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure&, int stage, bool up);

    /** Designs the filters and checks their layout; then, when a reference is
        given (prepared for referenceBlock samples), runs a probe through both
        and checks that the output is the same bit for bit. Returns whether the
        limiter may process. Leaves its states and the reference's cleared. */
    bool prepare (juce::dsp::Oversampling<float>* reference = nullptr, int referenceBlock = 0);

    bool isPrepared() const noexcept { return prepared; }

    /** [audio thread] Clears every filter state, as the oversampler's reset() does. */
    void reset() noexcept;

    /** [audio thread] n stereo frames in place: up, the gain law, down.
        envelope carries the gain law's envelope from block to block. Returns
        the smallest envelope value reached (1 when n is 0). Unless prepared,
        leaves everything alone and returns 1. */
    float process (float* left, float* right, int n, float inputGain, float ceiling, float& envelope, Lanes = defaultLanes) noexcept;

    /** Filter coefficients and states, four lanes per section: left and right
        of the direct path, then left and right of the delayed path. */
    struct Storage
    {
        alignas (16) float upAlpha[numStages][maxSections][4] {};
        alignas (16) float upState[numStages][maxSections][4] {};
        alignas (16) float downAlpha[numStages][maxSections][4] {};
        alignas (16) float downState[numStages][maxSections][4] {};
        alignas (16) float downDelay[numStages][4] {}; // lanes 0 and 1: the delayed path's last output
    };

private:
    bool agreesWith (juce::dsp::Oversampling<float>&, int referenceBlock);

    Storage storage;
    bool prepared = false;
};
