/*
 * Drives every slider of every detail window through one table, checking the whole path an edit
 * takes. A value typed or set is snapped or clamped by the slider and written at once into the
 * processor and the settings file. It then reaches the audio thread's parameter copy, together
 * with coefficients computed from it. Each case reads its value through a function pointer, so the
 * same check covers the processor and audioParameters. A final prepareToPlay recomputes
 * everything, which proves no coefficient was left stale by the edit.
 */
#include "DetailWindowTestSupport.h"

#include "mastering/EQDetailWindow.h"

#include <cstring>
#include <vector>

using namespace detail_testing;

namespace
{
    using P = MasteringParameters;

    /** One slider of one window: what the user enters, what the slider then
        shows, where the processor keeps it and what the settings file says. */
    struct SliderCase
    {
        const char* name;
        DetailModule module;
        const char* row; // a row label, or "gain N" / "q N" for the EQ's band controls
        const char* typed; // into the text box; the band controls have none and take `value`
        double value;
        const char* shown; // nullptr: no text box (the EQ's band labels have their own test)
        // Reads the checked field from any MasteringParameters, so one case checks both the
        // processor and the audio thread's copy.
        float (*field) (const P&);
        float expected;
        const char* attribute; // nullptr: not part of the settings file
        // The value expected under attribute in the settings file. It can differ from expected:
        // the limiter keeps decibels in the file and a linear gain in the processor.
        double stored;
    };

    // Each row shows its clamps and grids. A 250 Hz crossover is held at 120 Hz, -18.3 dB snaps to
    // -18.5 dB, and 9950 Hz rounds to 10000 Hz. A -6 dB ceiling is kept as 10^(-6/20) ≈ 0.501187
    // in the processor while the file keeps -6. A band Q of 3.33 becomes 3.3 and is not stored.
    const SliderCase sliders[] = {
        { "WarmthDrive", DetailModule::warmth, "DRIVE", "1.234", 0, "1.23", [] (const P& p) { return p.satDrive; }, 1.23f, "satDrive", 1.23 },
        { "WarmthMix", DetailModule::warmth, "MIX", "40", 0, "40%", [] (const P& p) { return p.satMix; }, 0.4f, "satMix", 0.4 },
        { "WarmthTone", DetailModule::warmth, "TONE", "75", 0, "75", [] (const P& p) { return p.satTone; }, 0.75f, "satTone", 0.75 },
        { "WarmthSmooth", DetailModule::warmth, "SMOOTH", "20", 0, "20", [] (const P& p) { return p.satSmoothing; }, 0.2f, "satSmoothing", 0.2 },
        { "WarmthAsymmetry", DetailModule::warmth, "ASYMMETRY", "90", 0, "90", [] (const P& p) { return p.satAsymmetry; }, 0.9f, "satAsymmetry", 0.9 },

        { "BassAmount", DetailModule::bass, "Amount:", "30", 0, "30%", [] (const P& p) { return p.bassAmount; }, 0.3f, "bassAmount", 0.3 },
        { "BassCrossoverStopsWhereTheStageDoes", DetailModule::bass, "Crossover:", "250", 0, "120 Hz", [] (const P& p) { return p.bassFreq; }, 120.0f, "bassFreq", 120 },
        { "BassHarmonics", DetailModule::bass, "Harmonics:", "55", 0, "55", [] (const P& p) { return p.bassHarmonics; }, 0.55f, "bassHarmonics", 0.55 },
        { "BassDrive", DetailModule::bass, "Drive:", "10", 0, "10%", [] (const P& p) { return p.bassDrive; }, 0.1f, "bassDrive", 0.1 },

        { "LouderThresholdOnItsHalfDecibelGrid", DetailModule::louder, "THRESHOLD", "-18.3", 0, "-18.5 dB", [] (const P& p) { return p.compThreshold; }, -18.5f, "compThreshold", -18.5 },
        { "LouderRatio", DetailModule::louder, "RATIO", "4", 0, "4.0:1", [] (const P& p) { return p.compRatio; }, 4.0f, "compRatio", 4 },
        { "LouderAttack", DetailModule::louder, "ATTACK", "20", 0, "20.0 ms", [] (const P& p) { return p.compAttackMs; }, 20.0f, "compAttackMs", 20 },
        { "LouderRelease", DetailModule::louder, "RELEASE", "250", 0, "250 ms", [] (const P& p) { return p.compReleaseMs; }, 250.0f, "compReleaseMs", 250 },
        { "LouderKnee", DetailModule::louder, "KNEE", "6", 0, "6.0 dB", [] (const P& p) { return p.compKnee; }, 6.0f, "compKnee", 6 },
        { "LouderMakeup", DetailModule::louder, "MAKEUP", "9.5", 0, "9.5 dB", [] (const P& p) { return p.compMakeup; }, 9.5f, "compMakeup", 9.5 },
        { "LouderMix", DetailModule::louder, "MIX", "70", 0, "70%", [] (const P& p) { return p.compMix; }, 0.7f, "compMix", 0.7 },

        { "PunchAmount", DetailModule::punch, "AMOUNT", "1.5", 0, "1.50", [] (const P& p) { return p.densAmount; }, 1.5f, "densAmount", 1.5 },
        { "PunchAttack", DetailModule::punch, "ATTACK", "12.5", 0, "12.5 ms", [] (const P& p) { return p.densAttackMs; }, 12.5f, "densAttackMs", 12.5 },
        { "PunchRelease", DetailModule::punch, "RELEASE", "200", 0, "200 ms", [] (const P& p) { return p.densReleaseMs; }, 200.0f, "densReleaseMs", 200 },
        { "PunchSaturation", DetailModule::punch, "SATURATION", "40", 0, "40%", [] (const P& p) { return p.densSaturation; }, 0.4f, "densSaturation", 0.4 },
        { "PunchMix", DetailModule::punch, "MIX", "80", 0, "80%", [] (const P& p) { return p.densMix; }, 0.8f, "densMix", 0.8 },
        { "PunchTransientAtItsLowestIsMinusOne", DetailModule::punch, "TRANSIENT", "-100", 0, "-100", [] (const P& p) { return p.densTransient; }, -1.0f, "densTransient", -1 },

        { "ExciterAmount", DetailModule::exciter, "AMOUNT", "50", 0, "50%", [] (const P& p) { return p.exciterAmount; }, 0.5f, "exciterAmount", 0.5 },
        { "ExciterFrequencyBelowTheRangeIsHeldAt2000", DetailModule::exciter, "FREQUENCY", "1500", 0, "2000 Hz", [] (const P& p) { return p.exciterFreq; }, 2000.0f, "exciterFreq", 2000 },
        { "ExciterFrequencySnapsToItsHundredHertzGrid", DetailModule::exciter, "FREQUENCY", "9950", 0, "10000 Hz", [] (const P& p) { return p.exciterFreq; }, 10000.0f, "exciterFreq", 10000 },
        { "ExciterHarmonics", DetailModule::exciter, "HARMONICS", "25", 0, "25%", [] (const P& p) { return p.exciterHarmonics; }, 0.25f, "exciterHarmonics", 0.25 },
        { "ExciterMix", DetailModule::exciter, "MIX", "60", 0, "60%", [] (const P& p) { return p.exciterMix; }, 0.6f, "exciterMix", 0.6 },

        { "LimiterCeilingInDecibelsIsStoredLinear", DetailModule::limiter, "CEILING", "-6", 0, "-6.0 dB", [] (const P& p) { return p.limCeilingGain; }, 0.501187f, "limCeilingDb", -6 },
        { "LimiterInputGainInDecibelsIsStoredLinear", DetailModule::limiter, "INPUT GAIN", "6", 0, "6.0 dB", [] (const P& p) { return p.limInputGain; }, 1.995262f, "limInputGainDb", 6 },
        { "LimiterAttack", DetailModule::limiter, "ATTACK", "2.5", 0, "2.5 ms", [] (const P& p) { return p.limAttackMs; }, 2.5f, "limAttackMs", 2.5 },
        { "LimiterRelease", DetailModule::limiter, "RELEASE", "300", 0, "300 ms", [] (const P& p) { return p.limReleaseMs; }, 300.0f, "limReleaseMs", 300 },
        { "LimiterKnee", DetailModule::limiter, "KNEE", "3", 0, "3.0 dB", [] (const P& p) { return p.limKnee; }, 3.0f, "limKnee", 3 },
        { "LimiterLookahead", DetailModule::limiter, "LOOKAHEAD", "4", 0, "4.0 ms", [] (const P& p) { return p.limLookaheadMs; }, 4.0f, "limLookaheadMs", 4 },

        { "ClipAmount", DetailModule::clip, "AMOUNT", "80", 0, "80%", [] (const P& p) { return p.clipAmount; }, 0.8f, "clipAmount", 0.8 },
        { "ClipThreshold", DetailModule::clip, "THRESHOLD", "70", 0, "70%", [] (const P& p) { return p.clipThreshold; }, 0.7f, "clipThreshold", 0.7 },
        { "ClipKnee", DetailModule::clip, "KNEE", "40", 0, "40", [] (const P& p) { return p.clipKnee; }, 0.4f, "clipKnee", 0.4 },
        { "ClipDriveReachesTheStagesEighteenDecibels", DetailModule::clip, "DRIVE", "15", 0, "15.0 dB", [] (const P& p) { return p.clipDrive; }, 15.0f, "clipDrive", 15 },
        { "ClipMix", DetailModule::clip, "MIX", "50", 0, "50%", [] (const P& p) { return p.clipMix; }, 0.5f, "clipMix", 0.5 },

        { "EqHighPassAboveTheRangeIsHeldAt300", DetailModule::eq, "HP FILTER", "400", 0, "300 Hz", [] (const P& p) { return p.eqHighPassFreq; }, 300.0f, "eqHighPassFreq", 300 },
        { "EqLowShelf", DetailModule::eq, "LOW", "-3.5", 0, "-3.5 dB", [] (const P& p) { return p.eqLowShelfGain; }, -3.5f, "eqLowShelfGain", -3.5 },
        { "EqHighShelf", DetailModule::eq, "HIGH", "4.5", 0, "4.5 dB", [] (const P& p) { return p.eqHighShelfGain; }, 4.5f, "eqHighShelfGain", 4.5 },
        { "EqBandGain", DetailModule::eq, "gain 5", nullptr, 6.0, nullptr, [] (const P& p) { return p.paramEQGain[5]; }, 6.0f, "paramEQGain5", 6 },
        { "EqBandGainBelowTheRange", DetailModule::eq, "gain 0", nullptr, -12.3, nullptr, [] (const P& p) { return p.paramEQGain[0]; }, -12.0f, "paramEQGain0", -12 },
        { "EqBandQOnItsTenthGrid", DetailModule::eq, "q 5", nullptr, 3.33, nullptr, [] (const P& p) { return p.paramEQQ[5]; }, 3.3f, nullptr, 0 },
    };

    // Test names come from name, which holds only letters and digits, as gtest parameter names
    // must.
    std::string caseName (const ::testing::TestParamInfo<SliderCase>& info) { return info.param.name; }
    // Prints a case by its name in failure messages instead of as raw bytes.
    void PrintTo (const SliderCase& c, std::ostream* os) { *os << c.name; }

    juce::Slider* sliderFor (DetailWindow& window, const juce::String& row)
    {
        // The EQ's band controls have no row label. "gain 5" asks for band 5's gain slider, with
        // the index taken by getTrailingIntValue. Other rows, and these rows in any other window,
        // go through findSlider by label.
        if (auto* eq = dynamic_cast<EQDetailWindow*> (&window))
        {
            if (row.startsWith ("gain "))
                return &eq->getBandGainSlider (row.getTrailingIntValue());
            if (row.startsWith ("q "))
                return &eq->getBandQKnob (row.getTrailingIntValue());
        }
        return window.findSlider (row);
    }

    /** Every coefficient the processor derives from its parameters. */
    std::vector<float> coefficientsOf (const P& p)
    {
        std::vector<float> all;
        // Appends the raw floats of one coefficient block. The fixed call order lets two parameter
        // sets be compared element by element.
        const auto add = [&all] (const auto& plain)
        {
            // Refuses at compile time any block whose size is not a whole number of floats.
            static_assert (sizeof (plain) % sizeof (float) == 0, "plain floats only");
            const auto at = all.size();
            all.resize (at + sizeof (plain) / sizeof (float));
            std::memcpy (all.data() + at, &plain, sizeof (plain));
        };
        add (p.highPassCoeffs);
        add (p.lowShelfCoeffs);
        add (p.highShelfCoeffs);
        add (p.paramEQCoeffs);
        add (p.bassLowpass);
        add (p.sidechainHighpass);
        add (p.exciterHighpass);
        add (p.exciterLowpass);
        // The scalar one-pole coefficients go last, after the filter blocks.
        for (auto c : { p.compAttackCoeff, p.compReleaseCoeff, p.densAttackCoeff, p.densReleaseCoeff,
                        p.exciterAttackCoeff, p.exciterReleaseCoeff, p.dcBlockCoeff })
            all.push_back (c);
        return all;
    }

    ::testing::AssertionResult near (float actual, float expected)
    {
        // Relative tolerance with a floor: for an expected 0.4 the allowed error is 1e-4, and for
        // 10000 it is 1.0.
        if (std::abs (actual - expected) <= 1e-4f * std::max (1.0f, std::abs (expected)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual << " where " << expected << " was expected";
    }

    class EachDetailSlider : public DetailWindowTest,
                             public ::testing::WithParamInterface<SliderCase>
    {
    };
} // namespace

TEST_P (EachDetailSlider, WritesTheProcessorWholeAndSavesAtOnce)
{
    const auto& c = GetParam();
    auto window = open (c.module);
    auto* slider = sliderFor (*window, c.row);
    ASSERT_NE (slider, nullptr);
    // A snapshot of the settings file, so that saving shows up as a change in its bytes.
    const auto before = settingsBytes();

    // Typed cases go through the slider's text box. Band controls have none and are set directly
    // with a synchronous notification, so the processor is written before the checks below.
    if (c.typed != nullptr)
        ASSERT_TRUE (typeInto (*slider, c.typed));
    else
        slider->setValue (c.value, juce::sendNotificationSync);

    if (c.shown != nullptr)
    {
        // Reads back the text for the slider's current value, which shows the snapping: a typed
        // 1.234 reads 1.23.
        EXPECT_EQ (slider->getTextFromValue (slider->getValue()), juce::String (c.shown));
    }
    // Checked right after the edit with no pumping, because the processor's own field is written
    // synchronously.
    EXPECT_TRUE (near (c.field (*dsp), c.expected)) << "the processor's own value";

    if (c.attribute != nullptr)
    {
        EXPECT_NE (settingsBytes(), before) << "saved at once";
        EXPECT_TRUE (near ((float) storedValue (c.attribute), (float) c.stored));
    }

    // The next block runs with the new value and coefficients made from it,
    // handed over together.
    runBlock();
    EXPECT_TRUE (near (c.field (dsp->audioParameters()), c.expected)) << "the audio thread's value";
    // An exact comparison: the audio thread must receive the very coefficients the processor
    // computed along with the value.
    EXPECT_EQ (coefficientsOf (dsp->audioParameters()), coefficientsOf (*dsp));

    // Nothing was left stale: recomputing everything changes no coefficient.
    const P written = *dsp;
    // prepareToPlay recomputes every coefficient from the current parameters, so a coefficient the
    // edit failed to update would differ here.
    dsp->prepareToPlay (48000.0, 512);
    EXPECT_EQ (coefficientsOf (*dsp), coefficientsOf (written));
}

// One test per row of sliders, named through caseName.
INSTANTIATE_TEST_SUITE_P (DetailWindows, EachDetailSlider, ::testing::ValuesIn (sliders), caseName);
