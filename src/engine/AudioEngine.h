#pragma once

#include "dsp/MasteringDSP.h"
#include "engine/DeviceLease.h"
#include "engine/PluginChain.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DeviceChangeListener;
class GlitchDetector;
class VolumeMonitor;

/** Owns everything that moves audio: the device manager, the plug-in chain, the
    mastering processor, the work buffer of the audio callback and the watchers
    that keep the device working.

    Lives on the message thread (constructor, initialise, shutdown, destructor,
    the driver settings and the delayed calls). Only audioDeviceIOCallbackWithContext
    runs on the audio thread; it reads the chain, the processor, the volume
    monitor and the glitch detector, which are published whole through atomic
    pointers and freed only after the callback has been removed.
*/
class AudioEngine : public juce::ChangeListener
    , public juce::AudioIODeviceCallback
{
public:
    AudioEngine();
    ~AudioEngine() override;

    /** Configures FlexASIO, opens it at 48000 Hz / 512 samples on channels 0-1,
        registers the callback and starts the watchers. Call once. */
    void initialise();

    /** Deletes the device-change listener, stops the volume monitor and removes
        the audio callback. Safe to repeat. */
    void shutdown();

    //==============================================================================
    // Driver and device settings
    juce::StringArray getAvailableDriverTypes();
    juce::String getCurrentDriverType() const;
    juce::Array<double> getAvailableSampleRates() const;
    juce::Array<int> getAvailableBufferSizes() const;
    double getCurrentSampleRate() const;
    int getCurrentBufferSize() const;
    double getLatencyMs() const;
    juce::StringArray getInputDeviceNames();
    juce::StringArray getOutputDeviceNames();

    void setSampleRate (double rate);
    void setBufferSize (int samples);
    /** Bypasses the plug-in chain only; the mastering processor keeps running. */
    void setFxBypassed (bool shouldBeBypassed);
    /** "ASIO" (or any name containing it) reopens FlexASIO at 48000/512; any
        other type opens the cable input and the speakers at 48000/1024. */
    void switchDriverType (const juce::String& typeName);

    /** Lends the device manager to a worker thread (a driver's control panel),
        or returns null while another worker has it. Until the lease is given
        back, the changes above are skipped, a restart or recovery attempt is
        put off, and the destructor waits. */
    std::unique_ptr<DeviceLease> leaseDevice();
    /** [any thread] True while a worker has the device manager. */
    bool isDeviceLeased() const;

    //==============================================================================
    // Device restart and start-up recovery (delayed calls on the message thread)
    void onDefaultDeviceChanged();
    void onDeviceChangeTimer();
    void reinitialiseForDeviceChange();
    void scheduleRecoveryRetry();
    void onRecoveryTimer();
    void attemptAudioRecovery();

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** [audio thread] One block: inputs -> chain -> processor -> volume -> outputs 0 and 1. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    /** [any thread] The volume monitor the callback reads, or null. */
    VolumeMonitor* getVolumeMonitor() const noexcept { return volumeMonitor.load (std::memory_order_acquire); }
    /** [any thread] The glitch detector while its test runs, or null. */
    GlitchDetector* getGlitchDetector() const noexcept { return glitchDetector.load (std::memory_order_acquire); }

    /** Where delayed calls go: timers the engine owns, so that none outlives it,
        unless a test swaps them for a scheduler of its own (whose calls the
        engine guards so that none runs once the engine is gone). */
    using DelayedCallScheduler = std::function<void (int delayMs, std::function<void()> call)>;
    void setDelayedCallSchedulerForTesting (DelayedCallScheduler scheduler);

    /** True while the restart after a device change, or the next recovery
        attempt, waits for its time. */
    bool isRestartPending() const;
    bool isRecoveryRetryPending() const;

    /** Publishes a glitch detector or volume monitor as initialise() does; the
        replaced object stays alive until the callback has been removed. */
    void publishGlitchDetector (std::unique_ptr<GlitchDetector> detector);
    void publishVolumeMonitor (std::unique_ptr<VolumeMonitor> monitor);

    /** The process-wide counters of the callback (first-block line, statistics,
        detector blocks) start again, as in a new process. */
    static void resetCallbackCountersForTesting();

    //==============================================================================
    juce::AudioDeviceManager deviceManager;
    DeviceLease::Holder deviceLeases { deviceManager };
    PluginChain pluginChain;
    juce::AudioBuffer<float> processBuffer;
    juce::MidiBuffer midiBuffer;

private:
    std::atomic<GlitchDetector*> glitchDetector { nullptr };
    std::atomic<VolumeMonitor*> volumeMonitor { nullptr };

public:
    MasteringDSP masteringDSP;
    std::unique_ptr<DeviceChangeListener> deviceChangeListener;
    std::atomic<bool> restartPending { false };
    std::atomic<int> recoveryRetryCount { 0 };

private:
    void runFlexAsioOpenSequence (juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& flexAsioName);
    void logOpenDeviceDetails();
    void prepareForDevice (juce::AudioIODevice& device);
    /** The first name containing "FlexASIO" (letter case ignored), or empty. */
    static juce::String findFlexAsioName (const juce::StringArray& deviceNames);
    /** FlexASIO in and out at 48000 Hz, 512 samples, channels 0 and 1. */
    static void aimSetupAtFlexAsio (juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& flexAsioName);
    class PendingCall;
    void startVolumeMonitor();
    void callAfterDelay (PendingCall& slot, int delayMs, std::function<void (AudioEngine&)> call);
    void processChunk (const float* const* inputs, int numInputChannels, int offset, int length) noexcept;
    void writeOutputs (float* const* outputs, int numOutputChannels, int offset, int length) noexcept;
    void releaseRetiredObjects();
    /** True (and logged) when a worker has the device, so the change must wait. */
    bool deviceBusy (const char* change) const;

    // Owners of what the audio thread reads through the atomic pointers above;
    // touched on the message thread only, freed after removeAudioCallback.
    std::unique_ptr<GlitchDetector> glitchDetectorStorage;
    std::unique_ptr<VolumeMonitor> volumeMonitorStorage;
    std::vector<std::unique_ptr<GlitchDetector>> retiredGlitchDetectors;
    std::vector<std::unique_ptr<VolumeMonitor>> retiredVolumeMonitors;

    DelayedCallScheduler scheduler;
    // The restart and the recovery series each have at most one call waiting.
    std::unique_ptr<PendingCall> restartCall, recoveryCall;
    // The setup of the last device a restart found open: a failed open makes
    // the device manager forget the device's names.
    juce::AudioDeviceManager::AudioDeviceSetup lastOpenedSetup;
    int workBufferCapacity = 0; // samples per channel allocated at the last start

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
