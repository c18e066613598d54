#pragma once

#include "dsp/MasteringParameters.h"
#include "dsp/OversampledLimiter.h"
#include "dsp/SnapshotHandover.h"
#include "dsp/StageKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/**
    The built-in mastering processor: 10-band EQ, pre-EQ, WARMTH, BASS, LOUDER,
    PUNCH, EXCITER, CLIP, the dry/wet blend and the 16x oversampled LIMITER,
    with its meters and its settings file, mastering_settings.xml.

    Threads
    -------
    The message thread owns every parameter and coefficient: the members this
    class inherits from MasteringParameters. They are written through the
    setters and macros, or directly (editor windows, presets), in which case the
    writer calls the matching update operation and then saveSettings().

    The audio thread never reads those members. It reads a snapshot, a whole
    copy of MasteringParameters that publishParameters() hands over through a
    wait-free triple buffer and processBlock() takes once at the start of each
    block (audioParameters()). Every setter, macro, update operation,
    prepareToPlay() and saveSettings() publishes, so a change reaches the audio
    thread whole, on its next block, however it was made. A writer that changes
    a parameter without saving calls publishParameters() itself.

    Filter states, envelopes and the dry buffers below belong to the audio thread
    (prepareToPlay() resets them while no block runs). Meters go the other way
    as atomics.

    Adding a stage's coefficients to the handover
    ---------------------------------------------
    1. Put the parameter and its coefficient set in MasteringParameters (plain
       data only) so the snapshot carries them.
    2. The update operation computes from the message-thread members (`*this`)
       into the message-thread coefficient members, then calls
       publishParameters().
    3. The per-sample stage function reads parameters and coefficients only
       through `const auto& p = audioParameters();`, and its own states from the
       audio-thread members. A helper needed on both threads (getAutoMakeupGain)
       takes a `const MasteringParameters&`: pass `*this` on the message thread,
       audioParameters() on the audio thread.
    4. A message-thread event that must reset audio-thread state (as
       updateLimiterCoefficients resets the limiter envelope) bumps a counter in
       MasteringParameters; the audio thread compares it with the last value it
       saw when it takes the snapshot (see takeParameterSnapshot()).
    5. Frequencies go through limitFilterFrequency() before a coefficient
       formula sees them, times through timeCoefficient().
*/
class MasteringDSP : public MasteringParameters
{
public:
    static constexpr int maxBlockSize = 2048; // longer blocks are processed in chunks
    static constexpr int dryRingFrames = 512;
    static constexpr int waveformSlots = 256;
    static constexpr int waveformReadSlots = 128;
    static constexpr float outputClampLevel = 0.9886f;

    /** Construction values, then loadSettings(). */
    MasteringDSP();
    ~MasteringDSP();

    //==============================================================================
    /** Recomputes every coefficient, builds the oversampler and resets the
        states. Never while processBlock() may run: stop the callback first. */
    void prepareToPlay (double newSampleRate, int newBlockSize);

    /** [audio thread] Processes channels 0 and 1 in place. Buffers with fewer
        than two channels, and any buffer before the first prepareToPlay(), pass
        unchanged. Longer blocks than the prepared size (or 2048) are processed
        in chunks, each counting as one block for the meters and the report. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

    /** [any thread] Copies the 128 newest waveform values, oldest first, and
        returns 128. */
    int getWaveformData (float* destination) const noexcept;

    /** [any thread] The largest |left[i]| or |right[i]|; 0 when n is 0. */
    static float getBlockPeak (const float* left, const float* right, int n) noexcept;

    /** [any thread] 20·log10 (max (x, 1e-5)). */
    static float gainToDb (float x) noexcept;

    //==============================================================================
    /** Hands the current parameters and coefficients to the audio thread, which
        uses them from its next block. Every setter, macro, update operation and
        saveSettings() calls it; call it after a direct write that is not saved. */
    void publishParameters() noexcept;

    //==============================================================================
    // Settings file (message thread)
    void loadSettings();
    /** Publishes the parameters, then rewrites the whole settings file (once
        loadSettings() has run and a data folder exists). */
    void saveSettings();
    /** data folder/mastering_settings.xml, or an empty File without a data folder. */
    static juce::File getSettingsFile();

    /** Holds back the settings file while a run of changes is made (a preset
        sets dozens of values, each followed by saveSettings(), and every write
        is synced to disk): each change still reaches the audio thread at once,
        and the file is written once, as the outermost batch ends, when anything
        was saved meanwhile. */
    class ScopedSettingsBatch
    {
    public:
        explicit ScopedSettingsBatch (MasteringDSP&);
        ~ScopedSettingsBatch();

    private:
        MasteringDSP& dsp;
        JUCE_DECLARE_NON_COPYABLE (ScopedSettingsBatch)
    };

    //==============================================================================
    // Parameter setters: clamp, store, recompute, publish and save.
    void setEqHighPassFreq (float hz);
    void setEqLowShelfFreq (float hz);
    void setEqLowShelfGain (float db);
    void setEqHighShelfFreq (float hz);
    void setEqHighShelfGain (float db);
    void setBassFreq (float hz);
    void setCompAttackMs (float ms);
    void setCompReleaseMs (float ms);
    void setDensAttackMs (float ms);
    void setDensReleaseMs (float ms);
    void setLimCeilingDb (float db);
    void setLimAttackMs (float ms);
    void setLimReleaseMs (float ms);
    void setLimLookaheadMs (float ms);

    float getLimCeilingDb() const;

    // Macros behind the editor's knobs (0..100): store the knob, derive, publish and save.
    void setWarmth (float x);
    void setLouder (float x);
    void setPunch (float x);
    void setMax (float x);
    void setClip (float x);
    void setExciter (float x);

    //==============================================================================
    // Update operations (message thread): recompute from the members, then publish.
    void updateEQCoefficients();
    void updateParamEQBand (int band);
    void updateBassFilter();
    void updateCompressorSidechainFilter();
    void updateExciterCoefficients();
    void updateLimiterCoefficients();

    /** The LOUDER make-up from the static curve, in dB, for the message-thread parameters. */
    float getAutoMakeupGain() const;
    /** [any thread] The same for any parameter set (the audio thread passes its snapshot). */
    static float getAutoMakeupGain (const MasteringParameters&) noexcept;

    //==============================================================================
    // Stage helpers. The per-frame and per-buffer ones run on the audio thread
    // and read audioParameters().
    void processParametricEQ (float& left, float& right) noexcept;
    void processEQ (float& left, float& right) noexcept;
    void processSaturation (juce::AudioBuffer<float>& buffer) noexcept;
    float saturationShaper (float x, float d) const noexcept;
    void processBass (float& left, float& right) noexcept;
    void processCompressor (float& left, float& right) noexcept;
    static float kneeClipSample (float threshold, float ceiling, float x) noexcept;
    void processDensity (float& left, float& right) noexcept;
    static float densitySoftKnee (float y, float b) noexcept;
    void processExciter (float& left, float& right) noexcept;
    float exciterShaper (float x, float drive, float transient) const noexcept;
    void processClip (float& left, float& right) noexcept;
    static float softClipSample (float threshold, float knee, float ceiling, float x) noexcept;
    /** [audio thread] The LIMITER over a block of at most the prepared size:
        up-sampling, the gain law, down-sampling, and limiterGain. */
    void processLimiter (juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    /** c = exp (-1 / (sampleRate · ms · 0.001)) in single precision; 0 (follow
        at once) for a time that is not above 0, which would otherwise diverge. */
    float timeCoefficient (float ms) const noexcept;

    /** A frequency kept inside (0, Nyquist) for the current sample rate, so
        that no filter made from it turns unstable. */
    float limitFilterFrequency (float hz) const noexcept;

    /** [audio thread] The snapshot the current block uses. */
    const MasteringParameters& audioParameters() const noexcept { return handover.current(); }

    //==============================================================================
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool settingsLoaded = false;
    int settingsBatchDepth = 0;
    bool settingsWriteHeldBack = false;

    // Audio-thread state: filter memories, envelopes (reset by prepareToPlay).
    float highPassState[4][2][2] = {}; // stage, channel, TDF-II state
    float lowShelfState[2][2] = {};
    float highShelfState[2][2] = {};
    float paramEQState[4][10] = {}; // left s1, left s2, right s1, right s2

    struct SaturationState
    {
        float smoothed[2] = {};
        float toneLowpass[2] = {};
        float dcBlock[2] = {};
    };
    SaturationState satState;

    float bassLowpassState[2][2] = {};
    float compGain = 0.0f;
    float sidechainHighpassState[2][2] = {};
    float densEnvelope[2] = {};
    float exciterHighpassState[2][2] = {};
    float exciterLowpassPreState[2][2] = {};  // before the shaper
    float exciterLowpassPostState[2][2] = {}; // after the shaper
    float exciterEnvelope[2] = {};

    // JUCE's oversampler gives the latency and is the limiter's reference; the
    // fused pass computes the same output, several times faster, once
    // prepareToPlay has checked it against it.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    OversampledLimiter fusedLimiter;
    int latencySamples = 0;
    std::atomic<float> limiterGain { 1.0f }; // published gain reduction, linear
    float limiterEnvelope = 1.0f;

    // Dry path. The blend runs before the limiter, on samples that have not yet
    // passed the oversampler, so the dry copy is not delayed: any delay here
    // would comb the mix.
    static constexpr int dryDelaySamples = 0;
    float dryRing[dryRingFrames][2] = {};
    int dryRingIndex = 0;
    float dryLeft[maxBlockSize] = {};
    float dryRight[maxBlockSize] = {};

    // Display-only low-passes on the input (150, 80 and 100 Hz).
    struct AnalysisFilter
    {
        BiquadCoefficients coeffs;
        float y[2][2] = {}; // per channel: last output, the one before
    };
    AnalysisFilter analysisFilters[3];

    // Meters, written by the audio thread, read anywhere.
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> outTransientLevel { 0.0f };
    std::atomic<float> inLowLevel { 0.0f };
    std::atomic<float> inSubLevel { 0.0f };
    std::atomic<float> inBassLevel { 0.0f };
    std::array<std::atomic<float>, waveformSlots> waveformRing;
    std::atomic<int> waveformIndex { 0 };

private:
    void applySetting (float& member, float value, float lowest, float highest, void (MasteringDSP::*recompute)());
    void takeParameterSnapshot() noexcept;
    void updateStageKernels() noexcept;
    void processChunk (float* left, float* right, int n) noexcept;
    template <void (MasteringDSP::*stage) (float&, float&) noexcept>
    void forEachFrame (float* left, float* right, int n) noexcept;
    // Block forms of the per-frame stages: the same results, faster.
    void processParametricEQBlock (float* left, float* right, int n) noexcept;
    void processEQBlock (float* left, float* right, int n) noexcept;
    void processBassBlock (float* left, float* right, int n) noexcept;
    void processCompressorBlock (float* left, float* right, int n) noexcept;
    void processExciterBlock (float* left, float* right, int n) noexcept;
    void updateInputLevels (const float* left, const float* right, int n) noexcept;
    void updateOutputLevels (const float* left, const float* right, int n) noexcept;
    void writeWaveform (const float* left, const float* right, int n) noexcept;
    void resetStates() noexcept;
    void recoverFromNonFiniteOutput() noexcept;
    void updateCompressorTimeCoefficients();
    void updateDensityTimeCoefficients();

    SnapshotHandover<MasteringParameters> handover;
    uint32_t appliedLimiterEnvelopeResets = 0;

    // What the stages derive from a snapshot once, rather than per sample:
    // made whenever the audio thread takes a new one.
    struct StageKernels
    {
        int activeBands[10] = {}; // the 10-band EQ's bands that are not skipped
        int numActiveBands = 0;
        int highPassStages = 0;
        stages::SaturationKernel saturation {};
        stages::BassKernel bass {};
        stages::CompressorKernel compressor {};
        stages::DensityKernel density {};
        stages::ExciterKernel exciter {};
        stages::ClipKernel clip {};
    };
    StageKernels kernels;
    float stageScratch[4 * maxBlockSize] = {};

    // Smoothing states of the published levels.
    float inLowSmoothed = 0.0f, inSubSmoothed = 0.0f, inBassSmoothed = 0.0f;
    float outputSmoothed = 0.0f, outTransientSmoothed = 0.0f, previousOutputPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (MasteringDSP)
};
