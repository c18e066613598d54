#include "dsp/MasteringDSP.h"
#include "platform/ShellFolders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
    constexpr double benchRate = 48000.0;

    /** Ten seconds of stereo programme: kick, bass line, chords, hats and a
        noise floor, peaking near 0 dBFS with quieter passages. */
    const juce::AudioBuffer<float>& programme()
    {
        static const juce::AudioBuffer<float> audio = []
        {
            const int length = (int) benchRate * 10;
            juce::AudioBuffer<float> b (2, length);
            juce::Random random (1234);
            const auto twoPi = juce::MathConstants<double>::twoPi;
            const double chord[] = { 220.0, 277.18, 329.63, 440.0 };
            const double bassNotes[] = { 55.0, 55.0, 73.42, 65.41 };

            for (int i = 0; i < length; ++i)
            {
                const double t = i / benchRate;
                const double beat = std::fmod (t, 0.5);
                const double bar = std::floor (t / 2.0);
                const double section = 0.5 + 0.5 * std::sin (twoPi * t / 10.0); // louder and quieter passages

                const double kick = std::sin (twoPi * (50.0 * beat + 40.0 * (1.0 - std::exp (-beat * 30.0)) / 30.0)) * std::exp (-beat * 12.0);
                const double bassLine = 0.35 * std::tanh (2.0 * std::sin (twoPi * bassNotes[(int) bar % 4] * t));
                double pad = 0.0;
                for (auto f : chord)
                    pad += 0.06 * std::sin (twoPi * f * t * (1.0 + 0.001 * std::sin (twoPi * 0.3 * t)));
                const double hatPhase = std::fmod (t, 0.125);
                const double hat = (random.nextDouble() * 2.0 - 1.0) * 0.15 * std::exp (-hatPhase * 80.0);
                const double floorNoise = (random.nextDouble() * 2.0 - 1.0) * 0.003;

                const double mono = (0.55 * kick + bassLine) * (0.6 + 0.4 * section);
                b.setSample (0, i, (float) (mono + pad * 1.1 + hat * 0.8 + floorNoise));
                b.setSample (1, i, (float) (mono + pad * 0.9 + hat * 1.2 - floorNoise));
            }
            return b;
        }();
        return audio;
    }

    template <typename Process>
    void runOverProgramme (benchmark::State& state, int blockLength, Process&& process)
    {
        const auto& source = programme();
        juce::AudioBuffer<float> block (2, blockLength);
        int position = 0;
        const auto started = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            if (position + blockLength > source.getNumSamples())
                position = 0;
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, position, blockLength);
            position += blockLength;

            process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
        // Block duration / wall time per block: how many times faster than real time.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (state.iterations() > 0 && elapsed.count() > 0.0)
            state.counters["x_realtime"] = (double) state.iterations() * blockLength / benchRate / elapsed.count();
    }

    std::unique_ptr<MasteringDSP> makeProcessor (int blockLength, bool everyStageOn)
    {
        // No data folder: the benchmark neither reads nor writes the user's settings.
        platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());

        auto dsp = std::make_unique<MasteringDSP>();
        if (everyStageOn)
        {
            dsp->clipEnabled = true; // the only stage off at construction
            dsp->saveSettings();
        }
        dsp->prepareToPlay (benchRate, blockLength);
        return dsp;
    }

    void BM_MasteringChain (benchmark::State& state)
    {
        const auto blockLength = (int) state.range (0);
        auto dsp = makeProcessor (blockLength, state.range (1) != 0);
        runOverProgramme (state, blockLength, [&] (auto& block) { dsp->processBlock (block); });
    }

    void BM_Oversampler16x (benchmark::State& state)
    {
        const auto blockLength = (int) state.range (0);
        juce::dsp::Oversampling<float> oversampler (2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.initProcessing ((size_t) blockLength);

        runOverProgramme (state, blockLength, [&] (auto& buffer)
        {
            juce::ScopedNoDenormals noDenormals;
            juce::dsp::AudioBlock<float> block (buffer);
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        });
    }
} // namespace

// Arguments: block length, every stage on (1) or the construction settings (0).
BENCHMARK (BM_MasteringChain)->ArgNames ({ "block", "allStages" })->Args ({ 512, 0 })->Args ({ 512, 1 })->Args ({ 64, 1 })->Args ({ 2048, 1 });
BENCHMARK (BM_Oversampler16x)->ArgName ("block")->Arg (512);
