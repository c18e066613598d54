#include "engine/PluginChain.h"

#include <benchmark/benchmark.h>

namespace
{
    // A plug-in that costs next to nothing, so that what is measured is the chain.
    class NearlyFreePlugin : public juce::AudioPluginInstance
    {
    public:
        void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Free"; }
        const juce::String getName() const override { return "Free"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            buffer.setSample (0, 0, buffer.getSample (0, 0) * 0.5f);
        }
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
    };

    // The chain's own cost per 512-sample stereo block with N slots
    // (the slot list hand-over, the bypass checks and the calls).
    void BM_PluginChainBlock (benchmark::State& state)
    {
        juce::MessageManager::getInstance();

        PluginChain chain;
        chain.prepareToPlay (48000.0, 512);
        for (int i = 0; i < state.range (0); ++i)
            chain.addPlugin (std::make_unique<NearlyFreePlugin>());

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            chain.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
} // namespace

BENCHMARK (BM_PluginChainBlock)->Arg (0)->Arg (1)->Arg (4)->Arg (8);
