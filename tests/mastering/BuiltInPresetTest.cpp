/*
 * Tests the four built-in mastering presets against tables of expected values, one column per
 * preset. A fixture starts each test from a processor set far from every preset, with odd values
 * in fields no preset may touch, and saves that state. Each preset is then checked for the values
 * it leaves, for fields left alone, for filters matching those values and for being saved to the
 * settings file. A last test reaches the presets by button position.
 */
#include "mastering/Presets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using P = MasteringParameters;

    // column selects the preset's entry in the value tables below.
    struct BuiltInCase
    {
        const char* name;
        void (*apply) (MasteringDSP&);
        int column;
    };

    void PrintTo (const BuiltInCase& c, std::ostream* os) { *os << c.name; }

    const BuiltInCase builtIns[] = {
        { "MaxLoud", &Presets::applyMaxLoud, 0 },
        { "MaxBass", &Presets::applyMaxBass, 1 },
        { "Crisp", &Presets::applyCrisp, 2 },
        { "Cranked", &Presets::applyCranked, 3 },
    };

    // What each preset leaves in the processor, by column (MAX LOUD, MAX BASS,
    // CRISP, CRANKED): the last write of every field, whether a row or a macro
    // made it.
    struct RealExpectation
    {
        const char* field;
        // A pointer to member lets one loop read the same field of any processor for each table
        // row.
        float P::*member;
        float values[4];
    };

    const RealExpectation reals[] = {
        { "blend", &P::blend, { 1.0f, 0.72f, 0.67f, 1.0f } },
        { "eqHighPassFreq", &P::eqHighPassFreq, { 75, 31, 102, 75 } },
        { "eqLowShelfFreq", &P::eqLowShelfFreq, { 100, 100, 100, 100 } },
        { "eqLowShelfGain", &P::eqLowShelfGain, { 0, 0, 0, 0 } },
        { "eqHighShelfFreq", &P::eqHighShelfFreq, { 8000, 8000, 8000, 8000 } },
        { "eqHighShelfGain", &P::eqHighShelfGain, { 2, 2, 2, 2 } },
        { "warmthSlider", &P::warmthSlider, { 100, 40, 90, 100 } },
        { "satDrive", &P::satDrive, { 0.4f, 0.16f, 0.36f, 0.4f } },
        { "satMix", &P::satMix, { 0.3f, 0.32f, 0.1f, 0.52f } },
        { "satTone", &P::satTone, { 1.0f, 0.5f, 1.0f, 0.5f } },
        { "satSmoothing", &P::satSmoothing, { 0.94f, 0.94f, 0.64f, 0.94f } },
        { "satAsymmetry", &P::satAsymmetry, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "bassAmount", &P::bassAmount, { 1.0f, 0.98f, 0.51f, 1.0f } },
        { "bassFreq", &P::bassFreq, { 86, 120, 120, 120 } },
        { "bassHarmonics", &P::bassHarmonics, { 1.0f, 0.8f, 1.0f, 1.0f } },
        { "bassDrive", &P::bassDrive, { 1.0f, 0.5f, 1.0f, 1.0f } },
        { "louderSlider", &P::louderSlider, { 100, 52, 100, 100 } },
        { "compThreshold", &P::compThreshold, { -30, -18.48f, -30, -30 } },
        { "compRatio", &P::compRatio, { 12, 6.96f, 12, 12 } },
        { "compAttackMs", &P::compAttackMs, { 10, 10, 14.1f, 10 } },
        { "compReleaseMs", &P::compReleaseMs, { 100, 100, 143, 100 } },
        { "compKnee", &P::compKnee, { 3, 3, 3, 3 } },
        { "compMakeup", &P::compMakeup, { 18, 9.36f, 6, 18 } },
        { "compMix", &P::compMix, { 1.0f, 0.76f, 1.0f, 1.0f } },
        { "compSidechainHPF", &P::compSidechainHPF, { 100, 100, 100, 100 } },
        { "punchSlider", &P::punchSlider, { 95, 66, 100, 99 } },
        { "densAmount", &P::densAmount, { 0.77f, 0.26f, 0.8f, 0.2f } },
        { "densAttackMs", &P::densAttackMs, { 5.5f, 5, 5.8f, 2.8f } },
        { "densReleaseMs", &P::densReleaseMs, { 63, 50, 50, 116 } },
        { "densSaturation", &P::densSaturation, { 0.77f, 0.51f, 0.9f, 0.55f } },
        { "densMix", &P::densMix, { 0.23f, 0.5f, 0.74f, 0.17f } },
        { "densTransient", &P::densTransient, { 0, 0, 0.33f, 0.7f } },
        { "exciterSlider", &P::exciterSlider, { 100, 76, 100, 97 } },
        { "exciterAmount", &P::exciterAmount, { 1.0f, 0.76f, 0.76f, 0.97f } },
        { "exciterFreq", &P::exciterFreq, { 10000, 9900, 10000, 9800 } },
        { "exciterHarmonics", &P::exciterHarmonics, { 0.9f, 0.9f, 0.54f, 0.9f } },
        { "exciterMix", &P::exciterMix, { 0.17f, 0.05f, 0.07f, 0.09f } },
        { "maxSlider", &P::maxSlider, { 94, 67, 100, 98 } },
        { "limCeilingGain", &P::limCeilingGain, { 0.98855f, 0.98855f, 0.98855f, 0.98855f } },
        { "limAttackMs", &P::limAttackMs, { 0.5f, 0.5f, 5, 0.5f } },
        { "limReleaseMs", &P::limReleaseMs, { 56, 56, 500, 56 } },
        { "limKnee", &P::limKnee, { 0, 0, 0, 0 } },
        { "limLookaheadMs", &P::limLookaheadMs, { 1, 1, 5, 1 } },
        { "clipSlider", &P::clipSlider, { 4, 40, 0, 3 } },
        { "clipAmount", &P::clipAmount, { 0.04f, 0.4f, 0, 0.03f } },
        { "clipThreshold", &P::clipThreshold, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "clipKnee", &P::clipKnee, { 1.0f, 0.5f, 1.0f, 1.0f } },
        { "clipDrive", &P::clipDrive, { 0.48f, 4.8f, 0, 0.36f } },
        { "clipMix", &P::clipMix, { 0.82f, 0.82f, 0.82f, 1.0f } },
    };

    struct FlagExpectation
    {
        const char* field;
        bool P::*member;
        bool values[4];
    };

    // Flag values, in the same column order as the real values.
    const FlagExpectation flags[] = {
        { "eqEnabled", &P::eqEnabled, { true, true, true, true } },
        { "saturationEnabled", &P::saturationEnabled, { true, true, false, true } },
        { "bassEnabled", &P::bassEnabled, { true, true, true, true } },
        { "compressorEnabled", &P::compressorEnabled, { true, true, true, true } },
        { "densityEnabled", &P::densityEnabled, { true, false, false, true } },
        // CRISP's EXCITER row turns it off, its macro row (a positive amount) on again.
        { "exciterEnabled", &P::exciterEnabled, { true, true, true, true } },
        { "limiterEnabled", &P::limiterEnabled, { true, true, true, true } },
        { "clipEnabled", &P::clipEnabled, { false, false, false, true } },
        { "paramEQEnabled", &P::paramEQEnabled, { true, true, true, true } },
    };

    // The ten parametric EQ band gains each preset leaves, one row per preset in column order.
    const float eqGains[4][10] = {
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.5f },
        { 0, 0, 1, 4, 1, -3, -2, 0, 2.5f, 3.5f },
        { 0, 0, 0, 0, 0, 0, 0, -0.5f, 1.5f, 1.5f },
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.5f },
    };

    /** A processor far from every preset, with the fields no preset may touch set oddly. */
    struct BuiltInPreset : ::testing::TestWithParam<BuiltInCase>
    {
        // Fields no preset should set get values none of them uses, so any change by a preset
        // shows up.
        BuiltInPreset()
        {
            dsp.enabled = false;
            dsp.eqHighPassSlope = 4;
            dsp.paramEQQ[3] = 2.5f;
            dsp.compAutoMakeup = true;
            dsp.limInputGain = 2.0f;
            dsp.exciterEnabled = false;
            dsp.setExciter (0.0f);
            dsp.setLimAttackMs (3.0f);
            // Saving this odd state first means a processor made later reads these values unless
            // the preset writes the file again.
            dsp.saveSettings();
        }

        // Declared before the processor, so the temporary folders exist before it is made and
        // outlast it.
        testing_support::ScopedTempFolders folders;
        MasteringDSP dsp;
    };

    // Exact comparison: recomputing from the same values should give identical coefficients.
    bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    }
} // namespace

TEST_P (BuiltInPreset, SetsItsTableAndTouchesNothingElse)
{
    const auto& preset = GetParam();
    preset.apply (dsp);

    // EXPECT_FLOAT_EQ allows a few units in the last place, so small float rounding in the presets
    // does not fail the test.
    for (auto& e : reals)
        EXPECT_FLOAT_EQ (dsp.*e.member, e.values[preset.column]) << e.field;
    for (auto& e : flags)
        EXPECT_EQ (dsp.*e.member, e.values[preset.column]) << e.field;
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ (dsp.paramEQGain[band], eqGains[preset.column][band]) << "band " << band;
    // The fixture's slope of 4 must be replaced by 2.
    EXPECT_EQ (dsp.eqHighPassSlope, 2);

    EXPECT_FALSE (dsp.enabled) << "a processor switched off stays off";
    EXPECT_EQ (dsp.paramEQQ[3], 2.5f);
    EXPECT_TRUE (dsp.compAutoMakeup);
    EXPECT_EQ (dsp.limInputGain, 2.0f);
}

TEST_P (BuiltInPreset, LeavesEveryFilterMatchingItsValues)
{
    // The reset count is taken before the preset runs, so the check below can see that the preset
    // reset the limiter envelope.
    const auto limiterResets = dsp.limiterEnvelopeResets;
    GetParam().apply (dsp);

    // Recomputing from the values the preset left must change nothing: it ran
    // every update after the row that needed it.
    const P after = dsp;
    dsp.updateEQCoefficients();
    dsp.updateBassFilter();
    dsp.updateCompressorSidechainFilter();
    dsp.updateExciterCoefficients();
    for (int band = 0; band < 10; ++band)
        dsp.updateParamEQBand (band);

    EXPECT_TRUE (sameCoefficients (after.highPassCoeffs, dsp.highPassCoeffs));
    EXPECT_TRUE (sameCoefficients (after.lowShelfCoeffs, dsp.lowShelfCoeffs));
    EXPECT_TRUE (sameCoefficients (after.highShelfCoeffs, dsp.highShelfCoeffs));
    EXPECT_TRUE (sameCoefficients (after.bassLowpass, dsp.bassLowpass));
    EXPECT_TRUE (sameCoefficients (after.sidechainHighpass, dsp.sidechainHighpass));
    EXPECT_TRUE (sameCoefficients (after.exciterHighpass, dsp.exciterHighpass));
    // Compared bytewise over the whole structure, since it holds the coefficients of all ten
    // bands.
    EXPECT_EQ (std::memcmp (&after.paramEQCoeffs, &dsp.paramEQCoeffs, sizeof (ParamEQCoefficients)), 0);
    EXPECT_EQ (after.compAttackCoeff, dsp.compAttackCoeff);
    EXPECT_EQ (after.densReleaseCoeff, dsp.densReleaseCoeff);
    EXPECT_GT (after.limiterEnvelopeResets, limiterResets) << "the limiter's timing rows recompute it";
}

TEST_P (BuiltInPreset, IsWrittenToTheSettingsFile)
{
    GetParam().apply (dsp);

    // A processor made now reads what the preset left in the settings file.
    MasteringDSP restarted;
    for (auto& e : reals)
        EXPECT_NEAR (restarted.*e.member, dsp.*e.member, 1.0e-5f) << e.field;
    for (auto& e : flags)
        EXPECT_EQ (restarted.*e.member, dsp.*e.member) << e.field;
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ (restarted.paramEQGain[band], dsp.paramEQGain[band]) << "band " << band;
}

// Each instance is named after its preset, for example Presets/BuiltInPreset.Crisp.
INSTANTIATE_TEST_SUITE_P (Presets, BuiltInPreset, ::testing::ValuesIn (builtIns), [] (const auto& info) { return std::string (info.param.name); });

TEST (BuiltInPresets, AreReachedByButtonPosition)
{
    testing_support::ScopedTempFolders folders;
    MasteringDSP dsp;
    EXPECT_EQ (Presets::builtInNames(), (juce::StringArray { "MAX LOUD", "MAX BASS", "CRISP", "CRANKED" }));

    const auto file = MasteringDSP::getSettingsFile();
    // Positions -1 and 4 lie outside the four presets; the settings file is deleted first, so its
    // absence proves that nothing was saved.
    for (int outside : { -1, 4 })
    {
        file.deleteFile();
        Presets::applyBuiltIn (dsp, outside);
        EXPECT_FALSE (file.exists()) << outside << ": nothing applied, nothing saved";
    }

    // Position 2 is CRISP, so its column-2 values appear: a high-pass at 102 and saturation off.
    Presets::applyBuiltIn (dsp, 2);
    EXPECT_EQ (dsp.eqHighPassFreq, 102.0f) << "CRISP";
    EXPECT_FALSE (dsp.saturationEnabled);
}
