#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An in-process plug-in with every optional part switched off, for tests and
    benchmarks that need the chain to host something without a VST3 bundle.
    Subclasses supply only processBlock. */
class MinimalPluginInstance : public juce::AudioPluginInstance
{
public:
    explicit MinimalPluginInstance (juce::String nameToUse) : name (std::move (nameToUse)) {}

    /** With buses of its own instead of one stereo input and output. */
    MinimalPluginInstance (juce::String nameToUse, const BusesProperties& buses)
        : juce::AudioPluginInstance (buses), name (std::move (nameToUse))
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};
