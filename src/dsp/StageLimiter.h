#pragma once

#include <cstddef>
#include <juce_dsp/juce_dsp.h>

namespace stages
{
    /** [audio thread] The LIMITER's gain law over oversampled stereo samples,
        in place: input gain, then an envelope that attacks towards
        ceiling / peak and releases towards 1 (not towards the target).
        Returns the smallest envelope value reached (1 when n is 0). */
    float applyLimiterGain (float* left, float* right, size_t n, float inputGain, float ceiling, float& envelope) noexcept;

    /** [audio thread] The LIMITER over one stereo block: up-samples it with the
        oversampler (made for two channels and prepared for at least the block's
        length), applies the gain law at the oversampled rate and brings the
        block back down in place. Returns the smallest envelope value. */
    float processLimiterBlock (juce::dsp::Oversampling<float>& oversampler, juce::dsp::AudioBlock<float> stereo,
                               float inputGain, float ceiling, float& envelope) noexcept;
} // namespace stages
