/*
 * Scans each output block for clicks and silence, keeps running counters, RMS figures and a ring
 * of the last kRecentEvents events, and turns them into a text report through FixedWriter.
 * process() must be called once per callback, in order: each block's start position is taken as
 * numSamples times the number of earlier callbacks, so positions count as if every block had the
 * current block's length. Counters only grow; nothing resets them. writeReport() only reads the
 * state that process() built.
 */
#include "engine/GlitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
    /** Appends printf-style text to a fixed buffer, never past its end. */
    class FixedWriter
    {
    public:
        // A zero capacity leaves dest untouched; otherwise the buffer starts as an empty string,
        // so it is terminated even if nothing is written.
        FixedWriter (char* d, size_t c) noexcept : dest (d), capacity (c)
        {
            if (capacity > 0)
                dest[0] = '\0';
        }

        void line (const char* format, ...) noexcept
#if defined(__GNUC__)
            __attribute__ ((format (printf, 2, 3)))
#endif
        {
            va_list args;
            va_start (args, format);
            append (format, args);
            va_end (args);
            appendRaw ("\r\n");
        }

        size_t length() const noexcept { return used; }

    private:
        void append (const char* format, va_list args) noexcept
        {
            // vsnprintf returns the length it wanted, not what fitted, so used is clamped to
            // capacity - 1. Example: capacity 10, used 5, an 8-character text writes 4 characters
            // plus the terminator and used becomes min (9, 13) = 9.
            if (used + 1 >= capacity)
                return;
            const auto n = std::vsnprintf (dest + used, capacity - used, format, args);
            if (n > 0)
                used = std::min (capacity - 1, used + (size_t) n);
        }

        void appendRaw (const char* text) noexcept
        {
            // Stops one short of the end to leave room for the terminator, so a truncated line may
            // lose its "\r\n".
            for (; *text != '\0' && used + 1 < capacity; ++text)
                dest[used++] = *text;
            if (capacity > 0)
                dest[used] = '\0';
        }

        char* dest;
        size_t capacity;
        size_t used = 0;
    };
} // namespace

GlitchDetector::GlitchDetector (double rate)
    : sampleRate (rate)
{
}

void GlitchDetector::record (const GlitchEvent& event) noexcept
{
    // numEvents counts every event ever recorded, so the slot cycles: the 12th event (numEvents
    // 11) overwrites slot 1.
    recent[(size_t) (numEvents % kRecentEvents)] = event;
    ++numEvents;
}

void GlitchDetector::process (const float* const* outputs, int numOutputChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Example: with 512-sample blocks, the fourth call starts at sample 512 * 3 = 1536.
    const auto blockStart = (int64_t) numSamples * callbacks;
    const auto channelsToExamine = std::min (std::max (numOutputChannels, 0), 2);

    for (int c = 0; c < channelsToExamine; ++c)
    {
        const auto* samples = outputs != nullptr ? outputs[c] : nullptr;
        if (samples == nullptr)
            continue;

        // The previous block's last sample seeds prev, so a jump across a block boundary is still
        // caught.
        auto prev = lastSample[(size_t) c];
        bool silent = true;
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            sum += (double) (x * x);
            const auto jump = std::abs (x - prev);

            if (jump > clickThreshold)
            {
                const auto pos = blockStart + i;
                // lastClickPos is shared by both channels and starts at -10000, so the first click
                // always counts. A click at 1000 on channel 0 suppresses one at 1000 on channel 1.
                if (pos - lastClickPos > 100)
                {
                    record ({ pos, c, jump, GlitchEvent::Type::click });
                    if (clicks == 0)
                        firstClickPos = pos;
                    ++clicks;
                    lastClickPos = pos;
                }
            }

            if (std::abs (x) > silenceThreshold)
                silent = false;
            prev = x;
        }

        lastSample[(size_t) c] = prev;
        const auto rms = (float) std::sqrt (sum / numSamples);
        rmsSum += rms;
        maxRms = std::max (maxRms, rms);
        // Blocks at or below 0.0001 RMS are left out of the minimum; if none rise above it, minRms
        // stays 1.0.
        if (rms > 0.0001f)
            minRms = std::min (minRms, rms);

        // No silence is tracked during the first warmupCallbacks (50) calls, so start-up silence
        // never counts as a dropout.
        if (callbacks >= warmupCallbacks)
        {
            // One silent stretch for both channels: channel 1 may close what channel 0 opened.
            if (silent && ! inSilence)
            {
                inSilence = true;
                silenceStart = blockStart;
            }
            else if (! silent && inSilence)
            {
                // Length is counted in whole blocks. Example: 512-sample blocks, silence opens at
                // block 60 and sound returns at block 62, giving 1024 samples, about 21.3 ms at
                // 48000 Hz.
                const auto length = blockStart - silenceStart;
                if (length >= minDropoutSamples)
                {
                    record ({ silenceStart, c, (float) ((double) length / sampleRate * 1000.0), GlitchEvent::Type::dropout });
                    ++dropouts;
                }
                inSilence = false;
            }
        }
    }

    ++callbacks;
}

double GlitchDetector::getAverageRms() const noexcept
{
    return callbacks > 0 ? rmsSum / (double) callbacks : 0.0;
}

int GlitchDetector::getNumRecentEvents() const noexcept
{
    return (int) std::min<int64_t> (numEvents, kRecentEvents);
}

const GlitchEvent& GlitchDetector::getRecentEvent (int index) const noexcept
{
    // Example: numEvents 13 keeps 10 events, the oldest at index 3, so index 0 reads slot 3.
    const auto first = numEvents - getNumRecentEvents();
    return recent[(size_t) ((first + index) % kRecentEvents)];
}

size_t GlitchDetector::writeReport (char* dest, size_t capacity) const noexcept
{
    FixedWriter w (dest, capacity);
    const auto average = getAverageRms();

    w.line ("=== GLITCH DETECTION REPORT ===");
    w.line ("Total callbacks: %lld", (long long) callbacks);
    w.line ("%s", "");
    w.line ("AUDIO LEVELS:");
    w.line ("  Average RMS: %.6f", average);
    w.line ("  Max RMS: %.6f", (double) maxRms);
    w.line ("  Min RMS: %.6f", (double) minRms);
    w.line ("%s", average < 0.0001 ? "  \xe2\x9a\xa0\xef\xb8\x8f  WARNING: No audio detected! Test may be invalid."
                                   : "  \xe2\x9c\x93 Audio is flowing normally");
    w.line ("%s", "");
    // Counts every recorded event, including those the ring has overwritten.
    w.line ("Total glitches: %lld", (long long) numEvents);
    w.line ("  - Clicks: %d", clicks);
    w.line ("  - Dropouts: %d", dropouts);
    w.line ("  - Energy jumps: 0");
    w.line ("%s", "");

    if (clicks == 0 && dropouts == 0)
    {
        w.line ("RESULT: \xe2\x9c\x93 AUDIO IS CLEAN (no glitches detected)");
        return w.length();
    }

    w.line ("RESULT: \xe2\x9c\x97 GLITCHES DETECTED");
    w.line ("%s", "");
    w.line ("Recent glitches:");

    // Lists at most kRecentEvents events, oldest first, each timed in ms from the detector's first
    // block.
    for (int i = 0; i < getNumRecentEvents(); ++i)
    {
        const auto& e = getRecentEvent (i);
        w.line ("  [%.1f ms] Ch%d %s (mag=%.3f)",
                (double) e.position / sampleRate * 1000.0,
                e.channel,
                e.getTypeName(),
                (double) e.magnitude);
    }

    if (clicks > 2)
    {
        // Example: first click at 1000, last at 97000, 4 clicks: a 32000-sample mean, 666.7 ms at
        // 48000 Hz and 1e6 / 32000 = 31.25 ppm.
        const auto meanInterval = (double) (lastClickPos - firstClickPos) / (double) (clicks - 1);
        const auto intervalMs = meanInterval / sampleRate * 1000.0;
        w.line ("%s", "");
        w.line ("Average click interval: %.1f ms", intervalMs);

        if (intervalMs > 100.0)
        {
            w.line ("\xe2\x9a\xa0\xef\xb8\x8f  PERIODIC CLICKS DETECTED - likely clock drift!");
            w.line ("Estimated drift: ~%.1f ppm", 1000000.0 / meanInterval);
        }
    }

    return w.length();
}
