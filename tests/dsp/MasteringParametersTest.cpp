/*
 * Checks the setters, the macro knobs and the helpers of MasteringDSP against fixed expected
 * values. Every test runs inside a ScopedMasteringEnvironment, whose data folder holds the
 * settings file. The main test is driven by a table of OperationCase entries. Each case calls one
 * operation on a prepared processor and compares members through pointers to members. It then
 * constructs a second processor, which reads the file the first one wrote, and expects the same
 * values. The remaining tests cover the ceiling's dB read-back, the time coefficient formula, the
 * frequency limiter, the settingsLoaded gate on saving, and the values a processor starts with
 * when there is no file.
 */
#include "MasteringTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using mastering_test::ScopedMasteringEnvironment;

namespace
{
    using P = MasteringParameters;

    // One float member of MasteringParameters, reached through a pointer to member, and the value
    // it must hold after the operation. The pointer is applied to MasteringDSP objects, so the
    // same entry checks the live processor and the restarted one.
    struct Expectation
    {
        float P::*member;
        float value;
    };

    // The label feeds SCOPED_TRACE so a failure names its case. flags defaults to empty, so only
    // cases that touch a bool need to list it.
    struct OperationCase
    {
        const char* label;
        std::function<void (MasteringDSP&)> apply;
        std::vector<Expectation> floats;
        std::vector<std::pair<bool P::*, bool>> flags = {};
    };

    // setMax is expected to leave the ceiling at -0.1 dB whatever the knob says: 10^(-0.1/20) is
    // about 0.98855, both for 0 and for 100.
    const float ceilingOfSetMax = std::pow (10.0f, -0.1f / 20.0f);

    // Setters clamp into their ranges; for example setEqHighPassFreq(10) becomes 20 and 500
    // becomes 300, and setLimCeilingDb(-20) is held at -6 dB, stored as the gain 0.501187. Macro
    // numbers: warmth 100 gives a satDrive of 0.4 and 150 gives 0.6, that is 0.004 per unit of the
    // unclamped knob. Punch 300 gives 2, not 2.4, so densAmount has its own top of 2. Clip 200
    // gives a drive of 18. LOUDER 150 behaves exactly like 100. Exciter 0.05 gives an amount of
    // 0.0005 and turns the exciter on, while 0 turns it off.
    const std::vector<OperationCase> operationCases = {
        // setters: clamp, store
        { "setEqHighPassFreq low", [] (MasteringDSP& d) { d.setEqHighPassFreq (10); }, { { &P::eqHighPassFreq, 20 } } },
        { "setEqHighPassFreq high", [] (MasteringDSP& d) { d.setEqHighPassFreq (500); }, { { &P::eqHighPassFreq, 300 } } },
        { "setEqHighPassFreq inside", [] (MasteringDSP& d) { d.setEqHighPassFreq (42.5f); }, { { &P::eqHighPassFreq, 42.5f } } },
        { "setEqLowShelfFreq", [] (MasteringDSP& d) { d.setEqLowShelfFreq (1000); }, { { &P::eqLowShelfFreq, 300 } } },
        { "setEqLowShelfGain", [] (MasteringDSP& d) { d.setEqLowShelfGain (-20); }, { { &P::eqLowShelfGain, -12 } } },
        { "setEqHighShelfFreq", [] (MasteringDSP& d) { d.setEqHighShelfFreq (100); }, { { &P::eqHighShelfFreq, 2000 } } },
        { "setEqHighShelfGain", [] (MasteringDSP& d) { d.setEqHighShelfGain (7); }, { { &P::eqHighShelfGain, 6 } } },
        { "setBassFreq", [] (MasteringDSP& d) { d.setBassFreq (200); }, { { &P::bassFreq, 120 } } },
        { "setCompAttackMs", [] (MasteringDSP& d) { d.setCompAttackMs (0.01f); }, { { &P::compAttackMs, 0.1f } } },
        { "setCompReleaseMs", [] (MasteringDSP& d) { d.setCompReleaseMs (5); }, { { &P::compReleaseMs, 10 } } },
        { "setDensAttackMs", [] (MasteringDSP& d) { d.setDensAttackMs (60); }, { { &P::densAttackMs, 50 } } },
        { "setDensReleaseMs", [] (MasteringDSP& d) { d.setDensReleaseMs (1); }, { { &P::densReleaseMs, 10 } } },
        { "setLimCeilingDb -20", [] (MasteringDSP& d) { d.setLimCeilingDb (-20); }, { { &P::limCeilingGain, std::pow (10.0f, -6.0f / 20.0f) } } },
        { "setLimCeilingDb +3", [] (MasteringDSP& d) { d.setLimCeilingDb (3); }, { { &P::limCeilingGain, 1.0f } } },
        { "setLimAttackMs", [] (MasteringDSP& d) { d.setLimAttackMs (0.1f); }, { { &P::limAttackMs, 0.5f } } },
        { "setLimReleaseMs", [] (MasteringDSP& d) { d.setLimReleaseMs (1000); }, { { &P::limReleaseMs, 500 } } },
        { "setLimLookaheadMs", [] (MasteringDSP& d) { d.setLimLookaheadMs (9); }, { { &P::limLookaheadMs, 5 } } },

        // macros: derived from the raw knob value, except LOUDER
        { "setWarmth 100", [] (MasteringDSP& d) { d.setWarmth (100); }, { { &P::warmthSlider, 100 }, { &P::satDrive, 0.4f } } },
        { "setWarmth 150", [] (MasteringDSP& d) { d.setWarmth (150); }, { { &P::warmthSlider, 100 }, { &P::satDrive, 0.6f } } },
        { "setWarmth -5", [] (MasteringDSP& d) { d.setWarmth (-5); }, { { &P::warmthSlider, 0 }, { &P::satDrive, 0 } } },
        { "setLouder 0", [] (MasteringDSP& d) { d.setLouder (0); }, { { &P::louderSlider, 0 }, { &P::compThreshold, -6 }, { &P::compRatio, 1.5f }, { &P::compMakeup, 0 }, { &P::compMix, 0.5f } } },
        { "setLouder 100", [] (MasteringDSP& d) { d.setLouder (100); }, { { &P::louderSlider, 100 }, { &P::compThreshold, -30 }, { &P::compRatio, 12 }, { &P::compMakeup, 18 }, { &P::compMix, 1 } } },
        { "setLouder 150", [] (MasteringDSP& d) { d.setLouder (150); }, { { &P::louderSlider, 100 }, { &P::compThreshold, -30 }, { &P::compRatio, 12 }, { &P::compMakeup, 18 }, { &P::compMix, 1 } } },
        { "setPunch 100", [] (MasteringDSP& d) { d.setPunch (100); }, { { &P::punchSlider, 100 }, { &P::densAmount, 0.8f } } },
        { "setPunch 300", [] (MasteringDSP& d) { d.setPunch (300); }, { { &P::punchSlider, 100 }, { &P::densAmount, 2 } } },
        { "setMax 0", [] (MasteringDSP& d) { d.setMax (0); }, { { &P::maxSlider, 0 }, { &P::limCeilingGain, ceilingOfSetMax } } },
        { "setMax 100", [] (MasteringDSP& d) { d.setMax (100); }, { { &P::maxSlider, 100 }, { &P::limCeilingGain, ceilingOfSetMax } } },
        { "setClip 100", [] (MasteringDSP& d) { d.setClip (100); }, { { &P::clipSlider, 100 }, { &P::clipAmount, 1 }, { &P::clipDrive, 12 } } },
        { "setClip 200", [] (MasteringDSP& d) { d.setClip (200); }, { { &P::clipSlider, 100 }, { &P::clipAmount, 1 }, { &P::clipDrive, 18 } } },
        { "setExciter 0", [] (MasteringDSP& d) { d.setExciter (0); }, { { &P::exciterSlider, 0 }, { &P::exciterAmount, 0 } }, { { &P::exciterEnabled, false } } },
        { "setExciter 0.05", [] (MasteringDSP& d) { d.setExciter (0.05f); }, { { &P::exciterSlider, 0.05f }, { &P::exciterAmount, 0.0005f } }, { { &P::exciterEnabled, true } } },
    };
} // namespace

// Each case is prepared at 48 kHz before its operation, so setters that recompute time
// coefficients have a sample rate to use.
TEST (MasteringParameters, SettersAndMacrosClampStoreAndSurviveARestart)
{
    for (const auto& c : operationCases)
    {
        SCOPED_TRACE (c.label);
        // A fresh environment per case keeps one case's saved file from being loaded by the next
        // case's restarted processor.
        ScopedMasteringEnvironment env;

        MasteringDSP dsp;
        dsp.prepareToPlay (48000.0, 512);
        c.apply (dsp);

        // It is constructed after apply, so it sees only what the operation saved. An operation
        // that did not save would leave it at construction values and fail the second check.
        MasteringDSP restarted; // reads the file the operation wrote
        for (const auto& e : c.floats)
        {
            // The tolerance is relative with a floor of 1. A value of 300 allows 0.003, while
            // 0.0005 allows 1e-5. The round-trip check is ten times tighter, because a reload must
            // reproduce the stored float almost exactly.
            EXPECT_NEAR (dsp.*e.member, e.value, 1e-5f * std::max (1.0f, std::abs (e.value)));
            EXPECT_NEAR (restarted.*e.member, dsp.*e.member, 1e-6f * std::max (1.0f, std::abs (e.value)));
        }
        // Flags are compared exactly, both on the live processor and after the reload.
        for (const auto& [member, value] : c.flags)
        {
            EXPECT_EQ (dsp.*member, value);
            EXPECT_EQ (restarted.*member, value);
        }
    }
}

// getLimCeilingDb turns the linear gain into dB with a floor of -100. A gain of 1e-7 would be -140
// dB, so it reads as -100, like 0 and negative gains.
TEST (MasteringParameters, CeilingReadsBackInDecibelsWithAFloor)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;

    dsp.setLimCeilingDb (-20);
    // This is 10^(-6/20): the -20 dB request is clamped to the -6 dB end first.
    EXPECT_NEAR (dsp.limCeilingGain, 0.501187f, 1e-5f);
    EXPECT_NEAR (dsp.getLimCeilingDb(), -6.0f, 1e-4f);

    for (float gain : { 0.0f, -1.0f, 1e-7f })
    {
        dsp.limCeilingGain = gain;
        EXPECT_EQ (dsp.getLimCeilingDb(), -100.0f) << gain;
    }
}

// The expected coefficient is exp(-1 / (rate * ms / 1000)); for example, 10 ms at 44.1 kHz gives
// exp(-1/441), about 0.99773. Setting either time of a pair recomputes both coefficients, so a
// value written straight into the other member is picked up as well.
TEST (MasteringParameters, TimeSettersRecomputeBothCoefficientsOfTheirPair)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.prepareToPlay (44100.0, 256);

    const auto expected = [] (float ms) { return std::exp (-1.0f / (44100.0f * ms * 0.001f)); };

    dsp.compAttackMs = 3.0f; // written directly, picked up by the next compressor time setter
    dsp.setCompReleaseMs (5);
    // 5 ms is below the 10 ms floor of the compressor release.
    EXPECT_EQ (dsp.compReleaseMs, 10.0f);
    EXPECT_FLOAT_EQ (dsp.compReleaseCoeff, expected (10.0f));
    EXPECT_FLOAT_EQ (dsp.compAttackCoeff, expected (3.0f));

    dsp.densReleaseMs = 80.0f;
    dsp.setDensAttackMs (2);
    EXPECT_FLOAT_EQ (dsp.densAttackCoeff, expected (2.0f));
    EXPECT_FLOAT_EQ (dsp.densReleaseCoeff, expected (80.0f));
}

// A coefficient of 0 makes the envelope equal its input on the next sample. Zero, negative and NaN
// times all map to it, and a real time gives a value strictly between 0 and 1.
TEST (MasteringParameters, TimesThatAreNotPositiveFollowAtOnceInsteadOfDiverging)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.prepareToPlay (48000.0, 512);

    for (float ms : { 0.0f, -5.0f, std::nanf ("") })
        EXPECT_EQ (dsp.timeCoefficient (ms), 0.0f) << ms;

    const auto c = dsp.timeCoefficient (10.0f);
    EXPECT_GT (c, 0.0f);
    EXPECT_LT (c, 1.0f);
}

// Every input, including NaN, negatives and Nyquist itself, must land strictly between 0 and
// Nyquist. 9900 Hz is below the lowest Nyquist here (22050), so it must pass unchanged.
TEST (MasteringParameters, FilterFrequenciesStayInsideNyquist)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        dsp.prepareToPlay (rate, 512);
        const auto nyquist = (float) rate / 2.0f;
        for (float hz : { -100.0f, 0.0f, std::nanf (""), 1e9f, nyquist, 9900.0f })
        {
            const auto limited = dsp.limitFilterFrequency (hz);
            EXPECT_GT (limited, 0.0f) << hz;
            EXPECT_LT (limited, nyquist) << hz;
        }
        EXPECT_EQ (dsp.limitFilterFrequency (9900.0f), 9900.0f);
    }
}

// While settingsLoaded is false, setters still change values but create no file. After it is set,
// one setter is enough to write a regular file.
TEST (MasteringParameters, NothingIsSavedBeforeTheSettingsWereLoaded)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.settingsLoaded = false; // as inside the constructor, before loadSettings

    dsp.setWarmth (10);
    dsp.setEqHighPassFreq (100);
    EXPECT_FALSE (MasteringDSP::getSettingsFile().exists());

    dsp.settingsLoaded = true;
    dsp.setWarmth (10);
    EXPECT_TRUE (MasteringDSP::getSettingsFile().existsAsFile());
}

// The processor counts as loaded even though no file exists. Several of these values differ from
// the defaults the reader uses for an empty file.
TEST (MasteringParameters, ConstructionValuesWithoutAFile)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;

    EXPECT_TRUE (dsp.settingsLoaded);
    EXPECT_TRUE (dsp.enabled);
    EXPECT_FALSE (dsp.clipEnabled);
    EXPECT_EQ (dsp.eqHighPassFreq, 159.0f);
    EXPECT_EQ (dsp.limCeilingGain, 0.9885f);
    EXPECT_EQ (dsp.paramEQGain[9], 3.5f);
    EXPECT_EQ (dsp.paramEQQ[4], 1.41f);
    EXPECT_EQ (dsp.compThreshold, -25.2f);
    EXPECT_FALSE (MasteringDSP::getSettingsFile().exists()); // loading writes nothing
}
