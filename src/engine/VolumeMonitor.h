#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Mirrors the volume and mute of the default playback device onto a target
    endpoint, and keeps both for the audio callback.

    start, stop and the destructor run on the message thread; getVolume and
    isMuted are read by the audio thread once per block. */
class VolumeMonitor
{
public:
    VolumeMonitor() = default;
    ~VolumeMonitor();

    /** Starts watching; true when running. */
    bool start (const juce::String& sourceName, const juce::String& targetName);
    /** Safe to repeat; does nothing when not running. */
    void stop();

    /** [any thread] Stores the level and mute flag for the audio callback (and, once
        mirroring exists, applies them to the target). Ignored unless running. */
    void onVolumeChanged (float level, bool isMutedNow);

    /** [audio thread] */
    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }
    /** [audio thread] */
    bool isMuted() const noexcept { return muted.load (std::memory_order_relaxed); }

private:
    juce::String targetName;
    std::atomic<bool> running { false };
    std::atomic<float> volume { 1.0f };
    std::atomic<bool> muted { false };

    JUCE_DECLARE_NON_COPYABLE (VolumeMonitor)
};
