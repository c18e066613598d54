#pragma once

#include "platform/EndpointVolume.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/** Mirrors the volume and mute of the Windows default playback device (the
    cable, once routing is done) onto a target endpoint, and keeps both for the
    audio callback, which scales or silences the output with them.

    start, stop and the destructor run on the message thread; onVolumeChanged
    runs on the platform's notification ("COM") thread; getVolume and isMuted
    are read by the audio thread once per block. Log lines go to standard
    output only, each prefixed "[VolumeMonitor] ". */
class VolumeMonitor
{
public:
    VolumeMonitor() = default;
    ~VolumeMonitor();

    /** Watches the default playback endpoint (or, when there is none, the first
        active one whose name contains sourceName, letter case kept) and mirrors
        onto the first active endpoint whose name contains targetName. True when
        running (also when it already was). On failure everything taken is
        released, so the caller may start again with other names. */
    bool start (const juce::String& sourceName, const juce::String& targetName);

    /** Stops watching: once it returns no notification reaches this monitor.
        Does nothing when not running. */
    void stop();

    /** [any thread] Stores the level and mute flag for the audio callback and
        applies them to the target endpoint. Ignored unless running. */
    void onVolumeChanged (float level, bool isMutedNow);

    /** [audio thread] Last level of the source, 0 to 1 (1 until the first start). */
    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }
    /** [audio thread] Last mute state of the source. */
    bool isMuted() const noexcept { return muted.load (std::memory_order_relaxed); }

    /** Test seam: the next level is logged whatever was logged before, as in a new process. */
    static void resetLoggedVolumeForTesting();

private:
    class VolumeCallback;

    void release();
    /** Stores the level and flag and mirrors them; called with applyLock held. */
    void apply (float level, bool isMutedNow);
    void applyToTarget (const std::function<void (platform::EndpointVolume&)>& setting) const;

    bool enumerator = false;     // the enumerator step succeeded
    juce::String sourceDevice;   // the watched endpoint's ID
    std::unique_ptr<platform::EndpointVolume> endpointVolume;
    VolumeCallback* callback = nullptr; // one reference held
    juce::String targetName;     // written before the callback is registered, only read afterwards
    std::atomic<bool> running { false };
    std::atomic<float> volume { 1.0f };
    std::atomic<bool> muted { false };

    // Orders the start-up reading against notifications: the reading is used
    // only when no notification was applied after it was taken.
    std::mutex applyLock;
    uint32_t notificationsApplied = 0; // guarded by applyLock

    JUCE_DECLARE_NON_COPYABLE (VolumeMonitor)
};
