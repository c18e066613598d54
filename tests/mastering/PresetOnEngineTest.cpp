#include "mastering/Presets.h"

#include "app/AppFixture.h"
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

namespace
{
    /** FlexASIO running on the simulated machine with a tone playing into the cable. */
    struct PresetOnRunningEngine : app_testing::AppFixtureBase, ::testing::Test
    {
        PresetOnRunningEngine()
        {
            makeCableDefaultForEveryRole();

            platform::sim::PlayerSettings tone;
            tone.kind = platform::sim::PlayerSettings::Kind::sine;
            tone.frequency = 220.0;
            tone.amplitude = 0.2f;
            machine->setPlayer (tone);

            engine.setDelayedCallSchedulerForTesting ([] (int, std::function<void()>) {});
            engine.initialise();
        }

        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        void TearDown() override { app_testing::dismissModals(); }

        /** RMS of what the speakers played in the last `frames`. */
        float recentLevel (int frames) const
        {
            const auto played = machine->recording (machine->endpointId (app_testing::speakers));
            const auto start = juce::jmax (0, played.getNumSamples() - frames);
            return played.getRMSLevel (0, start, played.getNumSamples() - start);
        }

        AudioEngine engine;
    };
} // namespace

TEST_F (PresetOnRunningEngine, ALoadedPresetChangesWhatTheSpeakersPlayAndTheSettingsFile)
{
    auto& dsp = engine.masteringDSP;
    ASSERT_EQ (machine->startedDeviceCount(), 1);
    machine->pumpBlocks (60);
    const auto before = recentLevel (20 * 512);
    ASSERT_GT (before, 0.01f);

    // A preset with every stage it holds switched off, written from a second
    // processor so the running one is untouched until the load.
    juce::File file;
    {
        MasteringDSP quiet;
        for (auto* flag : { &quiet.eqEnabled, &quiet.saturationEnabled, &quiet.bassEnabled, &quiet.compressorEnabled,
                            &quiet.densityEnabled, &quiet.limiterEnabled, &quiet.clipEnabled })
            *flag = false;
        file = folders.root.getChildFile ("Quiet.sbpreset");
        ASSERT_TRUE (Presets::writePresetFile (quiet, file).wasOk());
        dsp.compressorEnabled = dsp.limiterEnabled = true; // the second processor's saves reached the shared settings file
        dsp.saveSettings();
    }

    machine->pumpBlocks (20);
    Presets::loadFromChosenFile (dsp, file, {});
    machine->pumpBlocks (60);
    const auto after = recentLevel (20 * 512);

    EXPECT_FALSE (dsp.compressorEnabled);
    EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (after / before)), 3.0f)
        << "before " << before << ", after " << after << ": the next blocks run the loaded preset";

    const auto saved = juce::parseXML (MasteringDSP::getSettingsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("compressorEnabled"), 0);
    EXPECT_EQ (saved->getIntAttribute ("limiterEnabled"), 0);
}
