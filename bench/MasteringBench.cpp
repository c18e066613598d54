/*
 * Benchmarks the mastering processor, JUCE's 16x oversampler and the limiter's three paths at 48
 * kHz on one shared ten-second synthetic programme. Each benchmark copies the programme block by
 * block into a working buffer and processes that copy in place, so the source stays untouched.
 * When the next block would run past the end, the copying restarts at the beginning.
 * runOverProgramme reports x_realtime from wall-clock time, with the copies included, while the
 * side-by-side benchmark reads this thread's CPU clock around each half instead. makeProcessor
 * points the data folder at an empty path before the processor is built.
 */
#include "dsp/MasteringDSP.h"
#include "dsp/StageLimiter.h"
#include "platform/ShellFolders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
    constexpr double benchRate = 48000.0;

    /** Ten seconds of stereo programme: kick, bass line, chords, hats and a
        noise floor, peaking near 0 dBFS with quieter passages. */
    const juce::AudioBuffer<float>& programme()
    {
        // Built once, on the first call, and shared by every benchmark; the fixed seed makes the
        // noise identical from run to run.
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
                // The bass note changes every two-second bar, and the four notes repeat every
                // eight seconds: for example t = 5.3 gives bar 2 and 73.42 Hz.
                const double bar = std::floor (t / 2.0);
                const double section = 0.5 + 0.5 * std::sin (twoPi * t / 10.0); // louder and quieter passages

                // The phase is the integral of a frequency of 50 + 40·exp(-30·beat) Hz, so each
                // half-second kick sweeps from 90 Hz down towards 50 Hz while its level falls by
                // exp(-12·beat).
                const double kick = std::sin (twoPi * (50.0 * beat + 40.0 * (1.0 - std::exp (-beat * 30.0)) / 30.0)) * std::exp (-beat * 12.0);
                // tanh of a doubled sine flattens it towards a square wave; the peak is
                // 0.35·tanh(2), about 0.34.
                const double bassLine = 0.35 * std::tanh (2.0 * std::sin (twoPi * bassNotes[(int) bar % 4] * t));
                double pad = 0.0;
                for (auto f : chord)
                    pad += 0.06 * std::sin (twoPi * f * t * (1.0 + 0.001 * std::sin (twoPi * 0.3 * t)));
                const double hatPhase = std::fmod (t, 0.125);
                // random is drawn twice per sample, in this order, so changing the order or the
                // count changes the whole programme.
                const double hat = (random.nextDouble() * 2.0 - 1.0) * 0.15 * std::exp (-hatPhase * 80.0);
                const double floorNoise = (random.nextDouble() * 2.0 - 1.0) * 0.003;

                // section scales the kick and the bass between 0.6 and 1.0 of full level over the
                // ten-second cycle.
                const double mono = (0.55 * kick + bassLine) * (0.6 + 0.4 * section);
                b.setSample (0, i, (float) (mono + pad * 1.1 + hat * 0.8 + floorNoise));
                // The pad and hat weights differ per channel and the floor noise is inverted on
                // the right, so the two channels are not identical.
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
            // Frames left over at the end are skipped: with 512-frame blocks, 937 blocks fit in
            // 480000 frames and the last 256 frames are never used.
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
        // The guard leaves the counter unset rather than dividing by zero. For example, 10000
        // blocks of 512 frames in 1 s give 10000·512/48000/1 ≈ 106.7.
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
        // Prepared with the same block length the benchmark then feeds, so no block exceeds the
        // size given here.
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
        // Two channels and four cascaded 2x stages (16x), with maximum-quality filters and no
        // integer latency.
        juce::dsp::Oversampling<float> oversampler (2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        // Sized for blockLength frames, which is the most that each call here passes.
        oversampler.initProcessing ((size_t) blockLength);

        runOverProgramme (state, blockLength, [&] (auto& buffer)
        {
            juce::ScopedNoDenormals noDenormals;
            juce::dsp::AudioBlock<float> block (buffer);
            // The block goes up and straight back down in place, with nothing run at the high
            // rate, so only the two filter passes are timed.
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        });
    }

    // The LIMITER alone on the programme driven 1.5 times hotter: JUCE's
    // oversampler with the gain law (0), the fused pass in SIMD lanes (1) and
    // in plain code (2). All three give the same output.
    void BM_LimiterPath (benchmark::State& state)
    {
        constexpr int blockLength = 512;
        const auto path = state.range (0);
        auto oversampler = OversampledLimiter::makeJuceOversampler (blockLength);
        OversampledLimiter fused;
        // When prepare answers false, the benchmark stops with an error instead of timing
        // anything.
        if (! fused.prepare (oversampler.get(), blockLength))
        {
            state.SkipWithError ("the fused limiter refused JUCE's oversampler");
            return;
        }

        // Paths 0 and 2 both get plain lanes; lanes is read only by the fused call.
        const auto lanes = path == 1 ? OversampledLimiter::Lanes::simd : OversampledLimiter::Lanes::plain;
        state.SetLabel (path == 0 ? "JUCE oversampler + gain law" : (path == 1 ? "fused, SIMD lanes" : "fused, plain lanes"));
        // Captured by reference, so the envelope carries over from block to block as it would in
        // playback.
        float envelope = 1.0f;

        runOverProgramme (state, blockLength, [&] (auto& buffer)
        {
            juce::ScopedNoDenormals noDenormals;
            // Scales the copied block, not the programme, so peaks near 0 dBFS reach about 1.5 and
            // the limiter has work to do.
            buffer.applyGain (1.5f);
            if (path == 0)
                stages::processLimiterBlock (*oversampler, juce::dsp::AudioBlock<float> (buffer), 1.0f, 0.98855f, envelope);
            else
                fused.process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockLength, 1.0f, 0.98855f, envelope, lanes);
        });
    }

    double threadCpuSeconds()
    {
        timespec t {};
        // Reads the CPU time used by this thread alone, so time spent descheduled on a busy
        // machine is not counted.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    // The whole chain as a new user runs it (every stage on, 512-frame blocks)
    // beside JUCE's 16x oversampler alone, a block of each in turn, so that on a
    // busy machine both meet the same load. Counters: each one's x-realtime on
    // this thread's CPU time, and the chain's speed as a multiple of the
    // oversampler's (chain_vs_oversampler).
    void BM_ChainBesideJuceOversampler (benchmark::State& state)
    {
        constexpr int blockLength = 512;
        auto dsp = makeProcessor (blockLength, true);
        auto oversampler = OversampledLimiter::makeJuceOversampler (blockLength);

        const auto& source = programme();
        juce::AudioBuffer<float> chainBlock (2, blockLength), oversamplerBlock (2, blockLength);
        int position = 0;
        double chainSeconds = 0.0, oversamplerSeconds = 0.0;

        for (auto _ : state)
        {
            if (position + blockLength > source.getNumSamples())
                position = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                chainBlock.copyFrom (ch, 0, source, ch, position, blockLength);
                // Both buffers get the same frames, so the two timings see identical input.
                oversamplerBlock.copyFrom (ch, 0, source, ch, position, blockLength);
            }
            position += blockLength;

            const auto t0 = threadCpuSeconds();
            dsp->processBlock (chainBlock);
            // t1 closes the chain's interval and opens the oversampler's.
            const auto t1 = threadCpuSeconds();
            {
                juce::ScopedNoDenormals noDenormals;
                juce::dsp::AudioBlock<float> block (oversamplerBlock);
                oversampler->processSamplesUp (block);
                oversampler->processSamplesDown (block);
            }
            const auto t2 = threadCpuSeconds();

            chainSeconds += t1 - t0;
            oversamplerSeconds += t2 - t1;
            benchmark::DoNotOptimize (chainBlock.getReadPointer (0));
            benchmark::DoNotOptimize (oversamplerBlock.getReadPointer (0));
        }

        // For example, 1000 iterations give 1000·512/48000 ≈ 10.67 s of audio.
        const auto audioSeconds = (double) state.iterations() * blockLength / benchRate;
        if (chainSeconds > 0.0 && oversamplerSeconds > 0.0)
        {
            state.counters["chain_x_realtime"] = audioSeconds / chainSeconds;
            state.counters["oversampler_x_realtime"] = audioSeconds / oversamplerSeconds;
            // A value above 1 means the chain runs faster than the oversampler: 2 s for the
            // oversampler against 1 s for the chain gives 2.0.
            state.counters["chain_vs_oversampler"] = oversamplerSeconds / chainSeconds;
        }
    }
} // namespace

// Arguments: block length, every stage on (1) or the construction settings (0).
BENCHMARK (BM_MasteringChain)->ArgNames ({ "block", "allStages" })->Args ({ 512, 0 })->Args ({ 512, 1 })->Args ({ 64, 1 })->Args ({ 2048, 1 });
BENCHMARK (BM_Oversampler16x)->ArgName ("block")->Arg (512);
BENCHMARK (BM_LimiterPath)->ArgName ("path")->DenseRange (0, 2);
BENCHMARK (BM_ChainBesideJuceOversampler);
