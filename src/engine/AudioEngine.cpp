/*
 * Drives a JUCE AudioDeviceManager that opens the FlexASIO device, or another driver type on
 * request, runs its input through a plugin chain and a mastering stage, and writes the result to
 * the first two outputs scaled by a volume monitor. initialise opens the device and registers the
 * engine as the audio callback. audioDeviceAboutToStart sizes the work buffer, and each callback
 * then processes in chunks no longer than that buffer. The message thread publishes the glitch
 * detector and volume monitor through atomic pointers that the audio thread loads, and keeps
 * replaced objects in retired lists until the destructor removes the callback and frees them.
 * Device changes are refused while a control-panel lease is held.
 */
#include "engine/AudioEngine.h"

#include "base/AsyncLineWriter.h"
#include "base/DebugLog.h"
#include "engine/DeviceChangeListener.h"
#include "engine/EngineLog.h"
#include "engine/EngineSleep.h"
#include "engine/FlexAsioConfigurator.h"
#include "engine/GlitchDetector.h"
#include "engine/LoopbackPrimer.h"
#include "engine/VolumeMonitor.h"
#include "platform/PlatformAudioDeviceTypes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

using engine_log::log;
using engine_log::sixDecimals;

namespace
{
    constexpr double kFlexAsioSampleRate = 48000.0;
    // At 48000 Hz a 512-sample block lasts 512 / 48000 ≈ 10.67 ms.
    constexpr int kFlexAsioBufferSize = 512;
    constexpr double kWindowsAudioSampleRate = 48000.0;
    // At 48000 Hz a 1024-sample block lasts ≈ 21.33 ms.
    constexpr int kWindowsAudioBufferSize = 1024;
    // Counted in detector calls, not samples: at 48000 Hz with 512-sample blocks there are 93.75
    // calls a second, so 2812 calls ≈ 2812 × 512 / 48000 ≈ 30 s of audio before the report.
    constexpr int kGlitchReportBlock = 2812;
    // The stats print when the pre-increment call count is a nonzero multiple of this, that is on
    // calls 501, 1001, 1501 and so on.
    constexpr int kStatisticsInterval = 500;

    // Per process, as the log's "first callback" and statistics count over the
    // whole run, across device restarts.
    struct CallbackCounters
    {
        // Plain bool and int: these are touched only from the audio callback and from the testing
        // reset.
        bool isFirstCallback = true;
        std::atomic<int> callbackCount { 0 };
        std::atomic<double> maxCallbackTimeMs { 0.0 };
        int detectorCallCount = 0;
    };

    // One shared instance, so a new engine or a reopened device does not restart the counts.
    CallbackCounters counters;

    bool containsIgnoringCase (const juce::String& text, const char* part)
    {
        return text.containsIgnoreCase (part);
    }

    /** Formats into a stack buffer and hands the line to the log writer: no allocation. */
    template <typename... Args>
    void logFromAudioThread (const char* format, Args... args) noexcept
    {
        // snprintf truncates anything longer than 255 characters and always terminates the line,
        // so a long format never writes past the stack buffer.
        char line[256];
        std::snprintf (line, sizeof (line), format, args...);
        debugLogFromAudioThread (line);
    }

    /** The manager's own spelling of a type name given in any letter case, so
        that "asio" selects the "ASIO" type; an unknown name is passed on as is. */
    juce::String resolveTypeName (juce::AudioDeviceManager& manager, const juce::String& typeName)
    {
        // The first type whose name matches case-insensitively wins.
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName().equalsIgnoreCase (typeName))
                return type->getTypeName();
        // An unknown name is passed on as is, so the later setCurrentAudioDeviceType decides what
        // happens with it.
        return typeName;
    }

    juce::String channelBits (const juce::BigInteger& bits)
    {
        // Binary with bit 0 rightmost, so channels 0 and 1 print as "11". An empty set prints "0"
        // rather than an empty string.
        return bits.isZero() ? juce::String ("0") : bits.toString (2);
    }
} // namespace

//==============================================================================
/** One delayed call on the message thread, owned by the engine: it goes with
    the engine, so it can neither run nor be left behind once the engine is gone. */
class AudioEngine::PendingCall : private juce::Timer
{
public:
    // Stopping the timer here means the held call cannot fire after the slot, and with it the
    // engine, is destroyed.
    ~PendingCall() override { stopTimer(); }

    /** Runs the call once after the delay; while one is waiting, another is
        not needed (it would find nothing left to do) and is dropped. */
    void schedule (int delayMs, std::function<void()> callToRun)
    {
        // A second request while one waits is dropped, along with its call, so the first call
        // stays in place.
        if (isTimerRunning())
            return;
        call = std::move (callToRun);
        // Keeps the interval at least 1 ms even for a zero or negative delay.
        startTimer (std::max (delayMs, 1));
    }

    bool isPending() const { return isTimerRunning(); }

    void cancel()
    {
        stopTimer();
        // Clearing the function also releases whatever its lambda captured.
        call = nullptr;
    }

private:
    void timerCallback() override
    {
        // The timer is stopped and the call taken out before it runs, so isPending reads false
        // inside the call and a call that schedules again is accepted rather than dropped.
        stopTimer();
        // The call may schedule the next one in this same slot.
        if (auto toRun = std::exchange (call, nullptr))
            toRun();
    }

    std::function<void()> call;
};

// Both slots exist from construction on, so callAfterDelay, isRestartPending and
// isRecoveryRetryPending never meet a null slot.
AudioEngine::AudioEngine()
    : restartCall (std::make_unique<PendingCall>()),
      recoveryCall (std::make_unique<PendingCall>())
{
    platform::addPlatformAudioDeviceTypes (deviceManager);
    // Balanced by removeChangeListener in the destructor.
    deviceManager.addChangeListener (this);
}

AudioEngine::~AudioEngine()
{
    // Nothing delayed may run into the half-destroyed engine.
    restartCall->cancel();
    recoveryCall->cancel();
    // A worker may be inside the device (its control panel open): the device
    // must outlive that.
    deviceLeases.waitUntilReturned();

    // Removes the audio callback, so after this no audio-thread read of the published pointers can
    // still be running.
    shutdown();
    deviceManager.removeChangeListener (this);

    // The callback is gone, so nothing the audio thread read can be in use any more.
    deviceChangeListener.reset();
    // exchange clears the published pointer before stopping, so the engine holds no stale pointer
    // to the monitor while its storage is destroyed.
    if (auto* monitor = volumeMonitor.exchange (nullptr))
        monitor->stop();
    volumeMonitorStorage.reset();
    glitchDetector.store (nullptr);
    glitchDetectorStorage.reset();
    // The retired objects go last, after the callback that might have held them is gone.
    releaseRetiredObjects();
}

void AudioEngine::shutdown()
{
    // Dropping the device listener first stops it from reacting to device events during teardown.
    deviceChangeListener.reset();

    // The monitor is stopped but stays published and owned; the destructor frees it later.
    if (auto* monitor = volumeMonitor.load())
        monitor->stop();

    deviceManager.removeAudioCallback (this);
}

void AudioEngine::releaseRetiredObjects()
{
    // Only valid once the audio callback can no longer hold one of these pointers, as in the
    // destructor after shutdown.
    retiredGlitchDetectors.clear();
    retiredVolumeMonitors.clear();
}

void AudioEngine::setDelayedCallSchedulerForTesting (DelayedCallScheduler newScheduler)
{
    scheduler = std::move (newScheduler);
}

// With no test scheduler the call goes into the engine-owned slot and captures this directly,
// since the slot dies with the engine. A test scheduler gets a weak reference instead.
void AudioEngine::callAfterDelay (PendingCall& slot, int delayMs, std::function<void (AudioEngine&)> call)
{
    if (! scheduler)
    {
        slot.schedule (delayMs, [this, call = std::move (call)] { call (*this); });
        return;
    }

    // A test's scheduler may hold the call past the engine's life.
    juce::WeakReference<AudioEngine> weakThis (this);
    scheduler (delayMs, [weakThis, call = std::move (call)]
    {
        // A call that runs after the engine is gone is silently skipped.
        if (auto* engine = weakThis.get())
            call (*engine);
    });
}

bool AudioEngine::isRestartPending() const { return restartCall->isPending(); }
bool AudioEngine::isRecoveryRetryPending() const { return recoveryCall->isPending(); }

void AudioEngine::publishGlitchDetector (std::unique_ptr<GlitchDetector> detector)
{
    // The release store pairs with the acquire load in the audio callback, so the detector's
    // construction is visible before its pointer is.
    glitchDetector.store (detector.get(), std::memory_order_release);
    if (glitchDetectorStorage != nullptr)
        retiredGlitchDetectors.push_back (std::move (glitchDetectorStorage));
    glitchDetectorStorage = std::move (detector);
}

void AudioEngine::publishVolumeMonitor (std::unique_ptr<VolumeMonitor> monitor)
{
    // The old monitor is stopped before the swap, so only the new one is live once the pointer
    // changes.
    if (volumeMonitorStorage != nullptr)
        volumeMonitorStorage->stop();

    volumeMonitor.store (monitor.get(), std::memory_order_release);
    if (volumeMonitorStorage != nullptr)
        retiredVolumeMonitors.push_back (std::move (volumeMonitorStorage));
    volumeMonitorStorage = std::move (monitor);
}

void AudioEngine::resetCallbackCountersForTesting()
{
    // Resets the process-wide counters so each test sees its own first callback and statistics.
    counters.isFirstCallback = true;
    counters.callbackCount = 0;
    counters.maxCallbackTimeMs = 0.0;
    counters.detectorCallCount = 0;
}

//==============================================================================
void AudioEngine::initialise()
{
    log ("AudioEngine::initialise() starting...");
    log ("Pre-configuring FlexASIO...");

    // Runs before any device type is chosen, so the driver finds its configuration when the ASIO
    // device is opened below.
    if (FlexAsioConfigurator::configure())
        log ("FlexASIO pre-configuration successful - WASAPI Loopback enabled");
    else
        log ("FlexASIO pre-configuration failed - may need manual setup or FlexASIO not installed");

    log ("Available audio device types:");
    {
        const auto& types = deviceManager.getAvailableDeviceTypes();
        for (int i = 0; i < types.size(); ++i)
            log ("  [" + juce::String (i) + "] " + types[i]->getTypeName());
    }

    log ("Switching to ASIO driver (FlexASIO only)");
    // The type is selected before initialise, so the manager opens its default device from the
    // ASIO type.
    deviceManager.setCurrentAudioDeviceType ("ASIO", true);

    log ("Step 2: Initialize AudioDeviceManager (2 in, 2 out)");
    // Asks for two inputs and two outputs, with no saved state, selecting the default device and
    // no preferred setup. An error is only logged; the FlexASIO search below decides whether to
    // continue.
    const auto initError = deviceManager.initialise (2, 2, nullptr, true, {}, nullptr);
    if (initError.isNotEmpty())
        log ("Initialise error: " + initError);

    auto setup = deviceManager.getAudioDeviceSetup();

    juce::String flexAsioName;
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (false);
        log ("Available ASIO devices:");
        for (int i = 0; i < names.size(); ++i)
            log ("  [" + juce::String (i) + "] " + names[i]);

        // Searches output device names; the first name containing FlexASIO in any case is used.
        flexAsioName = findFlexAsioName (names);
        if (flexAsioName.isNotEmpty())
            log ("Found FlexASIO - the backbone of TORVELIN audio");
    }

    if (flexAsioName.isEmpty())
    {
        // With no ASIO device JUCE falls back to another type's default device,
        // which after routing is the cable: let go of it, and stay on ASIO.
        deviceManager.closeAudioDevice();
        deviceManager.setCurrentAudioDeviceType ("ASIO", true);

        log ("FATAL ERROR: FlexASIO not found!");
        log ("Please install FlexASIO from: https://github.com/dechamps/FlexASIO/releases");
        log ("FlexASIO is REQUIRED for TORVELIN to function.");
        // Returns before the audio callback, device listener and volume monitor are set up, so the
        // engine stays silent.
        return;
    }

    runFlexAsioOpenSequence (setup, flexAsioName);

    // Registered only after the open sequence, whether or not the device came up.
    deviceManager.addAudioCallback (this);

    deviceChangeListener = std::make_unique<DeviceChangeListener> (this);
    log ("Device change listener registered - will auto-switch when headphones are plugged in");
    log ("AudioEngine::initialise() complete");

    log ("Available INPUT devices:");
    {
        const auto names = getInputDeviceNames();
        for (int i = 0; i < names.size(); ++i)
            log ("  [" + juce::String (i) + "] " + names[i]);
    }
    log ("Available OUTPUT devices:");
    {
        const auto names = getOutputDeviceNames();
        for (int i = 0; i < names.size(); ++i)
            log ("  [" + juce::String (i) + "] " + names[i]);
    }

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        log ("VERIFIED - Device is open:");
        log ("  Device name: " + device->getName());
        log ("  Device type: " + device->getTypeName());
        log ("  Sample rate: " + sixDecimals (device->getCurrentSampleRate()));
        log ("  Buffer size: " + juce::String (device->getCurrentBufferSizeSamples()));
        // A working open clears any earlier recovery retries.
        recoveryRetryCount = 0;
    }
    else
    {
        log ("ERROR: No audio device is currently open!");
        // No glitch detector is published on this path; the volume monitor below still starts.
        scheduleRecoveryRetry();
    }

    // Starts whether or not a device is open; only the glitch detector depends on one.
    startVolumeMonitor();

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        // The detector is built for the opened rate, e.g. 48000 Hz when FlexASIO accepted the
        // requested setup.
        publishGlitchDetector (std::make_unique<GlitchDetector> (device->getCurrentSampleRate()));
        log ("Glitch detector initialized - will test for 30 seconds");
    }
}

juce::String AudioEngine::findFlexAsioName (const juce::StringArray& names)
{
    // Case-insensitive substring match: a name such as "flexasio x" is accepted, and the first hit
    // in list order wins.
    for (auto& name : names)
        if (containsIgnoringCase (name, "FlexASIO"))
            return name;
    return {};
}

void AudioEngine::aimSetupAtFlexAsio (juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& flexAsioName)
{
    setup.outputDeviceName = flexAsioName;
    setup.inputDeviceName = flexAsioName;
    setup.sampleRate = kFlexAsioSampleRate;
    setup.bufferSize = kFlexAsioBufferSize;
    // setRange (0, 2, true) sets bits 0 and 1, which is channels 0-1 of each direction.
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);
}

void AudioEngine::runFlexAsioOpenSequence (juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& flexAsioName)
{
    aimSetupAtFlexAsio (setup, flexAsioName);
    // With these flags set, the manager uses the device's default channels and ignores the channel
    // bits set just above.
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;

    log ("FlexASIO configuration:");
    log ("  Sample rate: 48000 Hz");
    log ("  Buffer size: 512 samples");
    log ("  Channels: stereo (0-1)");

    // The primer runs across the open and all polling below, and is stopped whatever the outcome.
    // The 100 ms sleep gives it time before the open.
    startLoopbackPrimer();
    engine_clock::sleepMs (100);

    log ("Calling setAudioDeviceSetup for FlexASIO...");
    // Returns an error string; an empty string means success. The string is only reported later,
    // after polling, so the device can be found open even when this reported an error.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    log ("setAudioDeviceSetup returned: " + (error.isEmpty() ? juce::String ("SUCCESS") : error));

    const auto openFlexAsio = [this]
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        return device != nullptr && containsIgnoringCase (device->getName(), "FlexASIO");
    };

    {
        auto* device = deviceManager.getCurrentAudioDevice();
        log ("getCurrentAudioDevice: " + (device != nullptr ? device->getName() : juce::String ("nullptr")));
    }

    // Success means a device is open and its name contains FlexASIO, not just that any device
    // opened.
    if (openFlexAsio())
    {
        log ("FlexASIO connected successfully");
    }
    else
    {
        bool connected = false;
        // Polls up to five times, 200 ms apart, so at most 1 s more; e.g. success on the third
        // poll logs "600ms delay".
        for (int poll = 1; poll <= 5 && ! connected; ++poll)
        {
            engine_clock::sleepMs (200);
            if (openFlexAsio())
            {
                connected = true;
                log ("FlexASIO connected after " + juce::String (poll * 200) + "ms delay");
            }
        }

        if (! connected)
        {
            for (auto* line : { "",
                                "=== FLEXASIO INITIALIZATION FAILED ===",
                                "FlexASIO could not start - check configuration and logs.",
                                "",
                                "Troubleshooting steps:",
                                "  1. Check FlexASIO.toml in: C:\\Users\\<username>\\FlexASIO.toml",
                                "  2. Verify device names match Windows audio devices exactly",
                                "  3. Ensure Hi-Fi Cable and Realtek speakers are enabled in Windows",
                                "  4. Set both devices to 48000 Hz in Windows Sound settings",
                                "  5. Run PortAudioDevices.exe to verify device names",
                                "  6. Check C:\\Users\\<username>\\FlexASIO.log for detailed errors",
                                "",
                                "To enable FlexASIO logging, create an empty file:",
                                "  C:\\Users\\<username>\\FlexASIO.log",
                                "======================================",
                                "" })
                log (line);
        }
    }

    stopLoopbackPrimer();

    if (error.isNotEmpty())
    {
        log ("FlexASIO setup error: " + error);
        log ("Check FlexASIO.toml configuration and Windows audio device settings.");
    }
    else
    {
        log ("FlexASIO setup successful!");
    }

    const auto finalSetup = deviceManager.getAudioDeviceSetup();
    log ("Final setup:");
    log ("  Input device: " + finalSetup.inputDeviceName);
    log ("  Output device: " + finalSetup.outputDeviceName);
    log ("  Sample rate: " + sixDecimals (finalSetup.sampleRate));
    log ("  Buffer size: " + juce::String (finalSetup.bufferSize));

    // logOpenDeviceDetails dereferences the current device without checking, so it is only called
    // once one is known to be open.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        logOpenDeviceDetails();
}

void AudioEngine::logOpenDeviceDetails()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto setup = deviceManager.getAudioDeviceSetup();

    log ("  Active input channels: " + channelBits (device->getActiveInputChannels()));
    log ("  Active output channels: " + channelBits (device->getActiveOutputChannels()));
    log ("  Device type: " + device->getTypeName());

    log ("  Input channel names:");
    const auto inputNames = device->getInputChannelNames();
    for (int i = 0; i < inputNames.size(); ++i)
        log ("    [" + juce::String (i) + "] " + inputNames[i]);

    log ("  Output channel names:");
    const auto outputNames = device->getOutputChannelNames();
    for (int i = 0; i < outputNames.size(); ++i)
        log ("    [" + juce::String (i) + "] " + outputNames[i]);

    // Driver-reported latencies, in samples.
    const auto inputLatency = device->getInputLatencyInSamples();
    const auto outputLatency = device->getOutputLatencyInSamples();
    log ("  ASIO Input Latency: " + juce::String (inputLatency) + " samples");
    log ("  ASIO Output Latency: " + juce::String (outputLatency) + " samples");

    // Uses the setup's rate and buffer size. E.g. 512 in + 512 out + 512 buffer = 1536 samples at
    // 48000 Hz gives 32 ms. A zero rate gives 0 rather than a division by zero.
    const auto totalMs = setup.sampleRate > 0.0
                           ? (double) (inputLatency + outputLatency + setup.bufferSize) / setup.sampleRate * 1000.0
                           : 0.0;
    log ("  Total Latency: " + sixDecimals (totalMs) + " ms");
}

void AudioEngine::startVolumeMonitor()
{
    const auto outputName = FlexAsioConfigurator::findOutputDevice();

    // The monitor is published before it starts, so it stays published even when both start
    // attempts fail.
    publishVolumeMonitor (std::make_unique<VolumeMonitor>());
    auto* monitor = getVolumeMonitor();

    // The same name is passed for both arguments. If that start fails, a second try is made with
    // "Speakers".
    if (monitor->start (outputName, outputName))
        log ("Volume monitoring ENABLED for: " + outputName);
    else if (monitor->start ("Speakers", "Speakers"))
        log ("Volume monitoring ENABLED (fallback to Speakers)");
    else
        log ("Volume monitoring failed to start - volume keys may not work");
}

//==============================================================================
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Only logs; device switching on changes is left to the device change listener created in
    // initialise.
    juce::Logger::writeToLog ("Audio device settings changed");
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A null device leaves the previous preparation in place.
    if (device == nullptr)
        return;

    log ("Denormal number support DISABLED - preventing CPU spikes during silence");
    prepareForDevice (*device);
    log ("MasteringDSP prepared: saturation + density + limiter chain enabled");
    log ("PASSTHROUGH MODE: Routing Hi-Fi Cable input to speakers");
}

// Shared with the recovery attempt, which prepares before it registers the callback.
void AudioEngine::prepareForDevice (juce::AudioIODevice& device)
{
    // Channel counts are the active bits, e.g. two active inputs and two active outputs give two
    // channels each.
    const auto numIns = device.getActiveInputChannels().countNumberOfSetBits();
    const auto numOuts = device.getActiveOutputChannels().countNumberOfSetBits();
    const auto rate = device.getCurrentSampleRate();
    const auto blockSize = device.getCurrentBufferSizeSamples();

    pluginChain.setPlayConfigDetails (numIns, numOuts, rate, blockSize);
    pluginChain.prepareToPlay (rate, blockSize);

    // One buffer serves both directions, so it gets the larger channel count. A negative block
    // size is clamped to 0, which leaves zero capacity and makes the callback skip processing.
    processBuffer.setSize (std::max (numIns, numOuts), std::max (blockSize, 0), false, false, false);
    processBuffer.clear();
    // The capacity is fixed here, on the message thread, so the audio thread never has to grow the
    // buffer.
    workBufferCapacity = processBuffer.getNumSamples();

    masteringDSP.prepareToPlay (rate, blockSize);
}

void AudioEngine::audioDeviceStopped()
{
    // Counterpart of prepareToPlay in prepareForDevice.
    pluginChain.releaseResources();

    if (processBuffer.getNumChannels() > 0 || processBuffer.getNumSamples() > 0)
        processBuffer.setSize (0, 0);
    // With zero capacity, any callback before the next start writes only the silence it clears.
    workBufferCapacity = 0;
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                    int numInputChannels,
                                                    float* const* outputChannelData,
                                                    int numOutputChannels,
                                                    int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    const auto startTime = std::chrono::steady_clock::now();
    juce::ScopedNoDenormals noDenormals;

    // Negative counts and null channel arrays are treated as empty, so the loops below never index
    // a null array.
    numSamples = std::max (numSamples, 0);
    numInputChannels = inputChannelData != nullptr ? std::max (numInputChannels, 0) : 0;
    numOutputChannels = outputChannelData != nullptr ? std::max (numOutputChannels, 0) : 0;

    // The plugin chain gets an empty MIDI buffer on every block.
    midiBuffer.clear();

    // Every output channel starts silent, so channels beyond the first two, and blocks that skip
    // processing, output zeros.
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (auto* out = outputChannelData[ch])
            juce::FloatVectorOperations::clear (out, numSamples);

    if (counters.isFirstCallback)
    {
        logFromAudioThread ("First callback - numInputChannels=%d, numOutputChannels=%d", numInputChannels, numOutputChannels);
        counters.isFirstCallback = false;
    }

    // The work buffer holds the block size of the last start: a longer block is
    // worked through in pieces of that size rather than written past its end.
    const auto capacity = workBufferCapacity;
    // E.g. with capacity 512 and a 1200-sample block, the chunks are 512, 512 and 176 samples.
    if (numSamples > 0 && capacity > 0 && processBuffer.getNumChannels() > 0)
    {
        for (int offset = 0; offset < numSamples; offset += capacity)
        {
            const auto length = std::min (capacity, numSamples - offset);
            processChunk (inputChannelData, numInputChannels, offset, length);
            writeOutputs (outputChannelData, numOutputChannels, offset, length);
        }
    }

    if (auto* detector = glitchDetector.load (std::memory_order_acquire))
    {
        // The detector sees the whole block after every chunk has been written to the outputs.
        detector->process (outputChannelData, numOutputChannels, numSamples);

        // Counts calls, not samples, and is never reset outside testing, so the report is written
        // at most once per process.
        if (++counters.detectorCallCount == kGlitchReportBlock)
        {
            char report[AsyncLineWriter::kSlotBytes];
            detector->writeReport (report, sizeof (report));
            debugLogFromAudioThread ("");
            debugLogFromAudioThread (report);
            // The message thread owns the memory and frees it once the callback is removed.
            glitchDetector.store (nullptr, std::memory_order_release);
        }
    }

    // Timing covers processing, the detector and any logging above.
    const auto elapsedMs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - startTime).count() / 1.0e6;
    const auto n = counters.callbackCount.fetch_add (1);
    // A load followed by a store rather than a compare-exchange; only this callback raises the
    // maximum.
    const auto maxMs = counters.maxCallbackTimeMs.load();
    if (elapsedMs > maxMs)
        counters.maxCallbackTimeMs.store (elapsedMs);

    if (n > 0 && n % kStatisticsInterval == 0)
    {
        // The buffer duration is computed at 48000 Hz whatever the device rate. E.g. 512 samples
        // give 10.67 ms, so the warning fires above 8.53 ms.
        const auto bufferMs = (double) numSamples / 48000.0 * 1000.0;
        debugLogFromAudioThread ("Audio callback stats (last 500 calls):");
        logFromAudioThread ("  Max processing time: %f ms", maxMs);
        logFromAudioThread ("  Buffer duration: %f ms", bufferMs);
        if (maxMs > 0.8 * bufferMs)
            debugLogFromAudioThread ("  WARNING: Processing time is >80% of buffer duration!");
        // The maximum restarts for the next interval; the call count keeps running.
        counters.maxCallbackTimeMs.store (0.0);
    }
}

void AudioEngine::processChunk (const float* const* inputs, int numInputChannels, int offset, int length) noexcept
{
    const auto numChannels = processBuffer.getNumChannels();

    // A short block is processed at its own length: running the stages over
    // stale zeros would advance their state past the audio. Within the storage
    // sized at the last start this re-lays the channels without allocating.
    if (processBuffer.getNumSamples() != length)
        processBuffer.setSize (numChannels, length, false, false, true);

    // Clearing first leaves input-less channels, and channels past the device's inputs, silent
    // rather than holding the previous chunk.
    processBuffer.clear();

    // Inputs are read at the chunk's offset into the device block, so each chunk sees its own part
    // of the input.
    for (int ch = 0; ch < std::min (numChannels, numInputChannels); ++ch)
        if (auto* in = inputs[ch])
            processBuffer.copyFrom (ch, 0, in + offset, length);

    // The plugin chain runs first and the mastering stage after it, in place on the same buffer.
    pluginChain.processBlock (processBuffer, midiBuffer);
    masteringDSP.processBlock (processBuffer);
}

void AudioEngine::writeOutputs (float* const* outputs, int numOutputChannels, int offset, int length) noexcept
{
    // With no monitor published, output is unity gain and unmuted.
    auto level = 1.0f;
    auto muted = false;
    if (auto* monitor = volumeMonitor.load (std::memory_order_acquire))
    {
        // Volume and mute are read once per chunk, so a change takes effect at a chunk boundary.
        level = monitor->getVolume();
        muted = monitor->isMuted();
    }

    // The caller only calls this with at least one channel, so lastChannel is never negative.
    const auto lastChannel = processBuffer.getNumChannels() - 1;
    // Only the first two outputs are written; e.g. a one-channel buffer feeds both, as channel 1
    // reads channel 0.
    for (int ch = 0; ch < std::min (numOutputChannels, 2); ++ch)
    {
        auto* out = outputs[ch];
        if (out == nullptr)
            continue;

        if (muted)
            juce::FloatVectorOperations::clear (out + offset, length);
        else
            juce::FloatVectorOperations::copyWithMultiply (out + offset, processBuffer.getReadPointer (std::min (ch, lastChannel)), level, length);
    }
}

//==============================================================================
juce::StringArray AudioEngine::getAvailableDriverTypes()
{
    // Type names in the manager's own order and spelling.
    juce::StringArray names;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names;
}

juce::String AudioEngine::getCurrentDriverType() const
{
    // The open device's type wins; with no device it falls back to the manager's selected type
    // name.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getTypeName();
    return deviceManager.getCurrentAudioDeviceType();
}

juce::Array<double> AudioEngine::getAvailableSampleRates() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getAvailableSampleRates();
    // Empty when no device is open, as are the buffer sizes below.
    return {};
}

juce::Array<int> AudioEngine::getAvailableBufferSizes() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getAvailableBufferSizes();
    return {};
}

double AudioEngine::getCurrentSampleRate() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getCurrentSampleRate();
    return 0.0;
}

int AudioEngine::getCurrentBufferSize() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();
    return 0;
}

double AudioEngine::getLatencyMs() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return 0.0;

    const auto rate = device->getCurrentSampleRate();
    if (rate <= 0.0)
        return 0.0;

    // Unlike logOpenDeviceDetails this uses the device's own buffer size. E.g. 0 + 0 + 1024
    // samples at 48000 Hz gives ≈ 21.33 ms.
    const auto samples = device->getInputLatencyInSamples() + device->getOutputLatencyInSamples() + device->getCurrentBufferSizeSamples();
    return (double) samples / rate * 1000.0;
}

static juce::StringArray deviceNamesWithFallback (juce::AudioDeviceManager& manager, bool wantInputs)
{
    // The current type's list is preferred; only an empty list triggers the fallback.
    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (wantInputs);
        if (! names.isEmpty())
            return names;
    }

    juce::StringArray all;
    // The fallback concatenates every type's names in type order, so a name offered by two types
    // appears twice.
    for (auto* type : manager.getAvailableDeviceTypes())
        all.addArray (type->getDeviceNames (wantInputs));
    return all;
}

juce::StringArray AudioEngine::getInputDeviceNames()
{
    return deviceNamesWithFallback (deviceManager, true);
}

juce::StringArray AudioEngine::getOutputDeviceNames()
{
    return deviceNamesWithFallback (deviceManager, false);
}

std::unique_ptr<DeviceLease> AudioEngine::leaseDevice()
{
    return deviceLeases.tryLease();
}

bool AudioEngine::isDeviceLeased() const
{
    return deviceLeases.isLeased();
}

// Returns true and logs the reason while a lease is out; the caller then skips its change.
bool AudioEngine::deviceBusy (const char* change) const
{
    if (! isDeviceLeased())
        return false;

    log (juce::String ("Audio device in use by its control panel - ") + change);
    return true;
}

void AudioEngine::setSampleRate (double rate)
{
    if (deviceBusy ("sample rate not changed"))
        return;

    log ("Setting sample rate to: " + sixDecimals (rate));
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = rate;
    deviceManager.setAudioDeviceSetup (setup, true);
}

void AudioEngine::setBufferSize (int samples)
{
    if (deviceBusy ("buffer size not changed"))
        return;

    log ("Setting buffer size to: " + juce::String (samples));
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = samples;
    deviceManager.setAudioDeviceSetup (setup, true);
}

void AudioEngine::setFxBypassed (bool shouldBeBypassed)
{
    // Not guarded by the lease, since it changes the plugin chain and not the device.
    pluginChain.setFxBypassed (shouldBeBypassed);
    log (shouldBeBypassed ? "FX BYPASSED - audio passes through without VST processing"
                          : "FX ENABLED - VST plugins are now processing audio");
}

void AudioEngine::switchDriverType (const juce::String& typeName)
{
    if (deviceBusy ("driver type not changed"))
        return;

    log ("Switching to driver type: " + typeName);

    // Any name containing "asio" in any letter case takes this path; every other name goes to the
    // shared-mode path below.
    if (typeName == "ASIO" || containsIgnoringCase (typeName, "ASIO"))
    {
        log ("  ASIO selected - FlexASIO only (no fallbacks)");
        deviceManager.setCurrentAudioDeviceType (resolveTypeName (deviceManager, typeName), true);

        auto* type = deviceManager.getCurrentDeviceTypeObject();
        if (type == nullptr)
            return;

        const auto names = type->getDeviceNames (false);
        log ("  Available ASIO devices: " + juce::String (names.size()));
        for (int i = 0; i < names.size(); ++i)
            log ("    [" + juce::String (i) + "] " + names[i]);

        const auto flexAsioName = findFlexAsioName (names);
        // On this return the ASIO type is already selected, with whatever device the manager
        // chose.
        if (flexAsioName.isEmpty())
        {
            log ("  ERROR: FlexASIO not found! Please install FlexASIO.");
            return;
        }
        log ("  Selected FlexASIO");

        log ("  Configuring FlexASIO...");
        // Channel bits are not set on this path, so the previous setup's channels carry over.
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = flexAsioName;
        setup.inputDeviceName = flexAsioName;
        setup.sampleRate = kFlexAsioSampleRate;
        setup.bufferSize = kFlexAsioBufferSize;

        const auto error = deviceManager.setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
        {
            log ("  FlexASIO setup error: " + error);
            log ("  Check FlexASIO.toml and FlexASIO.log for details");
        }
        else
        {
            log ("  FlexASIO initialized successfully!");
            if (auto* device = deviceManager.getCurrentAudioDevice())
                log ("  Device active: " + device->getName());
        }
        return;
    }

    log ("  Switching to WASAPI mode...");
    // The requested type is selected first, so the device lists below come from that type.
    deviceManager.setCurrentAudioDeviceType (resolveTypeName (deviceManager, typeName), true);

    const auto inputs = getInputDeviceNames();
    const auto outputs = getOutputDeviceNames();

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = kWindowsAudioSampleRate;
    setup.bufferSize = kWindowsAudioBufferSize;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);

    // The first input whose name contains the cable name wins; with no match the setup keeps the
    // input the type switch left.
    for (auto& name : inputs)
    {
        if (containsIgnoringCase (name, "Hi-Fi Cable"))
        {
            setup.inputDeviceName = name;
            log ("  Selected input: " + name);
            break;
        }
    }

    for (auto& name : outputs)
    {
        // Virtual devices that also contain "Speakers" in their name are skipped, so the physical
        // speakers are preferred; the first such output wins.
        if (containsIgnoringCase (name, "Speakers") && ! containsIgnoringCase (name, "Hi-Fi") && ! containsIgnoringCase (name, "VB-Audio"))
        {
            setup.outputDeviceName = name;
            log ("  Selected output: " + name);
            break;
        }
    }

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        log ("  Setup error: " + error);
    else
        log ("  Driver switch successful");
}
