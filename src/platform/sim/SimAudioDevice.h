#pragma once

#include "platform/sim/SimulatedMachine.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

namespace platform::sim
{
    class EndpointBus;

    /** A device of the simulated "ASIO" or "Windows Audio" types: two channels in
        and two out, input consumed from a playback endpoint's mix (the cable, for
        FlexASIO's loopback and for the cable's capture side), output mixed into a
        playback endpoint. Runs on its own thread in real time, or only when the
        machine's manual clock is pumped.

        The "FlexASIO" device reads FlexASIO.toml from the profile folder at open
        and fails unless it names, with the WASAPI backend, an active endpoint's
        loopback as input and an active endpoint as output. */
    class SimAudioDevice : public juce::AudioIODevice
    {
    public:
        enum class Kind
        {
            flexAsio,
            otherAsio, // listed in the registry but not simulated: never opens
            wasapi
        };

        SimAudioDevice (std::shared_ptr<SimulatedMachine>, Kind, const juce::String& typeName, const juce::String& deviceName,
                        const juce::String& inputName, const juce::String& outputName);
        ~SimAudioDevice() override;

        juce::StringArray getOutputChannelNames() override;
        juce::StringArray getInputChannelNames() override;
        juce::Array<double> getAvailableSampleRates() override;
        juce::Array<int> getAvailableBufferSizes() override;
        int getDefaultBufferSize() override;
        juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate, int bufferSizeSamples) override;
        void close() override;
        bool isOpen() override;
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override;
        juce::String getLastError() override;
        int getCurrentBufferSizeSamples() override;
        double getCurrentSampleRate() override;
        int getCurrentBitDepth() override;
        juce::BigInteger getActiveOutputChannels() const override;
        juce::BigInteger getActiveInputChannels() const override;
        int getOutputLatencyInSamples() override;
        int getInputLatencyInSamples() override;
        bool hasControlPanel() const override;
        bool showControlPanel() override;

        // For the machine's clock [device thread]
        juce::String inputEndpointId() const;
        juce::String getInputName() const { return inputName; }
        juce::String getOutputName() const { return outputName; }
        juce::String outputEndpointId() const;
        void processBlock (EndpointBus* input, const std::shared_ptr<EndpointBus>& output, int frames);

    private:
        juce::String openFlexAsio();
        juce::String openWasapi();
        int tomlBufferSize() const;
        void clockThread();

        const std::shared_ptr<SimulatedMachine> machine;
        const Kind kind;
        const juce::String inputName, outputName;

        juce::String lastError;
        bool opened = false;
        juce::BigInteger activeIn, activeOut;
        double sampleRate = 48000.0;
        int bufferSize = 512;
        juce::String inputId, outputId; // endpoints resolved at open

        std::mutex blockLock; // held while a block runs and while the callback changes
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::AudioBuffer<float> inScratch, outScratch;
        std::shared_ptr<EndpointBus> outputBus;
        int outputWriter = 0;

        std::atomic<bool> playing { false };
        std::thread clock;
    };
} // namespace platform::sim
