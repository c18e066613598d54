#pragma once

#include "platform/HResult.h"

#include <cstdint>

namespace platform
{
    /** The mix format of an endpoint in shared mode (always 32-bit float, interleaved). */
    struct MixFormat
    {
        int numChannels = 2;
        double sampleRate = 48000.0;
        int blockAlign() const noexcept { return numChannels * (int) sizeof (float); }
    };

    /** A shared-mode render stream on one playback endpoint (IAudioClient with its
        IAudioRenderClient), cut at the steps whose failures callers log:
        getMixFormat, initialize, getRenderService, start.

        What is written is mixed into the endpoint with every other stream; the
        endpoint consumes it at its own pace, and getCurrentPadding tells how much
        written audio it has not consumed yet.

        [any thread] One thread at a time; the primer starts it on the message
        thread and fills it from its worker. */
    class RenderStream
    {
    public:
        virtual ~RenderStream() = default;

        virtual HResult getMixFormat (MixFormat&) = 0;

        /** Shared mode, bufferDuration in units of 100 ns (1,000,000 = 100 ms). */
        virtual HResult initialize (int64_t bufferDuration100ns) = 0;

        /** Makes the stream writable (IAudioRenderClient); fails before initialize. */
        virtual HResult getRenderService() = 0;

        virtual HResult getBufferSize (uint32_t& frames) = 0;
        virtual HResult getCurrentPadding (uint32_t& frames) = 0;

        /** Writes frames of interleaved samples (nullptr: silence). Fails with
            hr::bufferTooLarge when more than bufferSize - padding frames are given. */
        virtual HResult write (const float* interleaved, uint32_t frames) = 0;

        virtual HResult start() = 0;
        virtual HResult stop() = 0;
    };
} // namespace platform
