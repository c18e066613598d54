// The stages' update operations and processing. Until the stages land, each
// stage passes its signal through and the coefficients stay the identity; the
// update operations still hand the parameters to the audio thread.
#include "dsp/MasteringDSP.h"

void MasteringDSP::updateEQCoefficients() { publishParameters(); }

void MasteringDSP::updateParamEQBand (int band)
{
    if (band < 0 || band >= 10)
        return;
    publishParameters();
}

void MasteringDSP::updateBassFilter() { publishParameters(); }

void MasteringDSP::updateCompressorSidechainFilter() { publishParameters(); }

void MasteringDSP::updateExciterCoefficients() { publishParameters(); }

void MasteringDSP::updateLimiterCoefficients()
{
    ++limiterEnvelopeResets; // the audio thread sets its envelope to 1 when it sees this
    publishParameters();
}

float MasteringDSP::getAutoMakeupGain() const { return getAutoMakeupGain (*this); }

float MasteringDSP::getAutoMakeupGain (const MasteringParameters&) noexcept { return 0.0f; }

void MasteringDSP::processParametricEQ (float&, float&) noexcept {}

void MasteringDSP::processEQ (float&, float&) noexcept {}

void MasteringDSP::processSaturation (juce::AudioBuffer<float>&) noexcept {}

float MasteringDSP::saturationShaper (float x, float) const noexcept { return x; }

void MasteringDSP::processBass (float&, float&) noexcept {}

void MasteringDSP::processCompressor (float&, float&) noexcept {}

float MasteringDSP::kneeClipSample (float, float, float x) noexcept { return x; }

void MasteringDSP::processDensity (float&, float&) noexcept {}

float MasteringDSP::densitySoftKnee (float y, float) noexcept { return y; }

void MasteringDSP::processExciter (float&, float&) noexcept {}

float MasteringDSP::exciterShaper (float, float, float) const noexcept { return 0.0f; }

void MasteringDSP::processClip (float&, float&) noexcept {}

float MasteringDSP::softClipSample (float, float, float, float x) noexcept { return x; }

float MasteringDSP::applyLimiterGain (juce::dsp::AudioBlock<float>&) noexcept { return 1.0f; }
