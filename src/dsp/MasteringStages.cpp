// The stages of the mastering chain as members of MasteringDSP: the update
// operations (message thread) compute coefficients from the members and hand
// them over; the stage helpers (audio thread) run the pure stage code on the
// snapshot's parameters and on the audio-thread states.
#include "dsp/MasteringDSP.h"
#include "dsp/StageCoefficients.h"

#include <cmath>

//==============================================================================
void MasteringDSP::updateEQCoefficients()
{
    // Designs the three pre-EQ filters from the member values at the current sampleRate, passing
    // each frequency through limitFilterFrequency first.
    highPassCoeffs = stages::makeHighPass (limitFilterFrequency (eqHighPassFreq), sampleRate, stages::butterworthDivisor);
    lowShelfCoeffs = stages::makeLowShelf (limitFilterFrequency (eqLowShelfFreq), eqLowShelfGain, sampleRate);
    highShelfCoeffs = stages::makeHighShelf (limitFilterFrequency (eqHighShelfFreq), eqHighShelfGain, sampleRate);
    // Publishing comes after the design, so the audio thread's snapshot carries the new
    // coefficients.
    publishParameters();
}

void MasteringDSP::updateParamEQBand (int band)
{
    // A band outside 0..9 would index past the ten-entry arrays, so it is ignored.
    if (band < 0 || band >= 10)
        return;

    // The centre frequency comes from stages::eqBandCentres and the Q from paramEQQ. Only the gain
    // comes from a value stored in the settings file.
    const auto c = stages::makePeakingBand (paramEQGain[band], paramEQQ[band], limitFilterFrequency (stages::eqBandCentres[band]), sampleRate);
    // The coefficients are stored one array per coefficient, indexed by band, which is the layout
    // processParametricEQ reads from.
    paramEQCoeffs.b0[band] = c.b0;
    paramEQCoeffs.b1[band] = c.b1;
    paramEQCoeffs.b2[band] = c.b2;
    paramEQCoeffs.a1[band] = c.a1;
    paramEQCoeffs.a2[band] = c.a2;
    publishParameters();
}

void MasteringDSP::updateBassFilter()
{
    bassLowpass = stages::makeLowPass (limitFilterFrequency (bassFreq), sampleRate, stages::butterworthDivisor);
    publishParameters();
}

void MasteringDSP::updateCompressorSidechainFilter()
{
    sidechainHighpass = stages::makeHighPass (limitFilterFrequency (compSidechainHPF), sampleRate, stages::butterworthDivisor);
    publishParameters();
}

void MasteringDSP::updateExciterCoefficients()
{
    exciterHighpass = stages::makeHighPass (limitFilterFrequency (exciterFreq), sampleRate, stages::exciterDivisor);
    exciterLowpass = stages::makeExciterLowpass (sampleRate);
    // Attack of 1 ms and release of 20 ms, fixed rather than taken from any parameter.
    exciterAttackCoeff = timeCoefficient (1.0f);
    exciterReleaseCoeff = timeCoefficient (20.0f);
    publishParameters();
}

// No coefficients are computed here; only the request to reset the envelope is published.
void MasteringDSP::updateLimiterCoefficients()
{
    ++limiterEnvelopeResets; // the audio thread sets its envelope to 1 when it sees this
    publishParameters();
}

// Passes this object's own message-thread values. The static overload serves updateStageKernels,
// which works on the audio-thread snapshot.
float MasteringDSP::getAutoMakeupGain() const { return getAutoMakeupGain (*this); }

float MasteringDSP::getAutoMakeupGain (const MasteringParameters& p) noexcept
{
    // The gain depends only on threshold, knee and ratio, so it follows those values without a
    // separate stored makeup.
    return stages::autoMakeupGainDb (p.compThreshold, p.compKnee, p.compRatio);
}

//==============================================================================
void MasteringDSP::updateStageKernels() noexcept
{
    // Works only on the audio-thread snapshot, never on the members, and rebuilds every kernel
    // from it.
    const auto& p = audioParameters();
    auto& k = kernels;

    // The active-band list is rebuilt from scratch on each call. A band is skipped only when its
    // gain is within 0.01 dB of zero. Example: gains {0, 3, 0.005, -2, 0, ...} give activeBands
    // {1, 3}.
    k.numActiveBands = 0;
    for (int band = 0; band < 10; ++band)
        if (! (std::abs (p.paramEQGain[band]) < 0.01f))
            k.activeBands[k.numActiveBands++] = band;

    // The state holds four stages, whatever slope reached the parameters.
    k.highPassStages = juce::jlimit (0, 4, p.eqHighPassSlope);

    // Each kernel bundles snapshot values. For the compressor, the makeup is the automatic gain
    // when compAutoMakeup is set, and compMakeup otherwise.
    k.saturation = stages::makeSaturationKernel (p.satDrive, p.satMix, p.satTone, p.satSmoothing, p.satAsymmetry, p.dcBlockCoeff);
    k.bass = stages::makeBassKernel (p.bassLowpass, p.bassAmount, p.bassHarmonics, p.bassDrive);
    k.compressor = stages::makeCompressorKernel (p.sidechainHighpass, p.compThreshold, p.compRatio, p.compKnee, p.compAttackCoeff,
                                                 p.compReleaseCoeff, p.compAutoMakeup ? getAutoMakeupGain (p) : p.compMakeup, p.compMix);
    k.density = stages::makeDensityKernel (p.densAmount, p.densAttackCoeff, p.densReleaseCoeff, p.densSaturation, p.densMix, p.densTransient);
    k.exciter = stages::makeExciterKernel (p.exciterHighpass, p.exciterLowpass, p.exciterAttackCoeff, p.exciterReleaseCoeff,
                                           p.exciterAmount, p.exciterHarmonics, p.exciterMix);
    k.clip = stages::makeClipKernel (p.clipAmount, p.clipKnee, p.clipDrive, p.clipMix);
}

//==============================================================================
void MasteringDSP::processParametricEQ (float& left, float& right) noexcept
{
    // The per-sample path visits only the active bands. State rows 0 and 1 hold the left channel's
    // two delays, and rows 2 and 3 the right channel's.
    const auto& c = audioParameters().paramEQCoeffs;

    for (int i = 0; i < kernels.numActiveBands; ++i)
    {
        const int b = kernels.activeBands[i];
        left = stages::processBiquad (left, c.b0[b], c.b1[b], c.b2[b], c.a1[b], c.a2[b], paramEQState[0][b], paramEQState[1][b]);
        right = stages::processBiquad (right, c.b0[b], c.b1[b], c.b2[b], c.a1[b], c.a2[b], paramEQState[2][b], paramEQState[3][b]);
    }
}

namespace
{
    /** One filter of a stereo cascade: its coefficients and where its states live. */
    struct StereoBiquad
    {
        // Copies of one band's coefficients, taken once per block.
        float b0, b1, b2, a1, a2;
        // Point into the owner's state arrays, so the cascade updates the stored filter states
        // directly.
        float *left1, *left2, *right1, *right2;
    };

    /** n frames through count cascaded filters (at most 10), in place. Left and
        right side by side in the two low lanes, coefficients and states in
        locals: the same operations as processBiquad, per lane. */
    [[maybe_unused]] void processStereoCascade (const StereoBiquad* filters, int count, float* left, float* right, int n) noexcept
    {
    #if TORVELIN_SSE2
        // Sized for ten filters, so count must not exceed 10. The callers pass at most 10 and 6.
        __m128 b0[10], b1[10], b2[10], a1[10], a2[10], s1[10], s2[10];
        for (int k = 0; k < count; ++k)
        {
            const auto& f = filters[k];
            b0[k] = _mm_set1_ps (f.b0);
            b1[k] = _mm_set1_ps (f.b1);
            b2[k] = _mm_set1_ps (f.b2);
            a1[k] = _mm_set1_ps (f.a1);
            a2[k] = _mm_set1_ps (f.a2);
            // Only lanes 0 and 1 (left and right) carry signal; lanes 2 and 3 stay zero.
            s1[k] = _mm_setr_ps (*f.left1, *f.right1, 0.0f, 0.0f);
            s2[k] = _mm_setr_ps (*f.left2, *f.right2, 0.0f, 0.0f);
        }

        // Each sample passes through every filter before the next sample starts. This is the same
        // order as the per-sample path, so the results per lane match processBiquad.
        for (int i = 0; i < n; ++i)
        {
            __m128 x = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                // Transposed direct form II: y = b0·x + s1, then s1 = b1·x − a1·y + s2, then s2 =
                // b2·x − a2·y.
                const __m128 y = _mm_add_ps (_mm_mul_ps (b0[k], x), s1[k]);
                s1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[k], x), _mm_mul_ps (a1[k], y)), s2[k]);
                s2[k] = _mm_sub_ps (_mm_mul_ps (b2[k], x), _mm_mul_ps (a2[k], y));
                x = y;
            }
            // _mm_store_ps needs a 16-byte-aligned destination.
            alignas (16) float out[4];
            _mm_store_ps (out, x);
            left[i] = out[0];
            right[i] = out[1];
        }

        // The states go back to the owner once, after the block, so the next call resumes exactly
        // where this one stopped.
        for (int k = 0; k < count; ++k)
        {
            const auto& f = filters[k];
            alignas (16) float first[4], second[4];
            _mm_store_ps (first, s1[k]);
            _mm_store_ps (second, s2[k]);
            *f.left1 = first[0];
            *f.right1 = first[1];
            *f.left2 = second[0];
            *f.right2 = second[1];
        }
    #else
        // Without SSE2 the loop order is the same: every filter for sample i, then sample i+1.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < count; ++k)
            {
                const auto& f = filters[k];
                left[i] = stages::processBiquad (left[i], f.b0, f.b1, f.b2, f.a1, f.a2, *f.left1, *f.left2);
                right[i] = stages::processBiquad (right[i], f.b0, f.b1, f.b2, f.a1, f.a2, *f.right1, *f.right2);
            }
    #endif
    }

    // Maps a [channel][delay] state array to the four pointers in StereoBiquad.
    StereoBiquad stereoBiquad (const BiquadCoefficients& c, float (&state)[2][2]) noexcept
    {
        return { c.b0, c.b1, c.b2, c.a1, c.a2, &state[0][0], &state[0][1], &state[1][0], &state[1][1] };
    }
} // namespace

void MasteringDSP::processParametricEQBlock (float* left, float* right, int n) noexcept
{
    const auto& c = audioParameters().paramEQCoeffs;
    // Ten slots, because numActiveBands never exceeds the ten bands.
    StereoBiquad filters[10];

    for (int k = 0; k < kernels.numActiveBands; ++k)
    {
        const int b = kernels.activeBands[k];
        filters[k] = { c.b0[b], c.b1[b], c.b2[b], c.a1[b], c.a2[b],
                       &paramEQState[0][b], &paramEQState[1][b], &paramEQState[2][b], &paramEQState[3][b] };
    }

    processStereoCascade (filters, kernels.numActiveBands, left, right, n);
}

void MasteringDSP::processEQBlock (float* left, float* right, int n) noexcept
{
    const auto& p = audioParameters();
    // Six slots: at most four high-pass stages plus two shelves.
    StereoBiquad filters[6];
    int count = 0;

    // The same filters, in the same order, as processEQ.
    for (int stage = 0; stage < kernels.highPassStages; ++stage)
        filters[count++] = stereoBiquad (p.highPassCoeffs, highPassState[stage]);
    // A shelf whose gain is within 0.01 dB of zero is left out, and its state is not advanced
    // while it is skipped.
    if (std::abs (p.eqLowShelfGain) > 0.01f)
        filters[count++] = stereoBiquad (p.lowShelfCoeffs, lowShelfState);
    if (std::abs (p.eqHighShelfGain) > 0.01f)
        filters[count++] = stereoBiquad (p.highShelfCoeffs, highShelfState);

    processStereoCascade (filters, count, left, right, n);
}

void MasteringDSP::processEQ (float& left, float& right) noexcept
{
    const auto& p = audioParameters();

    // highPassStages is between 0 and 4. A slope of 2, for example, runs the same high-pass biquad
    // twice, each pass with its own state.
    for (int stage = 0; stage < kernels.highPassStages; ++stage)
    {
        left = stages::processBiquad (p.highPassCoeffs, left, highPassState[stage][0][0], highPassState[stage][0][1]);
        right = stages::processBiquad (p.highPassCoeffs, right, highPassState[stage][1][0], highPassState[stage][1][1]);
    }

    if (std::abs (p.eqLowShelfGain) > 0.01f)
    {
        left = stages::processBiquad (p.lowShelfCoeffs, left, lowShelfState[0][0], lowShelfState[0][1]);
        right = stages::processBiquad (p.lowShelfCoeffs, right, lowShelfState[1][0], lowShelfState[1][1]);
    }

    if (std::abs (p.eqHighShelfGain) > 0.01f)
    {
        left = stages::processBiquad (p.highShelfCoeffs, left, highShelfState[0][0], highShelfState[0][1]);
        right = stages::processBiquad (p.highShelfCoeffs, right, highShelfState[1][0], highShelfState[1][1]);
    }
}

//==============================================================================
void MasteringDSP::processSaturation (juce::AudioBuffer<float>& buffer) noexcept
{
    // Saturation needs two channels, so a mono buffer passes through unchanged.
    if (buffer.getNumChannels() < 2)
        return;

    const auto& k = kernels.saturation;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto& s = satState;

    // Each channel keeps its own smoothing, tone and DC-blocking state, selected by index 0 or 1.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        left[i] = stages::processSaturationSample (k, left[i], s.smoothed[0], s.toneLowpass[0], s.dcBlock[0]);
        right[i] = stages::processSaturationSample (k, right[i], s.smoothed[1], s.toneLowpass[1], s.dcBlock[1]);
    }
}

float MasteringDSP::saturationShaper (float x, float d) const noexcept
{
    // Reads the asymmetry from the audio-thread snapshot, not from the member.
    return stages::saturationShaper (x, d, audioParameters().satAsymmetry);
}

//==============================================================================
void MasteringDSP::processBass (float& left, float& right) noexcept
{
    left = stages::processBassSample (kernels.bass, left, bassLowpassState[0]);
    right = stages::processBassSample (kernels.bass, right, bassLowpassState[1]);
}

void MasteringDSP::processBassBlock (float* left, float* right, int n) noexcept
{
    // stageScratch is working memory shared by the block stages.
    stages::processBassBlock (kernels.bass, left, right, n, bassLowpassState, stageScratch);
}

//==============================================================================
void MasteringDSP::processCompressor (float& left, float& right) noexcept
{
    // The compressor frame updates the meter value kept in limiterGain, so the value is loaded
    // first and stored back afterwards.
    float meter = limiterGain.load (std::memory_order_relaxed);
    stages::processCompressorFrame (kernels.compressor, left, right, sidechainHighpassState[0], sidechainHighpassState[1], compGain, meter);
    limiterGain.store (meter, std::memory_order_relaxed);
}

void MasteringDSP::processCompressorBlock (float* left, float* right, int n) noexcept
{
    // Only this thread writes limiterGain, so the meter can move locally and be published once.
    float meter = limiterGain.load (std::memory_order_relaxed);
    // The meter value passes through the whole block and is stored once at the end.
    stages::processCompressorBlock (kernels.compressor, left, right, n, sidechainHighpassState, compGain, meter, stageScratch);
    limiterGain.store (meter);
}

float MasteringDSP::kneeClipSample (float threshold, float ceiling, float x) noexcept
{
    return stages::kneeClipSample (threshold, ceiling, x);
}

//==============================================================================
void MasteringDSP::processDensity (float& left, float& right) noexcept
{
    left = stages::processDensitySample (kernels.density, left, densEnvelope[0]);
    right = stages::processDensitySample (kernels.density, right, densEnvelope[1]);
}

float MasteringDSP::densitySoftKnee (float y, float b) noexcept
{
    return stages::densitySoftKnee (y, b);
}

//==============================================================================
void MasteringDSP::processExciter (float& left, float& right) noexcept
{
    const auto& p = audioParameters();
    // When the exciter is off or its amount is below 0.001, the samples pass unchanged and its
    // filter and envelope states do not advance.
    if (! p.exciterEnabled || p.exciterAmount < 0.001f)
        return;

    const auto& k = kernels.exciter;
    left = stages::processExciterSample (k, left, exciterHighpassState[0], exciterLowpassPreState[0], exciterLowpassPostState[0], exciterEnvelope[0]);
    right = stages::processExciterSample (k, right, exciterHighpassState[1], exciterLowpassPreState[1], exciterLowpassPostState[1], exciterEnvelope[1]);
    // Each exciter output is passed through stages::exciterOutputLimit before it leaves the
    // per-sample path.
    left = stages::exciterOutputLimit (left);
    right = stages::exciterOutputLimit (right);
}

void MasteringDSP::processExciterBlock (float* left, float* right, int n) noexcept
{
    const auto& p = audioParameters();
    if (! p.exciterEnabled || p.exciterAmount < 0.001f)
        return;

    stages::processExciterBlock (kernels.exciter, left, right, n,
                                 { exciterHighpassState, exciterLowpassPreState, exciterLowpassPostState, exciterEnvelope },
                                 stageScratch);
}

float MasteringDSP::exciterShaper (float x, float drive, float transient) const noexcept
{
    return stages::exciterShaper (x, drive, transient, audioParameters().exciterHarmonics);
}

//==============================================================================
void MasteringDSP::processClip (float& left, float& right) noexcept
{
    // The clip kernel keeps no state, so both channels share it.
    left = stages::processClipSample (kernels.clip, left);
    right = stages::processClipSample (kernels.clip, right);
}

float MasteringDSP::softClipSample (float threshold, float knee, float ceiling, float x) noexcept
{
    return stages::softClipSample (threshold, knee, ceiling, x);
}
