#pragma once

#include "dsp/Biquad.h"

#include <cstdint>

/** The peaking coefficients of the ten EQ bands, one array per coefficient. */
struct ParamEQCoefficients
{
    float b0[10] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float b1[10] = {};
    float b2[10] = {};
    float a1[10] = {};
    float a2[10] = {};
};

/** Everything the message thread sets and the audio thread reads: the saved
    parameters, the few unsaved ones and every coefficient derived from them.

    It is plain, trivially copyable data, so that a whole copy of it can be
    handed to the audio thread as one snapshot (see MasteringDSP). Filter
    states, envelopes and meters are not here: they belong to the audio thread.

    The values below are the construction values; the settings file reader
    has defaults of its own for missing attributes.
*/
struct MasteringParameters
{
    // General and macro positions
    bool enabled = true; // not saved: every start begins with the processor on
    float blend = 1.0f;
    float warmthSlider = 96.0f;
    float louderSlider = 92.0f;
    float punchSlider = 95.0f;
    float maxSlider = 94.0f;
    float exciterSlider = 95.0f;
    float clipSlider = 60.0f;

    // Pre-EQ
    bool eqEnabled = true;
    float eqHighPassFreq = 159.0f;
    int eqHighPassSlope = 2; // stages, 0..4
    float eqLowShelfFreq = 100.0f;
    float eqLowShelfGain = 0.0f;
    float eqHighShelfFreq = 8000.0f;
    float eqHighShelfGain = 0.0f;
    BiquadCoefficients highPassCoeffs; // shared by every cascade stage
    BiquadCoefficients lowShelfCoeffs;
    BiquadCoefficients highShelfCoeffs;

    // 10-band EQ
    bool paramEQEnabled = true;
    float paramEQGain[10] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.5f };
    ParamEQCoefficients paramEQCoeffs;
    float paramEQQ[10] = { 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f, 1.41f }; // not saved

    // WARMTH
    bool saturationEnabled = true;
    float satDrive = 0.38f;
    float satMix = 1.0f;
    float satTone = 0.5f;
    float satSmoothing = 0.94f;
    float satAsymmetry = 0.5f;
    float dcBlockCoeff = 0.995f;

    // BASS
    bool bassEnabled = true;
    float bassAmount = 1.0f;
    float bassFreq = 86.0f;
    float bassHarmonics = 1.0f;
    float bassDrive = 1.0f;
    BiquadCoefficients bassLowpass;

    // LOUDER
    bool compressorEnabled = true;
    float compThreshold = -25.2f;
    float compRatio = 9.9f;
    float compAttackMs = 10.0f;
    float compReleaseMs = 100.0f;
    float compKnee = 3.0f;
    float compMakeup = 14.4f;
    float compMix = 0.9f;
    float compSidechainHPF = 100.0f;
    bool compAutoMakeup = false;
    float compAttackCoeff = 0.0f;
    float compReleaseCoeff = 0.0f;
    BiquadCoefficients sidechainHighpass;

    // PUNCH
    bool densityEnabled = true;
    float densAmount = 0.76f;
    float densAttackMs = 5.0f;
    float densReleaseMs = 50.0f;
    float densSaturation = 0.9f;
    float densMix = 0.5f;
    float densTransient = 0.0f;
    float densAttackCoeff = 0.0f;
    float densReleaseCoeff = 0.0f;

    // LIMITER
    bool limiterEnabled = true;
    float limCeilingGain = 0.9885f; // linear; saved as limCeilingDb
    float limInputGain = 1.0f;      // linear; saved as limInputGainDb
    float limAttackMs = 1.0f;
    float limReleaseMs = 56.0f;
    float limKnee = 0.0f;
    float limLookaheadMs = 3.0f;
    /** Bumped by updateLimiterCoefficients: the audio thread puts its envelope
        back to 1 when it sees a new value. */
    uint32_t limiterEnvelopeResets = 0;

    // EXCITER
    bool exciterEnabled = true;
    float exciterAmount = 0.95f;
    float exciterFreq = 9900.0f;
    float exciterHarmonics = 0.9f;
    float exciterMix = 0.05f;
    BiquadCoefficients exciterHighpass;
    BiquadCoefficients exciterLowpass; // anti-imaging, at twice the sample rate
    float exciterAttackCoeff = 0.0f;
    float exciterReleaseCoeff = 0.0f;

    // CLIP
    bool clipEnabled = false;
    float clipAmount = 0.6f;
    float clipThreshold = 0.5f; // stored, saved and shown, not read by the processing
    float clipKnee = 0.0f;
    float clipDrive = 7.2f;
    float clipMix = 0.82f;
};
