// The audio callback's own cost around the mastering processor: copy in, the
// plug-in chain with one gain, the volume scaling and copy out, per 512-sample
// stereo block at 48 kHz. The processor is switched off (its gate only) in the
// first benchmark and runs in the second, for comparison. The gain is the
// fixture plug-in TvGain.vst3 that the test build makes.
#include "../tests/engine/DescribedDevice.h"
#include "engine/AudioEngine.h"
#include "engine/VolumeMonitor.h"
#include "platform/ShellFolders.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int kBlock = 512;

    /** The fixture gain plug-in, built next to the benchmark by the test build. */
    std::unique_ptr<juce::AudioPluginInstance> makeGainPlugin()
    {
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto bundle = exe.getParentDirectory().getSiblingFile ("tests/fixtures/VST3/TvGain.vst3");

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::OwnedArray<juce::PluginDescription> found;
        juce::KnownPluginList list;
        for (auto* format : formats.getFormats())
            list.scanAndAddFile (bundle.getFullPathName(), true, found, *format);

        juce::String error;
        return found.isEmpty() ? nullptr : formats.createPluginInstance (*found[0], 48000.0, kBlock, error);
    }

    void runCallback (benchmark::State& state, bool processorOn)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto dataRoot = juce::File::createTempFile ("torvelin-bench");
        platform::overrideSpecialFolder (platform::SpecialFolder::appData, dataRoot);

        {
            AudioEngine engine;
            engine.masteringDSP.enabled = processorOn;
            engine.masteringDSP.publishParameters();

            auto gain = makeGainPlugin();
            if (gain == nullptr)
            {
                state.SkipWithError ("TvGain.vst3 not found: build the tests first");
                return;
            }
            engine.pluginChain.addPlugin (std::move (gain));

            engine_test::DescribedDevice device (2, 2, 48000.0, kBlock);
            engine.audioDeviceAboutToStart (&device);

            engine.publishVolumeMonitor (std::make_unique<VolumeMonitor>());
            engine.getVolumeMonitor()->start ("Speakers", "Speakers");
            engine.getVolumeMonitor()->onVolumeChanged (0.8f, false);

            std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
            for (int i = 0; i < kBlock; ++i)
                inL[(size_t) i] = inR[(size_t) i] = 0.3f * (float) std::sin (0.0575 * i);
            const float* ins[] = { inL.data(), inR.data() };
            float* outs[] = { outL.data(), outR.data() };

            for (auto _ : state)
            {
                engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
                benchmark::DoNotOptimize (outL.data());
                benchmark::ClobberMemory();
            }

            const auto blockSeconds = (double) kBlock / 48000.0;
            state.counters["x_realtime"] = benchmark::Counter (blockSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
            engine.audioDeviceStopped();
        }

        platform::overrideSpecialFolder (platform::SpecialFolder::appData, std::nullopt);
        dataRoot.deleteRecursively();
    }

    void BM_EngineCallbackOwnCost (benchmark::State& state) { runCallback (state, false); }
    void BM_EngineCallbackWithProcessor (benchmark::State& state) { runCallback (state, true); }
} // namespace

BENCHMARK (BM_EngineCallbackOwnCost)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineCallbackWithProcessor)->Unit (benchmark::kMicrosecond);
