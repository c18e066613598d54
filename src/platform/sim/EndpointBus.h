#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <mutex>

namespace platform::sim
{
    /** The mixer of one simulated playback endpoint: every stream writing to the
        endpoint is added into one stereo ring, each at its own write position;
        the endpoint consumes the mix block by block (into its recording, or as
        the loopback capture of the cable), clearing what it consumed.

        [any thread] Internally locked. */
    class EndpointBus
    {
    public:
        static constexpr int numChannels = 2;
        static constexpr int capacityFrames = 1 << 16;

        explicit EndpointBus (int maxRecordFrames);

        int addWriter();
        void removeWriter (int writer);

        /** Frames the writer has written that the endpoint has not consumed yet. */
        int getPadding (int writer) const;

        /** Mixes frames into the endpoint after what the writer wrote before
            (planes nullptr: silence). Frames beyond the ring's room are dropped. */
        void write (int writer, const float* const* planes, int numPlanes, int frames);

        /** Takes the next frames of the mix into dest (may be nullptr) and appends them to the recording. */
        void consume (float* const* dest, int numDest, int frames);

        juce::AudioBuffer<float> getRecording() const;
        void clearRecording();

    private:
        mutable std::mutex lock;
        juce::AudioBuffer<float> ring { numChannels, capacityFrames };
        int64_t readPos = 0;
        std::map<int, int64_t> writers;
        int nextWriter = 1;

        const int maxRecordFrames;
        juce::AudioBuffer<float> recordingBuffer;
        int recordedFrames = 0;
    };
} // namespace platform::sim
