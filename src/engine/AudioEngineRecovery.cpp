// The engine's delayed calls on the message thread: the restart after a
// headphone change and the start-up recovery series. Both wait in timers the
// engine owns (see callAfterDelay), so neither runs, or is left behind, once it is gone.
#include "engine/AudioEngine.h"

#include "engine/EngineLog.h"
#include "engine/EngineSleep.h"
#include "engine/FlexAsioConfigurator.h"
#include "engine/LoopbackPrimer.h"

#include <algorithm>

using engine_log::log;

namespace
{
    constexpr int kMaxRecoveryRetries = 10;
    constexpr int kRestartDelayMs = 500;
    constexpr int kRestartPauseMs = 300;
    constexpr int kRecoveryPauseMs = 200;
    constexpr int kRecoveryBusyDelayMs = 2000;
    constexpr int kPrimerLeadMs = 100;
    constexpr double kSampleRate = 48000.0;
    constexpr int kBufferSize = 512;
} // namespace

void AudioEngine::onDefaultDeviceChanged()
{
    log ("Windows default audio device changed - scheduling audio restart...");
    restartPending.store (true);
    callAfterDelay (*restartCall, kRestartDelayMs, [] (AudioEngine& e) { e.onDeviceChangeTimer(); });
}

void AudioEngine::onDeviceChangeTimer()
{
    // One restart per burst of requests: the first delayed call takes the flag.
    if (restartPending.exchange (false))
        reinitialiseForDeviceChange();
}

void AudioEngine::reinitialiseForDeviceChange()
{
    if (deviceBusy ("restart put off"))
    {
        restartPending.store (true);
        callAfterDelay (*restartCall, kRestartDelayMs, [] (AudioEngine& e) { e.onDeviceChangeTimer(); });
        return;
    }

    log ("=== REINITIALIZING AUDIO FOR DEVICE CHANGE ===");

    const bool wasEnabled = masteringDSP.enabled;
    const float previousBlend = masteringDSP.blend;

    // A failed open makes the device manager forget the device's names; keep
    // those of the last device that was open so a later restart can reopen it.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        lastOpenedSetup = deviceManager.getAudioDeviceSetup();

    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();

    engine_clock::sleepMs (kRestartPauseMs);

    log ("Re-configuring FlexASIO for new default device...");
    FlexAsioConfigurator::configure();

    auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty())
    {
        setup.inputDeviceName = lastOpenedSetup.inputDeviceName;
        setup.outputDeviceName = lastOpenedSetup.outputDeviceName;
    }
    setup.sampleRate = kSampleRate;
    setup.bufferSize = kBufferSize;

    auto error = deviceManager.setAudioDeviceSetup (setup, true);

    // Success means a device is open: with no device names JUCE opens nothing
    // and reports no error.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = "Device not ready";

    if (error.isNotEmpty())
    {
        log ("Audio reinitialize failed: " + error);
        deviceManager.addAudioCallback (this);
    }
    else
    {
        log ("Audio reinitialized successfully!");
        deviceManager.addAudioCallback (this);

        masteringDSP.enabled = wasEnabled;
        masteringDSP.blend = juce::jlimit (0.0f, 1.0f, previousBlend);
        masteringDSP.saveSettings();

        if (auto* device = deviceManager.getCurrentAudioDevice())
            log ("  Now using: " + device->getName());
    }

    log ("=== AUDIO REINITIALIZE COMPLETE ===");
}

void AudioEngine::scheduleRecoveryRetry()
{
    const auto n = recoveryRetryCount.fetch_add (1);

    if (n < kMaxRecoveryRetries)
    {
        const auto delayMs = std::min (2000 * (n + 1), 10000);
        log ("Audio recovery: Scheduling retry #" + juce::String (n + 1) + " in " + juce::String (delayMs / 1000) + " seconds...");
        callAfterDelay (*recoveryCall, delayMs, [] (AudioEngine& e) { e.onRecoveryTimer(); });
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
    if (deviceBusy ("recovery attempt put off"))
    {
        callAfterDelay (*recoveryCall, kRecoveryBusyDelayMs, [] (AudioEngine& e) { e.onRecoveryTimer(); });
        return;
    }

    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        log ("Audio recovery: Device already connected!");
        recoveryRetryCount = 0;
        return;
    }

    log ("=== AUDIO RECOVERY ATTEMPT #" + juce::String (recoveryRetryCount.load()) + " ===");

    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();

    engine_clock::sleepMs (kRecoveryPauseMs);

    log ("Re-configuring FlexASIO...");
    FlexAsioConfigurator::configure();

    deviceManager.setCurrentAudioDeviceType ("ASIO", true);

    auto* type = deviceManager.getCurrentDeviceTypeObject();
    const auto flexAsioName = type != nullptr ? findFlexAsioName (type->getDeviceNames (false)) : juce::String();
    if (flexAsioName.isEmpty())
    {
        log ("Audio recovery: FlexASIO not found!");
        // Registered again as at the other ends of an attempt, so a device
        // opened meanwhile from the audio settings carries audio.
        deviceManager.addAudioCallback (this);
        scheduleRecoveryRetry();
        return;
    }

    auto setup = deviceManager.getAudioDeviceSetup();
    aimSetupAtFlexAsio (setup, flexAsioName);

    startLoopbackPrimer();
    engine_clock::sleepMs (kPrimerLeadMs);
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    stopLoopbackPrimer();

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->getName().containsIgnoreCase ("FlexASIO"))
    {
        log ("=== AUDIO RECOVERY SUCCESSFUL! ===");
        log ("  Device: " + device->getName());
        recoveryRetryCount = 0;

        // Prepared before the callback is registered, so no block runs meanwhile.
        prepareForDevice (*device);
        deviceManager.addAudioCallback (this);
        return;
    }

    log ("Audio recovery failed: " + (error.isNotEmpty() ? error : juce::String ("Device not ready")));
    deviceManager.addAudioCallback (this);
    scheduleRecoveryRetry();
}
