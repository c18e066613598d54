#include "engine/PluginChain.h"

#include "../tests/engine/MinimalPluginInstance.h"

#include <benchmark/benchmark.h>

namespace
{
    // A plug-in that costs next to nothing, so that what is measured is the chain.
    class NearlyFreePlugin : public MinimalPluginInstance
    {
    public:
        NearlyFreePlugin() : MinimalPluginInstance ("Free") {}

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            buffer.setSample (0, 0, buffer.getSample (0, 0) * 0.5f);
        }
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
