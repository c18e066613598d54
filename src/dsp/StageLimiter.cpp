#include "dsp/StageLimiter.h"

#include <algorithm>
#include <cmath>

namespace stages
{
    float applyLimiterGain (float* left, float* right, size_t n, float inputGain, float ceiling, float& envelope) noexcept
    {
        // The envelope is carried as its distance from unity, d = 1 - envelope,
        // and the target likewise (u = 1 - target). The release towards 1 then
        // costs a single multiply on the chain from one sample to the next, which
        // runs 16 times per input sample and bounds the limiter's speed. The same
        // law as env += (target - env) * 0.002 when env > target, else
        // env += (1 - env) * 0.00005, up to rounding.
        constexpr float release = 1.0f - 0.00005f;
        float d = 1.0f - envelope;
        float largest = 0.0f; // the block's smallest envelope is 1 - largest

        for (size_t i = 0; i < n; ++i)
        {
            const float l = inputGain * left[i];
            const float r = inputGain * right[i];
            const float p = std::max (std::abs (l), std::abs (r));
            const float u = p > ceiling ? 1.0f - ceiling / p : 0.0f;

            d = d < u ? d * 0.998f + u * 0.002f : d * release;

            const float env = 1.0f - d;
            left[i] = l * env;
            right[i] = r * env;
            largest = std::max (largest, d);
        }

        envelope = 1.0f - d;
        return 1.0f - largest;
    }

    float processLimiterBlock (juce::dsp::Oversampling<float>& oversampler, juce::dsp::AudioBlock<float> stereo,
                               float inputGain, float ceiling, float& envelope) noexcept
    {
        jassert (stereo.getNumChannels() == 2);

        auto up = oversampler.processSamplesUp (stereo);
        const float smallest = applyLimiterGain (up.getChannelPointer (0), up.getChannelPointer (1), up.getNumSamples(),
                                                 inputGain, ceiling, envelope);
        oversampler.processSamplesDown (stereo);
        return smallest;
    }
} // namespace stages
