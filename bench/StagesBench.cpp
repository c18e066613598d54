// The mastering stages at 48 kHz on 512-sample stereo blocks. Every benchmark
// reports xRealtime: seconds of audio processed per second of CPU time.
#include "dsp/StageCoefficients.h"
#include "dsp/StageKernels.h"
#include "dsp/StageLimiter.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    float timeCoefficient (float ms) { return std::exp (-1.0f / ((float) sampleRate * ms * 0.001f)); }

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

    template <typename Process>
    void runBlocks (benchmark::State& state, Process&& process)
    {
        juce::ScopedNoDenormals noDenormals;
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            programme.fill (buffer);
            process (buffer.getWritePointer (0), buffer.getWritePointer (1));
            benchmark::ClobberMemory();
        }
        setRealtimeCounter (state);
    }

    //==========================================================================
    void BM_StageParametricEQ (benchmark::State& state)
    {
        stages::BiquadCoefficients bands[10];
        for (int b = 0; b < 10; ++b)
            bands[b] = stages::makePeakingBand (b % 2 == 0 ? 3.0f : -2.0f, 1.41f, stages::eqBandCentres[b], sampleRate);
        float st[10][2][2] = {};

        runBlocks (state, [&] (float* l, float* r) {
            for (int i = 0; i < blockSize; ++i)
                for (int b = 0; b < 10; ++b)
                {
                    l[i] = stages::processBiquad (bands[b], l[i], st[b][0][0], st[b][0][1]);
                    r[i] = stages::processBiquad (bands[b], r[i], st[b][1][0], st[b][1][1]);
                }
        });
    }

    void BM_StageWarmth (benchmark::State& state)
    {
        const auto k = stages::makeSaturationKernel (0.8f, 1.0f, 0.3f, 0.94f, 0.5f, 1.0f - 20.0f / (float) sampleRate);
        float s[2] = {}, t[2] = {}, d[2] = {};

        runBlocks (state, [&] (float* l, float* r) {
            for (int i = 0; i < blockSize; ++i)
            {
                l[i] = stages::processSaturationSample (k, l[i], s[0], t[0], d[0]);
                r[i] = stages::processSaturationSample (k, r[i], s[1], t[1], d[1]);
            }
        });
    }

    void BM_StageBass (benchmark::State& state)
    {
        const auto k = stages::makeBassKernel (stages::makeLowPass (86.0f, sampleRate, stages::butterworthDivisor), 1.0f, 1.0f, 1.0f);
        float st[2][2] = {};
        std::vector<float> scratch (2 * blockSize);

        runBlocks (state, [&] (float* l, float* r) { stages::processBassBlock (k, l, r, blockSize, st, scratch.data()); });
    }

    void BM_StageLouder (benchmark::State& state)
    {
        const auto k = stages::makeCompressorKernel (stages::makeHighPass (100.0f, sampleRate, stages::butterworthDivisor), -25.2f, 9.9f, 3.0f,
                                                     timeCoefficient (10.0f), timeCoefficient (100.0f), 14.4f, 0.9f);
        float a[2] = {}, b[2] = {}, gain = 0.0f, meter = 1.0f;

        runBlocks (state, [&] (float* l, float* r) {
            for (int i = 0; i < blockSize; ++i)
                stages::processCompressorFrame (k, l[i], r[i], a, b, gain, meter);
        });
    }

    void BM_StagePunch (benchmark::State& state)
    {
        const auto k = stages::makeDensityKernel (0.76f, timeCoefficient (5.0f), timeCoefficient (50.0f), 0.9f, 0.5f, 0.3f);
        float e[2] = {};

        runBlocks (state, [&] (float* l, float* r) {
            for (int i = 0; i < blockSize; ++i)
            {
                l[i] = stages::processDensitySample (k, l[i], e[0]);
                r[i] = stages::processDensitySample (k, r[i], e[1]);
            }
        });
    }

    void BM_StageExciter (benchmark::State& state)
    {
        const auto k = stages::makeExciterKernel (stages::makeHighPass (9900.0f, sampleRate, stages::exciterDivisor), stages::makeExciterLowpass (sampleRate),
                                                  timeCoefficient (1.0f), timeCoefficient (20.0f), 0.95f, 0.9f, 0.05f);
        float hp[2][2] = {}, pre[2][2] = {}, post[2][2] = {}, e[2] = {};
        std::vector<float> scratch (4 * blockSize);

        runBlocks (state, [&] (float* l, float* r) { stages::processExciterBlock (k, l, r, blockSize, { hp, pre, post, e }, scratch.data()); });
    }

    void BM_StageClip (benchmark::State& state)
    {
        const auto k = stages::makeClipKernel (0.6f, 0.3f, 7.2f, 0.82f);

        runBlocks (state, [&] (float* l, float* r) {
            for (int i = 0; i < blockSize; ++i)
            {
                l[i] = stages::processClipSample (k, l[i]);
                r[i] = stages::processClipSample (k, r[i]);
            }
        });
    }

    //==========================================================================
    std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler()
    {
        auto os = std::make_unique<juce::dsp::Oversampling<float>> (2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        os->initProcessing ((size_t) blockSize);
        return os;
    }

    void BM_Oversampler (benchmark::State& state)
    {
        auto os = makeOversampler();
        juce::ScopedNoDenormals noDenormals;
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            programme.fill (buffer);
            juce::dsp::AudioBlock<float> block (buffer);
            os->processSamplesUp (block);
            os->processSamplesDown (block);
            benchmark::ClobberMemory();
        }
        setRealtimeCounter (state);
    }

    void BM_StageLimiter (benchmark::State& state)
    {
        auto os = makeOversampler();
        juce::ScopedNoDenormals noDenormals;
        Programme programme;
        juce::AudioBuffer<float> buffer (2, blockSize);
        float envelope = 1.0f;

        for (auto _ : state)
        {
            programme.fill (buffer);
            buffer.applyGain (1.5f);
            juce::dsp::AudioBlock<float> block (buffer);
            benchmark::DoNotOptimize (stages::processLimiterBlock (*os, block, 1.0f, 0.98855f, envelope));
        }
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

BENCHMARK (BM_StageParametricEQ);
BENCHMARK (BM_StageWarmth);
BENCHMARK (BM_StageBass);
BENCHMARK (BM_StageLouder);
BENCHMARK (BM_StagePunch);
BENCHMARK (BM_StageExciter);
BENCHMARK (BM_StageClip);
BENCHMARK (BM_Oversampler);
BENCHMARK (BM_StageLimiter);
BENCHMARK (BM_LimiterGainLaw);
