#include "dsp/StageLimiter.h"

#include <algorithm>
#include <cmath>

namespace stages
{
    float applyLimiterGain (float* left, float* right, size_t n, float inputGain, float ceiling, float& envelope) noexcept
    {
        float env = envelope;
        float smallest = 1.0f;

        for (size_t i = 0; i < n; ++i)
        {
            const float l = inputGain * left[i];
            const float r = inputGain * right[i];
            const float p = std::max (std::abs (l), std::abs (r));
            const float target = p > ceiling ? ceiling / p : 1.0f;

            if (env > target)
                env += (target - env) * 0.002f;
            else
                env += (1.0f - env) * 0.00005f;

            left[i] = l * env;
            right[i] = r * env;
            smallest = std::min (smallest, env);
        }

        envelope = env;
        return smallest;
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
