/*
 * Measures a detail window's effect on real audio. The engine runs on a simulated machine whose
 * player sends a tone into the cable. Every mastering stage is switched off except the one a test
 * names. A window opened on the engine's processor is then edited, and the level at the speakers
 * is measured before and after. Each measurement pumps blocks to let a change settle, then records
 * a fixed stretch.
 */
#include "DetailWindowTestSupport.h"

#include "engine/AudioEngineTestSupport.h"
#include "engine/EngineSleep.h"
#include "mastering/EQDetailWindow.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <cmath>

namespace
{
    /** The engine on a simulated machine whose applications play a tone into
        the cable, with the processor's stages off but those a test switches on,
        so a window's effect on the speakers can be measured. */
    class DetailWindowOnTheEngine : public ::testing::Test
    {
    protected:
        DetailWindowOnTheEngine()
        {
            // A no-op sleep hook, so the engine's clock never waits in real time while the
            // simulated machine is pumped.
            engine_clock::setSleepHookForTesting ([] (int) {});
            // All three default playback roles point at the cable, so the tone reaches the engine
            // whichever role the player uses.
            for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
                machine->setDefaultPlaybackEndpoint (machine->cableId(), role);
        }

        ~DetailWindowOnTheEngine() override
        {
            // The window goes first because it edits engine->masteringDSP. The sleep hook is
            // cleared only once the engine is gone.
            window.reset();
            engine.reset();
            engine_clock::setSleepHookForTesting (nullptr);
        }

        void SetUp() override
        {
            if (! detail_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        void start (double hz, float amplitude, bool MasteringParameters::*stage)
        {
            platform::sim::PlayerSettings tone;
            tone.kind = platform::sim::PlayerSettings::Kind::sine;
            tone.frequency = hz;
            tone.amplitude = amplitude;
            machine->setPlayer (tone);

            engine = std::make_unique<AudioEngine>();
            // Delayed calls are dropped, so nothing scheduled runs during a measurement.
            engine->setDelayedCallSchedulerForTesting ([] (int, std::function<void()>) {});
            mastering_test::switchAllStagesOff (engine->masteringDSP);
            // stage points to one bool member of MasteringParameters. It is switched on after
            // every stage is off, and the result is saved before initialise.
            engine->masteringDSP.*stage = true;
            engine->masteringDSP.saveSettings();
            engine->initialise();
        }

        /** Lets the change settle, then measures the speakers over a stretch. */
        float speakersRms()
        {
            // The first 20 blocks let a change settle and are thrown away. The next 20 blocks of
            // 512 samples are measured, on channel 0 only.
            machine->pumpBlocks (20);
            machine->clearRecordings();
            machine->pumpBlocks (20);
            const auto out = machine->recording (machine->endpointId ("Speakers (Realtek(R) Audio)"));
            EXPECT_EQ (out.getNumSamples(), 20 * 512);
            return out.getRMSLevel (0, 0, out.getNumSamples());
        }

        float speakersPeak()
        {
            machine->pumpBlocks (20);
            machine->clearRecordings();
            machine->pumpBlocks (20);
            const auto out = machine->recording (machine->endpointId ("Speakers (Realtek(R) Audio)"));
            // getMagnitude takes the largest absolute sample across all channels of the recording.
            return out.getMagnitude (0, out.getNumSamples());
        }

        engine_test::EngineTestEnvironment env;
        platform::sim::ScopedSimulatedMachine machine;
        std::unique_ptr<AudioEngine> engine;
        std::unique_ptr<juce::DocumentWindow> window;
    };
} // namespace

TEST_F (DetailWindowOnTheEngine, RaisingTheOneKilohertzBandRaisesAOneKilohertzToneBySixDecibels)
{
    start (1000.0, 0.1f, &MasteringParameters::paramEQEnabled);
    const auto flat = speakersRms();
    // A sine of amplitude 0.1 has an RMS of about 0.0707, so a level above 0.05 shows the tone
    // passes through.
    ASSERT_GT (flat, 0.05f);

    window = createDetailWindow (DetailModule::eq, engine->masteringDSP);
    auto& eq = dynamic_cast<EQDetailWindow&> (*window);
    eq.getBandGainSlider (5).setValue (6.0, juce::sendNotificationSync);

    const auto raised = speakersRms();
    // +6 dB is about a doubling of the RMS, with 0.3 dB of slack.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (raised / flat), 6.0f, 0.3f);

    eq.getBandGainSlider (5).setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (speakersRms() / flat), -6.0f, 0.3f);
}

TEST_F (DetailWindowOnTheEngine, LoweringTheCeilingBringsALoudToneDownToIt)
{
    start (440.0, 0.9f, &MasteringParameters::limiterEnabled);
    ASSERT_GT (speakersPeak(), 0.85f);

    window = createDetailWindow (DetailModule::limiter, engine->masteringDSP);
    ASSERT_TRUE (detail_testing::typeInto (*dynamic_cast<DetailWindow&> (*window).findSlider ("CEILING"), "-6"));

    // The limiter's envelope rides each cycle rather than clamping it, so the
    // peaks settle within a decibel of the new ceiling.
    const auto peakDb = juce::Decibels::gainToDecibels (speakersPeak());
    // -6 dB is a gain of about 0.501, so the peak must land between -7 and -5 dB.
    EXPECT_LT (peakDb, -6.0f + 1.0f);
    EXPECT_GT (peakDb, -6.0f - 1.0f) << "limited, not silenced";
}
