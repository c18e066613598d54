#pragma once

#include "platform/sim/MachineDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace platform::sim
{
    /** What the simulated applications play: silence, a sine or a sound file, with
        clicks and dropouts at chosen frames for the glitch detector's tests.
        [device thread] Used by one thread at a time. */
    class SignalPlayer
    {
    public:
        SignalPlayer (const PlayerSettings&, double sampleRate);

        /** Renders the next frames into two planes. */
        void render (float* const* planes, int frames);

        bool isSilent() const noexcept { return settings.kind == PlayerSettings::Kind::silence; }
        int64_t position() const noexcept { return framesPlayed; }

    private:
        float sampleAt (int channel, int64_t frame) const;

        const PlayerSettings settings;
        const double sampleRate;
        juce::AudioBuffer<float> fileAudio;
        int64_t framesPlayed = 0;
    };
} // namespace platform::sim
