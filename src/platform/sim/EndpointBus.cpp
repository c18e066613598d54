/*
 * Mixes any number of writers into a fixed 65536-frame stereo ring, lets one consumer drain it,
 * and keeps a bounded recording of all it consumed. Each writer holds its own absolute write
 * position; readPos is the absolute position of the next frame to consume. write adds samples into
 * the ring at the writer's position. consume copies out from readPos, zeroes those slots so they
 * can be mixed into again, and advances readPos. One mutex guards all of this state.
 */
#include "platform/sim/EndpointBus.h"

namespace platform::sim
{
    EndpointBus::EndpointBus (int maxFrames)
        : maxRecordFrames (juce::jmax (1, maxFrames))
    {
        // Writes add into the ring, so it has to start out silent.
        ring.clear();
    }

    int EndpointBus::addWriter()
    {
        std::lock_guard<std::mutex> l (lock);
        const auto id = nextWriter++;
        // A new writer starts at the play position, so the first frames it writes are the next
        // ones consumed.
        writers[id] = readPos;
        return id;
    }

    void EndpointBus::removeWriter (int writer)
    {
        std::lock_guard<std::mutex> l (lock);
        writers.erase (writer);
    }

    int EndpointBus::getPadding (int writer) const
    {
        std::lock_guard<std::mutex> l (lock);
        const auto it = writers.find (writer);
        // Padding is how far the writer is ahead of readPos; a writer that has fallen behind
        // reports 0, never a negative count.
        return it == writers.end() ? 0 : (int) juce::jmax ((int64_t) 0, it->second - readPos);
    }

    void EndpointBus::write (int writer, const float* const* planes, int numPlanes, int frames)
    {
        std::lock_guard<std::mutex> l (lock);
        auto it = writers.find (writer);
        if (it == writers.end() || frames <= 0)
            return;

        auto& pos = it->second;
        pos = juce::jmax (pos, readPos); // a writer that fell behind starts again at the play position
        // Room is what fits before the writer would reach slots not yet consumed: with readPos
        // 1000 and pos 66000, room is 1000 + 65536 - 66000 = 536.
        const auto room = (int) (readPos + capacityFrames - pos);
        const auto n = juce::jmin (frames, room);

        // With planes nullptr nothing is added, yet pos still advances by n, which leaves silence.
        if (planes != nullptr && numPlanes > 0)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // Channels beyond the planes given reuse the last plane, so a mono source feeds
                // both channels.
                const auto* src = planes[juce::jmin (ch, numPlanes - 1)];
                auto* dst = ring.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    dst[(pos + i) % capacityFrames] += src[i];
            }

        pos += n;
    }

    void EndpointBus::consume (float* const* dest, int numDest, int frames)
    {
        std::lock_guard<std::mutex> l (lock);

        // Keeps at most half the limit, or fewer if the new block needs more room: with a limit of
        // 1000, 900 recorded and 200 incoming, the last 500 frames are kept and then 200 are
        // appended.
        if (recordedFrames + frames > maxRecordFrames)
        {
            // Keep the newest audio: drop the oldest half at a time.
            auto keep = juce::jmin (recordedFrames, maxRecordFrames / 2);
            if (keep + frames > maxRecordFrames)
                keep = juce::jmax (0, maxRecordFrames - frames);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* d = recordingBuffer.getWritePointer (ch);
                for (int i = 0; i < keep; ++i) // forward copy: the regions may overlap
                    d[i] = d[recordedFrames - keep + i];
            }
            recordedFrames = keep;
        }

        if (recordingBuffer.getNumSamples() < recordedFrames + frames)
            recordingBuffer.setSize (numChannels, juce::jmax (recordedFrames + frames, recordingBuffer.getNumSamples() * 2, 4096), true, true, false);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* src = ring.getWritePointer (ch);
            auto* rec = recordingBuffer.getWritePointer (ch, recordedFrames);
            auto* out = (dest != nullptr && ch < numDest) ? dest[ch] : nullptr;

            for (int i = 0; i < frames; ++i)
            {
                auto& s = src[(readPos + i) % capacityFrames];
                rec[i] = s;
                if (out != nullptr)
                    out[i] = s;
                // Clearing each consumed slot lets writers mix the next lap of the ring into
                // silence.
                s = 0.0f;
            }
        }

        // Destination channels beyond the two of the mix are filled with silence.
        if (dest != nullptr)
            for (int ch = numChannels; ch < numDest; ++ch)
                juce::FloatVectorOperations::clear (dest[ch], frames);

        recordedFrames += frames;
        readPos += frames;
    }

    juce::AudioBuffer<float> EndpointBus::getRecording() const
    {
        std::lock_guard<std::mutex> l (lock);
        // The copy is exactly recordedFrames long, whatever the buffer's allocated size.
        juce::AudioBuffer<float> copy (numChannels, recordedFrames);
        for (int ch = 0; ch < numChannels; ++ch)
            copy.copyFrom (ch, 0, recordingBuffer, ch, 0, recordedFrames);
        return copy;
    }

    void EndpointBus::clearRecording()
    {
        std::lock_guard<std::mutex> l (lock);
        // Only the count is reset; the buffer keeps its allocation for reuse.
        recordedFrames = 0;
    }
} // namespace platform::sim
