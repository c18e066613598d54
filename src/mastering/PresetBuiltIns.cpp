// The four built-in presets, row by row.
#include "mastering/Presets.h"

namespace
{
    using P = MasteringParameters;
    using Update = void (MasteringDSP::*)();
    using Setter = void (MasteringDSP::*) (float);

    /** What one row sets, and the filter update that follows it. */
    struct Target
    {
        // Chooses which fields applyRow reads. real and flag use the member pointers, setter uses
        // setterFunction, eqGain uses band, and slope writes eqHighPassSlope directly.
        enum Kind
        {
            real,
            flag,
            slope,
            setter,
            eqGain
        };

        Kind kind;
        // Pointers to members of MasteringParameters, applied to a MasteringDSP in applyRow; that
        // only compiles if MasteringParameters is an accessible base of MasteringDSP.
        float P::*realMember = nullptr;
        bool P::*flagMember = nullptr;
        Setter setterFunction = nullptr;
        int band = 0;
        // Optional recompute, run after the value is written. setter rows never reach it.
        Update update = nullptr;
    };

    // Each helper fills only the fields its kind uses, and the remaining fields keep their default
    // initialisers.
    Target real (float P::*member, Update update = nullptr) { return { Target::real, member, nullptr, nullptr, 0, update }; }
    Target flag (bool P::*member) { return { Target::flag, nullptr, member }; }
    // The slope row is always followed by an EQ coefficient update.
    Target slope() { return { Target::slope, nullptr, nullptr, nullptr, 0, &MasteringDSP::updateEQCoefficients }; }
    Target call (Setter s) { return { Target::setter, nullptr, nullptr, s }; }
    Target eqGain (int band) { return { Target::eqGain, nullptr, nullptr, nullptr, band }; }

    struct Row
    {
        Target target;
        float values[4]; // MAX LOUD, MAX BASS, CRISP, CRANKED
    };

    // A flag row stores true for any value other than 0, so on and off map to true and false.
    constexpr float on = 1.0f, off = 0.0f;
    // Shorthands for the update calls that several rows share.
    const Update eq = &MasteringDSP::updateEQCoefficients;
    const Update limiter = &MasteringDSP::updateLimiterCoefficients;

    // Applied in this order: a macro row derives its stage's parameters and
    // the rows after it override some of them, so the order is part of the
    // presets (CRISP's setExciter switches the EXCITER back on).
    const Row rows[] = {
        { real (&P::blend), { 1.0f, 0.72f, 0.67f, 1.0f } },
        { flag (&P::eqEnabled), { on, on, on, on } },
        { real (&P::eqHighPassFreq, eq), { 75.0f, 31.0f, 102.0f, 75.0f } },
        { slope(), { 2.0f, 2.0f, 2.0f, 2.0f } },
        { real (&P::eqLowShelfFreq, eq), { 100.0f, 100.0f, 100.0f, 100.0f } },
        { real (&P::eqLowShelfGain, eq), { 0.0f, 0.0f, 0.0f, 0.0f } },
        { real (&P::eqHighShelfFreq, eq), { 8000.0f, 8000.0f, 8000.0f, 8000.0f } },
        { real (&P::eqHighShelfGain, eq), { 2.0f, 2.0f, 2.0f, 2.0f } },

        { flag (&P::saturationEnabled), { on, on, off, on } },
        { call (&MasteringDSP::setWarmth), { 100.0f, 40.0f, 90.0f, 100.0f } },
        { real (&P::satDrive), { 0.4f, 0.16f, 0.36f, 0.4f } },
        { real (&P::satMix), { 0.3f, 0.32f, 0.1f, 0.52f } },
        { real (&P::satTone), { 1.0f, 0.5f, 1.0f, 0.5f } },
        { real (&P::satSmoothing), { 0.94f, 0.94f, 0.64f, 0.94f } },
        { real (&P::satAsymmetry), { 0.5f, 0.5f, 0.5f, 0.5f } },

        { flag (&P::bassEnabled), { on, on, on, on } },
        { real (&P::bassAmount), { 1.0f, 0.98f, 0.51f, 1.0f } },
        { real (&P::bassFreq, &MasteringDSP::updateBassFilter), { 86.0f, 120.0f, 120.0f, 120.0f } },
        { real (&P::bassHarmonics), { 1.0f, 0.8f, 1.0f, 1.0f } },
        { real (&P::bassDrive), { 1.0f, 0.5f, 1.0f, 1.0f } },

        { flag (&P::compressorEnabled), { on, on, on, on } },
        { call (&MasteringDSP::setLouder), { 100.0f, 52.0f, 100.0f, 100.0f } },
        { real (&P::compThreshold), { -30.0f, -18.48f, -30.0f, -30.0f } },
        { real (&P::compRatio), { 12.0f, 6.96f, 12.0f, 12.0f } },
        { call (&MasteringDSP::setCompAttackMs), { 10.0f, 10.0f, 14.1f, 10.0f } },
        { call (&MasteringDSP::setCompReleaseMs), { 100.0f, 100.0f, 143.0f, 100.0f } },
        { real (&P::compKnee), { 3.0f, 3.0f, 3.0f, 3.0f } },
        { real (&P::compMakeup), { 18.0f, 9.36f, 6.0f, 18.0f } },
        { real (&P::compMix), { 1.0f, 0.76f, 1.0f, 1.0f } },
        { real (&P::compSidechainHPF, &MasteringDSP::updateCompressorSidechainFilter), { 100.0f, 100.0f, 100.0f, 100.0f } },

        { flag (&P::densityEnabled), { on, off, off, on } },
        { call (&MasteringDSP::setPunch), { 95.0f, 66.0f, 100.0f, 99.0f } },
        { real (&P::densAmount), { 0.77f, 0.26f, 0.8f, 0.2f } },
        { call (&MasteringDSP::setDensAttackMs), { 5.5f, 5.0f, 5.8f, 2.8f } },
        { call (&MasteringDSP::setDensReleaseMs), { 63.0f, 50.0f, 50.0f, 116.0f } },
        { real (&P::densSaturation), { 0.77f, 0.51f, 0.9f, 0.55f } },
        { real (&P::densMix), { 0.23f, 0.5f, 0.74f, 0.17f } },
        { real (&P::densTransient), { 0.0f, 0.0f, 0.33f, 0.7f } },

        { flag (&P::exciterEnabled), { on, on, off, on } },
        { call (&MasteringDSP::setExciter), { 100.0f, 76.0f, 100.0f, 97.0f } },
        { real (&P::exciterAmount), { 1.0f, 0.76f, 0.76f, 0.97f } },
        { real (&P::exciterFreq, &MasteringDSP::updateExciterCoefficients), { 10000.0f, 9900.0f, 10000.0f, 9800.0f } },
        { real (&P::exciterHarmonics), { 0.9f, 0.9f, 0.54f, 0.9f } },
        { real (&P::exciterMix), { 0.17f, 0.05f, 0.07f, 0.09f } },

        { flag (&P::limiterEnabled), { on, on, on, on } },
        { call (&MasteringDSP::setMax), { 94.0f, 67.0f, 100.0f, 98.0f } },
        { real (&P::limCeilingGain), { 0.98855f, 0.98855f, 0.98855f, 0.98855f } }, // -0.1 dB
        { real (&P::limAttackMs, limiter), { 0.5f, 0.5f, 5.0f, 0.5f } },
        { real (&P::limReleaseMs, limiter), { 56.0f, 56.0f, 500.0f, 56.0f } },
        { real (&P::limKnee), { 0.0f, 0.0f, 0.0f, 0.0f } },
        { real (&P::limLookaheadMs, limiter), { 1.0f, 1.0f, 5.0f, 1.0f } },

        { flag (&P::clipEnabled), { off, off, off, on } },
        { call (&MasteringDSP::setClip), { 4.0f, 40.0f, 0.0f, 3.0f } },
        { real (&P::clipAmount), { 0.04f, 0.4f, 0.0f, 0.03f } },
        { real (&P::clipThreshold), { 0.5f, 0.5f, 0.5f, 0.5f } },
        { real (&P::clipKnee), { 1.0f, 0.5f, 1.0f, 1.0f } },
        { real (&P::clipDrive), { 0.48f, 4.8f, 0.0f, 0.36f } },
        { real (&P::clipMix), { 0.82f, 0.82f, 0.82f, 1.0f } },

        { flag (&P::paramEQEnabled), { on, on, on, on } },
        { eqGain (0), { 0.0f, 0.0f, 0.0f, 0.0f } },
        { eqGain (1), { 0.0f, 0.0f, 0.0f, 0.0f } },
        { eqGain (2), { 0.0f, 1.0f, 0.0f, 0.0f } },
        { eqGain (3), { 0.0f, 4.0f, 0.0f, 0.0f } },
        { eqGain (4), { 0.0f, 1.0f, 0.0f, 0.0f } },
        { eqGain (5), { 0.0f, -3.0f, 0.0f, 0.0f } },
        { eqGain (6), { 0.0f, -2.0f, 0.0f, 0.0f } },
        { eqGain (7), { 0.0f, 0.0f, -0.5f, 0.0f } },
        { eqGain (8), { 0.0f, 2.5f, 1.5f, 0.0f } },
        { eqGain (9), { 3.5f, 3.5f, 1.5f, 3.5f } },
    };

    // Writes one table value into the processor, runs the row's update if it has one, and saves.
    // Every row therefore triggers a save, either here or inside its setter.
    void applyRow (MasteringDSP& dsp, const Target& t, float value)
    {
        switch (t.kind)
        {
            case Target::real:
                // Written as given, with no clamping; the table values must already be in range.
                dsp.*t.realMember = value;
                break;
            case Target::flag:
                dsp.*t.flagMember = value != 0.0f;
                break;
            case Target::slope:
                // Truncates toward zero, so 2.0 becomes slope 2.
                dsp.eqHighPassSlope = (int) value;
                break;
            case Target::setter:
                (dsp.*t.setterFunction) (value); // clamps, recomputes and saves by itself
                return;
            case Target::eqGain:
                // The band (0 to 9 in the table) is written and its filter is refreshed at once,
                // with no separate update call.
                dsp.paramEQGain[t.band] = value;
                dsp.updateParamEQBand (t.band);
                break;
        }

        if (t.update != nullptr)
            (dsp.*t.update)();

        dsp.saveSettings();
    }

    void apply (MasteringDSP& dsp, int column)
    {
        // The batch object lives for the whole loop, so every saveSettings call the rows make
        // happens while it exists.
        const MasteringDSP::ScopedSettingsBatch oneWrite (dsp);
        // Rows run top to bottom. For column 1, setLouder(52) runs before the compThreshold row,
        // so -18.48 overwrites whatever threshold the setter derived.
        for (auto& row : rows)
            applyRow (dsp, row.target, row.values[column]);
    }
} // namespace

namespace Presets
{
    // Column numbers match the order of builtInNames.
    void applyMaxLoud (MasteringDSP& dsp) { apply (dsp, 0); }
    void applyMaxBass (MasteringDSP& dsp) { apply (dsp, 1); }
    void applyCrisp (MasteringDSP& dsp) { apply (dsp, 2); }
    void applyCranked (MasteringDSP& dsp) { apply (dsp, 3); }

    const juce::StringArray& builtInNames()
    {
        // Built once on the first call and shared afterwards.
        static const juce::StringArray names { "MAX LOUD", "MAX BASS", "CRISP", "CRANKED" };
        return names;
    }

    void applyBuiltIn (MasteringDSP& dsp, int index)
    {
        // An index outside 0..3 does nothing; for example, 2 applies CRISP and 4 or -1 are
        // ignored.
        if (juce::isPositiveAndBelow (index, builtInNames().size()))
            apply (dsp, index);
    }
} // namespace Presets
