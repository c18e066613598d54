// The mastering chain and its stages at 48 kHz on 512-sample stereo blocks.
// Every benchmark reports xRealtime: seconds of audio processed per second of CPU time.
#include "dsp/MasteringDSP.h"
#include "dsp/StageLimiter.h"
#include "platform/ShellFolders.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** Ten seconds of stereo programme: tones, noise and bursts between -12 and 0 dBFS. */
    class Programme
    {
    public:
        Programme()
        {
            std::mt19937 rng (42);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            const int n = (int) sampleRate * 10;
            for (int ch = 0; ch < 2; ++ch)
            {
                data[ch].resize ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    const double t = i / sampleRate;
                    const float level = std::pow (10.0f, (-12.0f + 12.0f * (float) ((i / 24000) % 5) / 4.0f) / 20.0f);
                    const float tones = 0.5f * (float) std::sin (2.0 * 3.14159265 * (55.0 + 10 * ch) * t) + 0.2f * (float) std::sin (2.0 * 3.14159265 * 3150.0 * t);
                    const float burst = (i / 4800) % 7 == 0 ? 0.3f * noise (rng) : 0.05f * noise (rng);
                    data[ch][(size_t) i] = level * (tones + burst);
                }
            }
        }

        /** Copies the next block into buffer, wrapping around. */
        void fill (juce::AudioBuffer<float>& buffer)
        {
            const int n = buffer.getNumSamples();
            if (position + n > (int) data[0].size())
                position = 0;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, data[ch].data() + position, n);
            position += n;
        }

    private:
        std::vector<float> data[2];
        int position = 0;
    };

    void setRealtimeCounter (benchmark::State& state)
    {
        state.counters["xRealtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    }

    /** Runs blocks of the programme through the processor's processBlock. */
    void runBlocks (benchmark::State& state, MasteringDSP& d)
    {
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            programme.fill (buffer);
            d.processBlock (buffer);
            benchmark::ClobberMemory();
        }
        setRealtimeCounter (state);
    }

    //==========================================================================
    // The processor with a chosen set of stages on.
    enum Stage
    {
        parametricEQ,
        preEQ,
        warmth,
        bass,
        louder,
        punch,
        exciter,
        clip,
        limiter,
        numStages
    };

    const char* stageNames[] = { "10-band EQ", "pre-EQ", "WARMTH", "BASS", "LOUDER", "PUNCH", "EXCITER", "CLIP", "LIMITER" };

    void setStage (MasteringDSP& d, int stage, bool on)
    {
        bool* flags[] = { &d.paramEQEnabled, &d.eqEnabled, &d.saturationEnabled, &d.bassEnabled, &d.compressorEnabled,
                          &d.densityEnabled, &d.exciterEnabled, &d.clipEnabled, &d.limiterEnabled };
        *flags[stage] = on;
    }

    /** Every stage on and doing work: all ten bands and both shelves off zero,
        CLIP on (the one stage off at construction), the rest as constructed. */
    std::unique_ptr<MasteringDSP> makeProcessor (int onlyStage = -1)
    {
        platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File()); // no settings file
        auto d = std::make_unique<MasteringDSP>();
        for (int b = 0; b < 10; ++b)
            d->paramEQGain[b] = b % 2 == 0 ? 2.5f : -1.5f;
        d->eqLowShelfGain = 2.0f;
        d->eqHighShelfGain = -1.0f;
        for (int s = 0; s < numStages; ++s)
            setStage (*d, s, onlyStage < 0 || s == onlyStage);
        d->prepareToPlay (sampleRate, blockSize);
        return d;
    }

    void BM_ChainEveryStageOn (benchmark::State& state)
    {
        runBlocks (state, *makeProcessor());
    }

    void BM_ChainOneStage (benchmark::State& state)
    {
        const auto stage = (int) state.range (0);
        state.SetLabel (stage < numStages ? stageNames[stage] : "none");
        runBlocks (state, *makeProcessor (stage));
    }

    /** The stages one after the other through their own helpers, which unlike
        processBlock leave the floating-point mode alone: with flush-to-zero
        off, a decaying tail in a filter state shows as a stall.
        Arguments: silence after a second of signal (1) or the signal itself (0);
        flush-to-zero and denormals-are-zero on (1) or off (0). */
    void BM_StagesSilenceAfterSignal (benchmark::State& state)
    {
        auto d = makeProcessor();
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize);
        const bool silence = state.range (0) != 0;
        const bool flushToZero = state.range (1) != 0;

        auto runStages = [&] {
            auto* l = buffer.getWritePointer (0);
            auto* r = buffer.getWritePointer (1);
            for (int i = 0; i < blockSize; ++i)
                d->processParametricEQ (l[i], r[i]);
            for (int i = 0; i < blockSize; ++i)
                d->processEQ (l[i], r[i]);
            d->processSaturation (buffer);
            for (int i = 0; i < blockSize; ++i)
                d->processBass (l[i], r[i]);
            for (int i = 0; i < blockSize; ++i)
                d->processCompressor (l[i], r[i]);
            for (int i = 0; i < blockSize; ++i)
                d->processDensity (l[i], r[i]);
            for (int i = 0; i < blockSize; ++i)
                d->processExciter (l[i], r[i]);
            for (int i = 0; i < blockSize; ++i)
                d->processClip (l[i], r[i]);
            d->processLimiter (buffer);
        };

        const auto previousMode = _mm_getcsr();
        constexpr unsigned flushBits = 0x8000u | 0x0040u; // flush-to-zero, denormals-are-zero
        _mm_setcsr (flushToZero ? (previousMode | flushBits) : (previousMode & ~flushBits));

        for (int b = 0; b < (int) sampleRate / blockSize; ++b)
        {
            programme.fill (buffer);
            runStages();
        }

        for (auto _ : state)
        {
            if (silence)
                buffer.clear();
            else
                programme.fill (buffer);
            runStages();
            benchmark::ClobberMemory();
        }

        _mm_setcsr (previousMode);
        setRealtimeCounter (state);
    }

    // The limiter's gain law alone, on one block's worth of oversampled frames.
    void BM_LimiterGainLaw (benchmark::State& state)
    {
        juce::ScopedNoDenormals noDenormals;
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize * 16);
        float envelope = 1.0f;

        for (auto _ : state)
        {
            programme.fill (buffer);
            buffer.applyGain (1.5f);
            benchmark::DoNotOptimize (stages::applyLimiterGain (buffer.getWritePointer (0), buffer.getWritePointer (1), (size_t) blockSize * 16, 1.0f, 0.98855f, envelope));
        }
        setRealtimeCounter (state);
    }
} // namespace

BENCHMARK (BM_ChainEveryStageOn);
BENCHMARK (BM_ChainOneStage)->DenseRange (0, numStages);
BENCHMARK (BM_StagesSilenceAfterSignal)->ArgNames ({ "silence", "ftz" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 1, 1 });
BENCHMARK (BM_LimiterGainLaw);
