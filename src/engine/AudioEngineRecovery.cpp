// The engine's delayed calls on the message thread: the restart after a
// headphone change and the start-up recovery series.
#include "engine/AudioEngine.h"

#include "engine/EngineLog.h"

#include <algorithm>

using engine_log::log;

namespace
{
    constexpr int kMaxRecoveryRetries = 10;
    constexpr int kRestartDelayMs = 500;
} // namespace

void AudioEngine::onDefaultDeviceChanged()
{
    log ("Windows default audio device changed - scheduling audio restart...");
    restartPending.store (true);
    callAfterDelay (kRestartDelayMs, [] (AudioEngine& e) { e.onDeviceChangeTimer(); });
}

void AudioEngine::onDeviceChangeTimer()
{
    // One restart per burst of requests: the first delayed call takes the flag.
    if (restartPending.exchange (false))
        reinitialiseForDeviceChange();
}

void AudioEngine::reinitialiseForDeviceChange()
{
    // The restart sequence itself comes with the headphone poll.
}

void AudioEngine::scheduleRecoveryRetry()
{
    const auto n = recoveryRetryCount.fetch_add (1);

    if (n < kMaxRecoveryRetries)
    {
        const auto delayMs = std::min (2000 * (n + 1), 10000);
        log ("Audio recovery: Scheduling retry #" + juce::String (n + 1) + " in " + juce::String (delayMs / 1000) + " seconds...");
        callAfterDelay (delayMs, [] (AudioEngine& e) { e.onRecoveryTimer(); });
    }
    else
    {
        log ("Audio recovery: Max retries (" + juce::String (kMaxRecoveryRetries) + ") reached. Manual restart required.");
    }
}

void AudioEngine::onRecoveryTimer()
{
    attemptAudioRecovery();
}

void AudioEngine::attemptAudioRecovery()
{
    // The recovery attempt itself comes with the recovery series.
}
