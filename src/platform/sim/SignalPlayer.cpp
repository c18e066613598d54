/*
 * Produces stereo test audio frame by frame from fixed settings: silence, a sine computed from the
 * absolute frame number, or a sound file read whole at construction. `render` starts at
 * `framesPlayed` and takes each sample from `sampleAt`. It then forces click frames to full scale
 * and dropout frames to zero, and advances the position by the block length.
 */
#include "platform/sim/SignalPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace platform::sim
{
    SignalPlayer::SignalPlayer (const PlayerSettings& s, double rate)
        : settings (s), sampleRate (rate)
    {
        if (settings.kind != PlayerSettings::Kind::wavFile)
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (settings.file) })
        {
            // File audio is capped at six hundred seconds' worth of frames at the given rate, e.g.
            // 28,800,000 at 48000 Hz.
            const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) (sampleRate * 600));
            fileAudio.setSize (2, length);
            reader->read (&fileAudio, 0, length, 0, true, true);
            // A mono file fills only channel 0, so it is copied to channel 1 to play on both
            // sides.
            if (reader->numChannels == 1)
                fileAudio.copyFrom (1, 0, fileAudio, 0, 0, length);
        }
    }

    float SignalPlayer::sampleAt (int channel, int64_t frame) const
    {
        switch (settings.kind)
        {
            case PlayerSettings::Kind::silence:
                return 0.0f;
            case PlayerSettings::Kind::sine:
                // The phase comes from the absolute frame, so the sine runs on without a jump
                // between render calls.
                return settings.amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * settings.frequency * (double) frame / sampleRate);
            case PlayerSettings::Kind::wavFile:
            {
                const auto length = fileAudio.getNumSamples();
                // An unreadable file leaves length 0 and plays silence. Without loop, frames past
                // the end are silent. With loop they wrap, e.g. length 1000, frame 2500 reads
                // sample 500.
                if (length == 0 || (! settings.loop && frame >= length))
                    return 0.0f;
                return settings.amplitude * fileAudio.getSample (channel, (int) (frame % length));
            }
        }
        return 0.0f;
    }

    void SignalPlayer::render (float* const* planes, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            const auto frame = framesPlayed + i;
            auto left = sampleAt (0, frame);
            auto right = sampleAt (1, frame);

            for (auto click : settings.clicksAt)
                if (click == frame)
                    left = right = 1.0f;

            // Dropouts are applied after clicks, so a click inside a dropout comes out silent.
            for (auto& d : settings.dropouts)
                if (frame >= d.start && frame < d.start + d.length)
                    left = right = 0.0f;

            planes[0][i] = left;
            planes[1][i] = right;
        }

        framesPlayed += frames;
    }
} // namespace platform::sim
