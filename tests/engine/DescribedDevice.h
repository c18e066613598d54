/*
 * Describes a JUCE audio device with fixed channel counts, one sample rate and one block size,
 * without any hardware behind it, so a test can hand it to the engine and then call the engine's
 * callback itself. Open, close, start and stop do nothing, and the device always reports itself
 * open and playing.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace engine_test
{
    /** A device that only describes itself, for driving the engine's callback by hand. */
    class DescribedDevice : public juce::AudioIODevice
    {
    public:
        // The defaults of 48000 Hz and 512 samples apply when a test gives only channel counts,
        // and they are the only rate and size the device offers.
        DescribedDevice (int ins, int outs, double rate = 48000.0, int block = 512)
            : juce::AudioIODevice ("Described", "Test"), numIns (ins), numOuts (outs), sampleRate (rate), blockSize (block)
        {
        }

        // No channel names are given, so code that lists names sees empty lists, while the
        // active-channel masks still reflect the counts.
        juce::StringArray getOutputChannelNames() override { return {}; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return bits (numOuts); }
        juce::BigInteger getActiveInputChannels() const override { return bits (numIns); }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        static juce::BigInteger bits (int n)
        {
            juce::BigInteger b;
            // Sets the low n bits, so n = 2 gives bits 0 and 1; zero or a negative count leaves
            // the mask empty without calling setRange.
            if (n > 0)
                b.setRange (0, n, true);
            return b;
        }

        int numIns, numOuts;
        double sampleRate;
        int blockSize;
    };

} // namespace engine_test
