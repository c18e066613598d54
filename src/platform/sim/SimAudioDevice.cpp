/*
 * Simulates a two-in, two-out audio device whose `open` resolves endpoint ids on the shared
 * machine, either from FlexASIO.toml or from the given WASAPI names. `start` registers with the
 * machine. Under the real-time clock it also starts a thread that asks the machine to run one
 * block per buffer period. The machine then calls `processBlock`, which fills input from a bus,
 * runs the callback and writes the output into a bus. `blockLock` keeps `processBlock` apart from
 * the callback swap and bus detach in `stop`, which undoes `start` and then has the machine write
 * the output endpoint's recording.
 */
#include "platform/sim/SimAudioDevice.h"

#include "platform/ShellFolders.h"
#include "platform/TomlString.h"
#include "platform/sim/EndpointBus.h"

namespace platform::sim
{
    namespace
    {
        const juce::String loopbackSuffix (" [Loopback]");

        juce::String readFlexAsioToml (bool& found)
        {
            const auto profile = platform::getSpecialFolder (platform::SpecialFolder::profile);
            // An empty profile folder counts as no file, so found becomes false.
            const auto file = profile == juce::File() ? juce::File() : profile.getChildFile ("FlexASIO.toml");
            found = file != juce::File() && file.existsAsFile();
            return found ? file.loadFileAsString() : juce::String();
        }
    } // namespace

    SimAudioDevice::SimAudioDevice (std::shared_ptr<SimulatedMachine> m, Kind k, const juce::String& typeName, const juce::String& deviceName,
                                    const juce::String& in, const juce::String& out)
        : juce::AudioIODevice (deviceName, typeName),
          machine (std::move (m)),
          kind (k),
          inputName (in),
          outputName (out)
    {
    }

    SimAudioDevice::~SimAudioDevice() { close(); }

    juce::StringArray SimAudioDevice::getOutputChannelNames() { return { "Output 1", "Output 2" }; }
    juce::StringArray SimAudioDevice::getInputChannelNames() { return { "Input 1", "Input 2" }; }
    juce::Array<double> SimAudioDevice::getAvailableSampleRates() { return { 44100.0, 48000.0, 96000.0 }; }

    int SimAudioDevice::tomlBufferSize() const
    {
        if (kind != Kind::flexAsio)
            return 0;
        bool found = false;
        const auto values = parseTomlValues (readFlexAsioToml (found));
        const auto it = values.find ("bufferSizeSamples");
        // Only FlexASIO has a fixed size, and 0 means none. A missing key gives 0, and a value
        // such as 10000 is clamped to 8192.
        return it == values.end() ? 0 : juce::jlimit (0, 8192, it->second.getIntValue());
    }

    juce::Array<int> SimAudioDevice::getAvailableBufferSizes()
    {
        // FlexASIO offers only the size its file fixes.
        if (const auto fixed = tomlBufferSize(); fixed > 0)
            return { fixed };
        return { 128, 256, 480, 512, 960, 1024, 2048 };
    }

    int SimAudioDevice::getDefaultBufferSize()
    {
        const auto fixed = tomlBufferSize();
        return fixed > 0 ? fixed : 512;
    }

    juce::String SimAudioDevice::openFlexAsio()
    {
        bool found = false;
        const auto values = parseTomlValues (readFlexAsioToml (found));
        SimulatedMachine::OpenRecord record;

        // Missing keys read as empty strings, so the checks below report "not found" rather than
        // failing some other way.
        auto value = [&] (const char* key)
        {
            const auto it = values.find (key);
            return it == values.end() ? juce::String() : it->second;
        };

        record.inputDevice = value ("input.device");
        record.outputDevice = value ("output.device");
        record.bufferSize = bufferSize;
        record.sampleRate = sampleRate;

        // The checks run in order and stop at the first failure. `inputId` and `outputId` are set
        // inside the conditions, so after an earlier failure they keep the empty values that
        // `open` gave them.
        if (! found)
            record.error = "FlexASIO: FlexASIO.toml not found in the profile folder";
        else if (value ("backend") != "Windows WASAPI")
            record.error = "FlexASIO: loopback capture needs backend = \"Windows WASAPI\"";
        else if (! record.inputDevice.endsWith (loopbackSuffix))
            record.error = "FlexASIO: input device is not a loopback device: " + record.inputDevice;
        else if ((inputId = machine->activeEndpointId (record.inputDevice.dropLastCharacters (loopbackSuffix.length()))).isEmpty())
            record.error = "FlexASIO: input device not found: " + record.inputDevice;
        else if ((outputId = machine->activeEndpointId (record.outputDevice)).isEmpty())
            record.error = "FlexASIO: output device not found: " + record.outputDevice;

        // Every attempt, failed or not, is reported to the machine, and whatever string it returns
        // becomes the result of `open`.
        return machine->recordFlexAsioOpen (record);
    }

    juce::String SimAudioDevice::openWasapi()
    {
        if (inputName.isEmpty() && outputName.isEmpty())
            return "No device";

        if (inputName.isNotEmpty())
        {
            if (! machine->activeCaptureNames().contains (inputName))
                return "Couldn't open the input device!";
            // A WASAPI input always reads from the cable's bus once its name is among the active
            // capture names.
            inputId = machine->cableId();
        }

        if (outputName.isNotEmpty() && (outputId = machine->activeEndpointId (outputName)).isEmpty())
            return "Couldn't open the output device!";

        return {};
    }

    juce::String SimAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double rate, int size)
    {
        close(); // the device manager reopens an open device

        sampleRate = rate > 0 ? rate : 48000.0;
        // Zero or negative values take the defaults: 48000 Hz, and the default size, which is
        // FlexASIO's fixed size when its file sets one.
        bufferSize = size > 0 ? size : getDefaultBufferSize();
        inputId = outputId = {};

        if (kind == Kind::otherAsio)
            lastError = "This ASIO driver is not simulated";
        else
            lastError = kind == Kind::flexAsio ? openFlexAsio() : openWasapi();

        if (lastError.isNotEmpty())
            return lastError;

        activeIn = inputChannels;
        // Keeps only channels 0 and 1, e.g. highest bit 5 clears bits 2 to 5. With a highest bit
        // of 1 or less, `jmax` gives 0 and nothing is cleared.
        activeIn.setRange (2, juce::jmax (0, activeIn.getHighestBit() - 1), false);
        activeOut = outputChannels;
        activeOut.setRange (2, juce::jmax (0, activeOut.getHighestBit() - 1), false);
        // An open that resolved no input endpoint reports no active inputs.
        if (inputId.isEmpty())
            activeIn.clear();

        // `processBlock` clamps each block to this size.
        inScratch.setSize (2, bufferSize);
        outScratch.setSize (2, bufferSize);
        opened = true;
        return {};
    }

    void SimAudioDevice::close()
    {
        stop();
        opened = false;
    }

    bool SimAudioDevice::isOpen() { return opened; }

    void SimAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
    {
        // Does nothing if the device is closed, the callback is null or it is already playing, so
        // a second `start` never replaces the callback.
        if (! opened || newCallback == nullptr || playing)
            return;

        // The callback is prepared before it is published under the lock, so no block can reach it
        // unprepared.
        newCallback->audioDeviceAboutToStart (this);
        {
            std::lock_guard<std::mutex> l (blockLock);
            callback = newCallback;
        }

        playing = true;
        machine->deviceStarted (this);

        // Under the manual clock no thread starts, and blocks run only when the machine is pumped.
        if (machine->clockMode() == ClockMode::realTime)
            clock = std::thread ([this] { clockThread(); });
    }

    void SimAudioDevice::stop()
    {
        // The exchange lets `stop` run its body once, however often `close` or the destructor call
        // it. It also ends the clock loop, which polls `playing`.
        if (! playing.exchange (false))
            return;

        // Joining before `deviceStopped` means this device's thread runs no block after the
        // machine is told it stopped.
        if (clock.joinable())
            clock.join();

        machine->deviceStopped (this);

        juce::AudioIODeviceCallback* old = nullptr;
        {
            std::lock_guard<std::mutex> l (blockLock);
            // Swapping under `blockLock` waits out a block in progress. `audioDeviceStopped` is
            // then called with the lock released.
            std::swap (old, callback);
            if (outputBus != nullptr)
                outputBus->removeWriter (outputWriter);
            outputBus.reset();
        }

        if (old != nullptr)
            old->audioDeviceStopped();

        machine->writeRecordingToFolder (outputId);
    }

    void SimAudioDevice::clockThread()
    {
        juce::Thread::setCurrentThreadName (getName() + " clock");
        // One buffer's duration, e.g. 512 / 48000 s ≈ 10.7 ms.
        const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> ((double) bufferSize / sampleRate));
        auto next = std::chrono::steady_clock::now();

        // Deadlines step by a fixed period from the first one, so late wake-ups do not add up to
        // drift.
        while (playing)
        {
            machine->runDeviceBlock (*this);
            next += blockTime;

            const auto now = std::chrono::steady_clock::now();
            if (now > next + std::chrono::seconds (1))
                next = now; // fell far behind (debugger, suspended machine): do not race to catch up
            std::this_thread::sleep_until (next);
        }
    }

    juce::String SimAudioDevice::inputEndpointId() const { return inputId; }
    juce::String SimAudioDevice::outputEndpointId() const { return outputId; }

    void SimAudioDevice::processBlock (EndpointBus* input, const std::shared_ptr<EndpointBus>& output, int frames)
    {
        std::lock_guard<std::mutex> l (blockLock);
        // Frames beyond the scratch size are cut off, so a block never writes past the buffers
        // sized at open.
        frames = juce::jmin (frames, inScratch.getNumSamples());

        if (input != nullptr)
            input->consume (inScratch.getArrayOfWritePointers(), 2, frames);
        else
            inScratch.clear();
        outScratch.clear();

        if (callback != nullptr)
        {
            const float* ins[2];
            float* outs[2];
            int numIns = 0, numOuts = 0;
            // Active channels are packed in order, e.g. with only channel 1 active the callback
            // gets one pointer, to channel 1's data.
            for (int ch = 0; ch < 2; ++ch)
            {
                if (activeIn[ch])
                    ins[numIns++] = inScratch.getReadPointer (ch);
                if (activeOut[ch])
                    outs[numOuts++] = outScratch.getWritePointer (ch);
            }
            callback->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, frames, {});
        }

        // The writer follows whatever bus the machine passes each block. A change moves it to the
        // new bus, and null just detaches it.
        if (output != outputBus)
        {
            if (outputBus != nullptr)
                outputBus->removeWriter (outputWriter);
            outputBus = output;
            outputWriter = outputBus != nullptr ? outputBus->addWriter() : 0;
        }

        if (outputBus != nullptr)
        {
            // Inactive channels stay silent, as on the hardware.
            const float* planes[2] = { outScratch.getReadPointer (0), outScratch.getReadPointer (1) };
            outputBus->write (outputWriter, planes, 2, frames);
        }
    }

    bool SimAudioDevice::isPlaying() { return playing; }
    juce::String SimAudioDevice::getLastError() { return lastError; }
    int SimAudioDevice::getCurrentBufferSizeSamples() { return bufferSize; }
    double SimAudioDevice::getCurrentSampleRate() { return sampleRate; }
    int SimAudioDevice::getCurrentBitDepth() { return 32; }
    juce::BigInteger SimAudioDevice::getActiveOutputChannels() const { return activeOut; }
    juce::BigInteger SimAudioDevice::getActiveInputChannels() const { return activeIn; }
    // The machine's pair holds input latency first and output latency second.
    int SimAudioDevice::getOutputLatencyInSamples() { return machine->deviceLatencies().second; }
    int SimAudioDevice::getInputLatencyInSamples() { return machine->deviceLatencies().first; }
    bool SimAudioDevice::hasControlPanel() const { return kind == Kind::flexAsio; }

    bool SimAudioDevice::showControlPanel()
    {
        machine->showControlPanel();
        // Returning false tells the caller the device need not be reset after the panel.
        return false;
    }
} // namespace platform::sim
