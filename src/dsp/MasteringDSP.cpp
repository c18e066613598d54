/*
 * Runs a stereo buffer through a fixed chain of mastering stages, chunk by chunk, and publishes
 * meters and a waveform for other threads to read. The control side changes settings through the
 * setters, which clamp the value, recompute the coefficients it affects and save the settings;
 * publishParameters hands the parameter set over. The audio thread picks it up in
 * takeParameterSnapshot at the start of each block. prepareToPlay must run before processBlock
 * does anything, because it builds the oversampler that processBlock checks for. If any output
 * sample comes out non-finite, every filter state is cleared so that the next chunk starts clean.
 */
#include "dsp/MasteringDSP.h"

#include "dsp/PeakReport.h"
#include "dsp/StageCoefficients.h"
#include "dsp/StageLimiter.h"

#include <cmath>
#include <cstring>

namespace
{
    // Index-aligned settings for the three display low-passes: filter 0 (150 Hz) feeds inLow,
    // filter 1 (80 Hz) feeds inSub and filter 2 (100 Hz) feeds inBass; each peak is multiplied by
    // its scale before smoothing.
    constexpr float analysisFrequencies[3] = { 150.0f, 80.0f, 100.0f };
    constexpr float analysisDamping[3] = { 1.0f, 1.4f, 1.4f };
    constexpr float analysisScales[3] = { 15.0f, 20.0f, 18.0f };

    float clampUnit (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

    /** Rise and fall of a published level: "instant" is a rise factor of 1. */
    float smooth (float state, float target, float rise, float fall) noexcept
    {
        // Example: state 0.2, target 1.0 and rise 0.5 give 0.6; a target below the state moves by
        // the fall factor instead.
        return state + (target - state) * (target > state ? rise : fall);
    }

    template <typename Array>
    void zero (Array& a) noexcept
    {
        // Clears the whole object byte by byte, nested arrays included, so it fits only plain
        // float arrays and structs of them.
        std::memset (&a, 0, sizeof (a));
    }
} // namespace

MasteringDSP::MasteringDSP()
{
    // The ring's atomics are zeroed before any reader can see them.
    for (auto& slot : waveformRing)
        slot.store (0.0f, std::memory_order_relaxed);

    // Settings are loaded first, so the first parameter set that is handed over already holds the
    // saved values.
    loadSettings();
    publishParameters();
}

MasteringDSP::~MasteringDSP() = default;

//==============================================================================
void MasteringDSP::prepareToPlay (double newSampleRate, int newBlockSize)
{
    jassert (newSampleRate > 0.0 && newBlockSize > 0);

    // The jmax keeps blockSize at least 1 in builds where the assertion is compiled out.
    blockSize = juce::jmax (1, newBlockSize);
    sampleRate = newSampleRate;

    // Example: at 48000 Hz this is 1 - 20/48000 ≈ 0.99958; the coefficient depends on the rate, so
    // it is recomputed on every prepare.
    dcBlockCoeff = 1.0f - 20.0f / (float) sampleRate;

    // Every coefficient depends on sampleRate, so all of them are rebuilt here before any block
    // runs.
    updateEQCoefficients();
    for (int band = 0; band < 10; ++band)
        updateParamEQBand (band);
    updateBassFilter();

    updateCompressorTimeCoefficients();
    updateCompressorSidechainFilter();
    updateDensityTimeCoefficients();

    updateLimiterCoefficients();
    updateExciterCoefficients();

    // Rebuilt for the new block size; the reported latency comes from this oversampler.
    oversampler = OversampledLimiter::makeJuceOversampler (blockSize);
    latencySamples = (int) oversampler->getLatencyInSamples();
    // The fused pass, once it has shown it gives JUCE's oversampler's output;
    // otherwise the limiter keeps to JUCE's.
    fusedLimiter.prepare (oversampler.get(), blockSize);

    for (int i = 0; i < 3; ++i)
        analysisFilters[i].coeffs = stages::makeLowPass (analysisFrequencies[i], sampleRate, analysisDamping[i]);

    // The partial reset: the 10-band EQ, the EXCITER, the 80/100 Hz display
    // filters, the dry ring and the other meters carry on from before.
    zero (highPassState);
    zero (lowShelfState);
    zero (highShelfState);
    satState = {};
    zero (bassLowpassState);
    compGain = 0.0f;
    zero (sidechainHighpassState);
    zero (densEnvelope);
    zero (analysisFilters[0].y);
    inLowSmoothed = 0.0f;
    inLowLevel = 0.0f;
    // 1 means no gain reduction; processLimiter only ever lowers this value.
    limiterGain = 1.0f;

    // No block runs now, so this thread may take the snapshot in the audio thread's place.
    publishParameters();
    // The publish just above guarantees that this acquire finds a new set.
    takeParameterSnapshot();
}

void MasteringDSP::takeParameterSnapshot() noexcept
{
    // With nothing new handed over, the previous parameters and kernels stay in use.
    if (! handover.acquire())
        return;

    const auto& p = handover.current();
    // A request is a change of this count, so each change resets the envelope exactly once,
    // however many snapshots follow.
    if (p.limiterEnvelopeResets != appliedLimiterEnvelopeResets)
    {
        appliedLimiterEnvelopeResets = p.limiterEnvelopeResets;
        limiterEnvelope = 1.0f;
    }

    // The kernels are rebuilt only when a new parameter set arrives, never on every block.
    updateStageKernels();
}

void MasteringDSP::publishParameters() noexcept
{
    // Passes the MasteringParameters part of this object, the values the setters changed.
    handover.publish (static_cast<const MasteringParameters&> (*this));
}

//==============================================================================
void MasteringDSP::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (oversampler == nullptr) // not prepared yet
        return;

    // The snapshot is taken even when processing is off, so envelope resets and kernels stay
    // current.
    takeParameterSnapshot();

    // A disabled processor, or a buffer with fewer than two channels, leaves the samples
    // untouched.
    if (! audioParameters().enabled || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int total = buffer.getNumSamples();

    // The oversampler is made for blockSize samples and the dry copy holds
    // maxBlockSize: nothing longer may reach them in one piece.
    const int chunkSize = juce::jmin (blockSize, maxBlockSize);
    int start = 0;
    // A do-while, so an empty buffer still makes one call with n = 0. Example: 1000 samples with a
    // chunk size of 512 run as 512 and then 488.
    do
    {
        const int n = juce::jmin (chunkSize, total - start);
        processChunk (left + start, right + start, n);
        start += n;
    } while (start < total);
}

template <void (MasteringDSP::*stage) (float&, float&) noexcept>
void MasteringDSP::forEachFrame (float* left, float* right, int n) noexcept
{
    // The stage is a template argument, so each instantiation calls its stage directly for every
    // frame.
    for (int i = 0; i < n; ++i)
        (this->*stage) (left[i], right[i]);
}

void MasteringDSP::processChunk (float* left, float* right, int n) noexcept
{
    const auto& p = audioParameters();
    auto& report = PeakReport::shared();

    float* channels[2] = { left, right };
    juce::AudioBuffer<float> chunk (channels, 2, n); // refers to the samples, allocates nothing

    // A non-finite sample (from a plug-in, say) would stay in every filter
    // state it reached; it is silence to the processor.
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (left[i]))
            left[i] = 0.0f;
        if (! std::isfinite (right[i]))
            right[i] = 0.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        // Writes the current frame, then reads the frame dryDelaySamples earlier; adding
        // dryRingFrames keeps the index non-negative. Example: index 2, delay 5 and 1024 frames
        // read slot 1021, while a delay of 0 reads back the frame just written.
        dryRing[dryRingIndex][0] = left[i];
        dryRing[dryRingIndex][1] = right[i];
        const auto& dry = dryRing[(dryRingIndex - dryDelaySamples + dryRingFrames) % dryRingFrames];
        dryLeft[i] = dry[0];
        dryRight[i] = dry[1];
        dryRingIndex = (dryRingIndex + 1) % dryRingFrames;
    }

    // Measured on the sanitised input, before any stage changes it.
    updateInputLevels (left, right, n);

    if (p.paramEQEnabled)
        processParametricEQBlock (left, right, n);
    // Each stage's peak is reported whether or not the stage ran, so every PeakReport slot gets a
    // value on every chunk.
    report.raise (PeakReport::paramEQ, getBlockPeak (left, right, n));

    if (p.eqEnabled)
        processEQBlock (left, right, n);
    report.raise (PeakReport::preEQ, getBlockPeak (left, right, n));

    // A drive of 0 skips the stage even when it is enabled; the same holds for the other stages
    // gated on their amount.
    if (p.saturationEnabled && p.satDrive > 0.0f)
        processSaturation (chunk);
    report.raise (PeakReport::warmth, getBlockPeak (left, right, n));

    if (p.bassEnabled && p.bassAmount > 0.0f)
        processBassBlock (left, right, n);
    report.raise (PeakReport::bass, getBlockPeak (left, right, n));

    if (p.compressorEnabled)
        processCompressorBlock (left, right, n);
    report.raise (PeakReport::louder, getBlockPeak (left, right, n));

    if (p.densityEnabled && p.densAmount > 0.0f)
        forEachFrame<&MasteringDSP::processDensity> (left, right, n);
    report.raise (PeakReport::punch, getBlockPeak (left, right, n));

    if (p.exciterEnabled && p.exciterAmount > 0.0f)
        processExciterBlock (left, right, n);
    report.raise (PeakReport::exciter, getBlockPeak (left, right, n));

    if (p.clipEnabled && p.clipAmount > 0.0f)
        forEachFrame<&MasteringDSP::processClip> (left, right, n);

    // A blend of 0.999 or more counts as fully wet and skips the mix. Example: a blend of 0.7
    // gives 0.3 of the delayed input plus 0.7 of the processed signal.
    if (p.blend < 0.999f)
    {
        const auto wet = p.blend;
        const auto dry = 1.0f - wet;
        for (int i = 0; i < n; ++i)
        {
            left[i] = dry * dryLeft[i] + wet * left[i];
            right[i] = dry * dryRight[i] + wet * right[i];
        }
    }

    // The limiter runs after the blend, so it acts on the mixed signal.
    if (p.limiterEnabled)
        processLimiter (chunk);
    report.raise (PeakReport::limiter, getBlockPeak (left, right, n));

    report.endBlock();

    // Output safety clamp. Written so that NaN cannot slip through the
    // comparisons; a non-finite sample here means some state went bad.
    bool nonFinite = false;
    for (auto* channel : channels)
    {
        for (int i = 0; i < n; ++i)
        {
            auto x = channel[i];
            if (! std::isfinite (x))
            {
                nonFinite = true;
                x = 0.0f;
            }
            channel[i] = juce::jlimit (-outputClampLevel, outputClampLevel, x);
        }
    }
    if (nonFinite)
        recoverFromNonFiniteOutput();

    updateOutputLevels (left, right, n);
    writeWaveform (left, right, n);
}

void MasteringDSP::processLimiter (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (oversampler == nullptr || n == 0 || buffer.getNumChannels() < 2)
        return;

    // processBlock's chunking keeps n within blockSize, the size the oversampler was made for.
    jassert (n <= blockSize);

    juce::dsp::AudioBlock<float> block (buffer);
    // Restricts the block to two channels and to this chunk's n samples.
    auto stereo = block.getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) n);

    const auto& p = audioParameters();
    // Both paths advance limiterEnvelope and return the smallest gain they applied in the chunk.
    const auto smallestGain = fusedLimiter.isPrepared()
                                  ? fusedLimiter.process (stereo.getChannelPointer (0), stereo.getChannelPointer (1), n,
                                                          p.limInputGain, p.limCeilingGain, limiterEnvelope)
                                  : stages::processLimiterBlock (*oversampler, stereo, p.limInputGain, p.limCeilingGain, limiterEnvelope);

    // Holds the lowest gain since prepareToPlay set it to 1; a chunk with less reduction leaves it
    // alone.
    if (smallestGain < limiterGain.load())
        limiterGain.store (smallestGain);
}

// Clears more than resetStates does: the parametric EQ, the exciter, all three display filters,
// the limiter envelope and both oversampling paths.
void MasteringDSP::recoverFromNonFiniteOutput() noexcept
{
    resetStates();
    zero (paramEQState);
    zero (exciterHighpassState);
    zero (exciterLowpassPreState);
    zero (exciterLowpassPostState);
    zero (exciterEnvelope);
    for (auto& f : analysisFilters)
        zero (f.y);
    limiterEnvelope = 1.0f;
    oversampler->reset();
    fusedLimiter.reset();
}

// The filter and envelope states that prepareToPlay also clears, without the display filter and
// the meters.
void MasteringDSP::resetStates() noexcept
{
    zero (highPassState);
    zero (lowShelfState);
    zero (highShelfState);
    satState = {};
    zero (bassLowpassState);
    compGain = 0.0f;
    zero (sidechainHighpassState);
    zero (densEnvelope);
}

//==============================================================================
void MasteringDSP::updateInputLevels (const float* left, const float* right, int n) noexcept
{
    // All six recurrences (three filters, two channels) in one loop: each is a
    // serial chain, and side by side they keep the processor busy.
    float y1[3][2], y2[3][2], channelPeaks[3][2] = {};
    float b0[3], c1[3], c2[3];
    for (int f = 0; f < 3; ++f)
    {
        const auto& c = analysisFilters[f].coeffs;
        b0[f] = c.b0;
        c1[f] = c.b1 - c.a1;
        c2[f] = c.b2 - c.a2;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each filter keeps its last two outputs per channel; they are copied into locals for
            // the loop and written back after it.
            y1[f][ch] = analysisFilters[f].y[ch][0];
            y2[f][ch] = analysisFilters[f].y[ch][1];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float x[2] = { left[i], right[i] };
        for (int f = 0; f < 3; ++f)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto y = b0[f] * x[ch] + c1[f] * y1[f][ch] + c2[f] * y2[f][ch];
                y2[f][ch] = y1[f][ch];
                y1[f][ch] = y;
                channelPeaks[f][ch] = juce::jmax (channelPeaks[f][ch], std::abs (y));
            }
    }

    float peaks[3];
    for (int f = 0; f < 3; ++f)
    {
        auto& filter = analysisFilters[f];
        for (int ch = 0; ch < 2; ++ch)
        {
            filter.y[ch][0] = y1[f][ch];
            filter.y[ch][1] = y2[f][ch];
        }
        peaks[f] = juce::jmax (channelPeaks[f][0], channelPeaks[f][1]);

        // A non-finite peak restarts that one display filter from silence.
        if (! std::isfinite (peaks[f])) // only a display: start it again
        {
            zero (filter.y);
            peaks[f] = 0.0f;
        }
    }

    // Example: a peak of 0.05 at 150 Hz gives a target of 0.75, and the state rises 85% of the way
    // there within one chunk.
    inLowSmoothed = smooth (inLowSmoothed, analysisScales[0] * peaks[0], 0.85f, 0.03f);
    inSubSmoothed = smooth (inSubSmoothed, analysisScales[1] * peaks[1], 1.0f, 0.15f);
    inBassSmoothed = smooth (inBassSmoothed, analysisScales[2] * peaks[2], 1.0f, 0.12f);

    // Only the published levels are clamped to 0..1; the smoothed states may exceed 1.
    inLowLevel = clampUnit (inLowSmoothed);
    inSubLevel = clampUnit (inSubSmoothed);
    inBassLevel = clampUnit (inBassSmoothed);
}

void MasteringDSP::updateOutputLevels (const float* left, const float* right, int n) noexcept
{
    const auto q = getBlockPeak (left, right, n);

    outputSmoothed = smooth (outputSmoothed, q, 0.5f, 0.05f);
    outputLevel = outputSmoothed;

    // Only rises count. Example: a peak going from 0.2 to 0.3 gives a target of 0.8, while a
    // falling peak gives 0.
    outTransientSmoothed = smooth (outTransientSmoothed, juce::jmax (0.0f, (q - previousOutputPeak) * 8.0f), 1.0f, 0.25f);
    previousOutputPeak = q;
    outTransientLevel = clampUnit (outTransientSmoothed);
}

void MasteringDSP::writeWaveform (const float* left, const float* right, int n) noexcept
{
    // Example: 512 samples give a step of 32 and 16 slots written; a chunk shorter than 16 samples
    // writes one slot per sample.
    const int step = juce::jmax (1, n / 16);
    auto index = waveformIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < n; i += step)
    {
        waveformRing[(size_t) index].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        index = (index + 1) % waveformSlots;
        // The index is stored after every slot, so a reader sees progress slot by slot.
        waveformIndex.store (index);
    }
}

int MasteringDSP::getWaveformData (float* destination) const noexcept
{
    // destination must hold waveformReadSlots values, the count returned.
    const auto start = (waveformIndex.load() + waveformReadSlots) % waveformSlots;
    for (int i = 0; i < waveformReadSlots; ++i)
        destination[i] = waveformRing[(size_t) ((start + i) % waveformSlots)].load (std::memory_order_relaxed);
    return waveformReadSlots;
}

float MasteringDSP::getBlockPeak (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    // An empty chunk gives 0.
    for (int i = 0; i < n; ++i)
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
    return peak;
}

float MasteringDSP::gainToDb (float x) noexcept
{
    // The floor of 1e-5 maps silence, and any value at or below the floor, to -100 dB.
    return 20.0f * std::log10 (juce::jmax (x, 1.0e-5f));
}

//==============================================================================
float MasteringDSP::timeCoefficient (float ms) const noexcept
{
    // Anything not above 0 ms, NaN included, gives 0. Example: 10 ms at 48000 Hz gives exp(-1/480)
    // ≈ 0.99792.
    if (! (ms > 0.0f))
        return 0.0f;
    return std::exp (-1.0f / ((float) sampleRate * ms * 0.001f));
}

float MasteringDSP::limitFilterFrequency (float hz) const noexcept
{
    constexpr float lowest = 1.0f;
    // Example: at 44100 Hz the highest allowed frequency is about 21609 Hz.
    const auto highest = (float) (0.49 * sampleRate);
    if (! (hz >= lowest)) // NaN too
        return lowest;
    return juce::jmin (hz, highest);
}

void MasteringDSP::updateCompressorTimeCoefficients()
{
    compAttackCoeff = timeCoefficient (compAttackMs);
    compReleaseCoeff = timeCoefficient (compReleaseMs);
}

void MasteringDSP::updateDensityTimeCoefficients()
{
    densAttackCoeff = timeCoefficient (densAttackMs);
    densReleaseCoeff = timeCoefficient (densReleaseMs);
}

//==============================================================================
void MasteringDSP::applySetting (float& member, float value, float lowest, float highest, void (MasteringDSP::*recompute)())
{
    // Clamps the value, recomputes what depends on it, then saves, in that order.
    member = juce::jlimit (lowest, highest, value);
    (this->*recompute)();
    saveSettings();
}

void MasteringDSP::setEqHighPassFreq (float hz) { applySetting (eqHighPassFreq, hz, 20.0f, 300.0f, &MasteringDSP::updateEQCoefficients); }
void MasteringDSP::setEqLowShelfFreq (float hz) { applySetting (eqLowShelfFreq, hz, 60.0f, 300.0f, &MasteringDSP::updateEQCoefficients); }
void MasteringDSP::setEqLowShelfGain (float db) { applySetting (eqLowShelfGain, db, -12.0f, 6.0f, &MasteringDSP::updateEQCoefficients); }
void MasteringDSP::setEqHighShelfFreq (float hz) { applySetting (eqHighShelfFreq, hz, 2000.0f, 16000.0f, &MasteringDSP::updateEQCoefficients); }
void MasteringDSP::setEqHighShelfGain (float db) { applySetting (eqHighShelfGain, db, -12.0f, 6.0f, &MasteringDSP::updateEQCoefficients); }
void MasteringDSP::setBassFreq (float hz) { applySetting (bassFreq, hz, 40.0f, 120.0f, &MasteringDSP::updateBassFilter); }
void MasteringDSP::setCompAttackMs (float ms) { applySetting (compAttackMs, ms, 0.1f, 100.0f, &MasteringDSP::updateCompressorTimeCoefficients); }
void MasteringDSP::setCompReleaseMs (float ms) { applySetting (compReleaseMs, ms, 10.0f, 1000.0f, &MasteringDSP::updateCompressorTimeCoefficients); }
void MasteringDSP::setDensAttackMs (float ms) { applySetting (densAttackMs, ms, 0.1f, 50.0f, &MasteringDSP::updateDensityTimeCoefficients); }
void MasteringDSP::setDensReleaseMs (float ms) { applySetting (densReleaseMs, ms, 10.0f, 500.0f, &MasteringDSP::updateDensityTimeCoefficients); }
void MasteringDSP::setLimAttackMs (float ms) { applySetting (limAttackMs, ms, 0.5f, 5.0f, &MasteringDSP::updateLimiterCoefficients); }
void MasteringDSP::setLimReleaseMs (float ms) { applySetting (limReleaseMs, ms, 50.0f, 500.0f, &MasteringDSP::updateLimiterCoefficients); }
void MasteringDSP::setLimLookaheadMs (float ms) { applySetting (limLookaheadMs, ms, 1.0f, 5.0f, &MasteringDSP::updateLimiterCoefficients); }

void MasteringDSP::setLimCeilingDb (float db)
{
    // The ceiling is stored as a gain. Example: -1 dB gives about 0.891, and requests outside
    // -6..0 dB are clamped first.
    limCeilingGain = std::pow (10.0f, juce::jlimit (-6.0f, 0.0f, db) / 20.0f);
    saveSettings();
}

float MasteringDSP::getLimCeilingDb() const
{
    // A gain that is zero, negative or NaN reads as -100 dB.
    if (! (limCeilingGain > 0.0f))
        return -100.0f;
    return juce::jmax (-100.0f, 20.0f * std::log10 (limCeilingGain));
}

//==============================================================================
// The macros derive from the knob value as given (only LOUDER uses the clamped
// position) and leave every coefficient alone: their stages read the values directly.
void MasteringDSP::setWarmth (float x)
{
    warmthSlider = juce::jlimit (0.0f, 100.0f, x);
    // Uses the raw x rather than the clamped slider. Example: warmth 50 gives a drive of 0.2 and
    // warmth 100 a drive of 0.4.
    satDrive = juce::jlimit (0.0f, 2.0f, x / 250.0f);
    saveSettings();
}

void MasteringDSP::setLouder (float x)
{
    louderSlider = juce::jlimit (0.0f, 100.0f, x);
    const auto a = louderSlider / 100.0f;
    // Example at a slider of 50: a threshold of -18 dB, a ratio of 7, 9 dB of makeup gain and a
    // mix of 0.75.
    compThreshold = -6.0f - 24.0f * a;
    compRatio = 1.5f + 10.5f * a;
    compMakeup = 18.0f * a;
    compMix = 0.5f + 0.5f * a;
    saveSettings();
}

void MasteringDSP::setPunch (float x)
{
    punchSlider = juce::jlimit (0.0f, 100.0f, x);
    // Example: punch 100 gives a density amount of 0.8.
    densAmount = juce::jlimit (0.0f, 2.0f, x / 125.0f);
    saveSettings();
}

void MasteringDSP::setMax (float x)
{
    maxSlider = juce::jlimit (0.0f, 100.0f, x);
    // Whatever x is, the ceiling becomes -0.1 dB, a gain of about 0.98855.
    limCeilingGain = std::pow (10.0f, -0.1f / 20.0f);
    saveSettings();
}

void MasteringDSP::setClip (float x)
{
    clipSlider = juce::jlimit (0.0f, 100.0f, x);
    // Example: clip 100 gives an amount of 1 and a drive of 12.
    clipAmount = juce::jlimit (0.0f, 1.0f, x / 100.0f);
    clipDrive = juce::jlimit (0.0f, 18.0f, 12.0f * x / 100.0f);
    saveSettings();
}

void MasteringDSP::setExciter (float x)
{
    exciterSlider = juce::jlimit (0.0f, 100.0f, x);
    exciterAmount = juce::jlimit (0.0f, 1.0f, x / 100.0f);
    // Follows the raw x, so any positive knob value switches the exciter on.
    exciterEnabled = x > 0.0f;
    saveSettings();
}
