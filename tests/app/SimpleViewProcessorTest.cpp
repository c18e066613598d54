/*
 * Binds SimpleView to a real AudioEngine's MasteringDSP through ProcessorViewBackend, inside
 * temporary folders and a simulated machine. Each test drives the view and checks the processor's
 * fields, the blend stored in the settings file, the bypass calls that reach the plugin chain, and
 * the audio of a processed block.
 */
#include "app/ProcessorViewBackend.h"
#include "engine/AudioEngine.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    // The view bound to the engine's processor and chain: what it sets must
    // reach the settings file, the audio thread's next block and the chain.
    class SimpleViewOnProcessor : public ::testing::Test
    {
    protected:
        // The processor is prepared for 48 kHz blocks of 512 samples before any block is
        // processed.
        SimpleViewOnProcessor() { processor.prepareToPlay (48000.0, 512); }

        // Fills both channels with the same sine, processes the block in place and returns channel
        // 0's sample 300. The test compares this with the same formula evaluated at 300.
        float processedSample()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
            processor.processBlock (buffer);
            return buffer.getSample (0, 300);
        }

        // Returns -1 when the file does not parse or has no blend attribute, a value no real blend
        // takes.
        float savedBlend()
        {
            auto xml = juce::XmlDocument::parse (MasteringDSP::getSettingsFile());
            return xml == nullptr ? -1.0f : (float) xml->getDoubleAttribute ("blend", -1.0);
        }

        testing_support::ScopedTempFolders folders;
        platform::sim::ScopedSimulatedMachine machine;
        AudioEngine engine;
        MasteringDSP& processor = engine.masteringDSP;
        // Every bypass call is recorded in order before it is forwarded to the engine, so tests
        // can check both the sequence and the chain's state.
        std::vector<bool> chainBypass;
        ProcessorViewBackend backend { processor, [this] (bool b)
                                       {
                                           chainBypass.push_back (b);
                                           engine.setFxBypassed (b);
                                       } };
        SimpleView view { backend };
    };

    TEST_F (SimpleViewOnProcessor, BlendAndKnobReachFileAudioAndChain)
    {
        const auto input = 0.25f * std::sin (0.05f * 300.0f);

        view.applyBlend (0.6f);
        EXPECT_FLOAT_EQ (processor.blend, 0.6f);
        EXPECT_FLOAT_EQ (savedBlend(), 0.6f);
        EXPECT_TRUE (processor.enabled);
        // Applying a blend from the start state produces exactly one call, un-bypassing the chain.
        EXPECT_EQ (chainBypass, std::vector<bool> { false });

        view.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), view.getKnobHitArea().getCentre(), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, {}, {}, {}, 1, false));
        EXPECT_EQ (processor.blend, 0.0f);
        EXPECT_EQ (savedBlend(), 0.0f);
        EXPECT_FALSE (processor.enabled);
        EXPECT_EQ (chainBypass, (std::vector<bool> { false, true }));
        EXPECT_TRUE (engine.pluginChain.isFxBypassed());
        // Exact equality: while off, the sample must come out bit for bit as it went in.
        EXPECT_EQ (processedSample(), input) << "off: the audio passes untouched";

        // Turning back on restores the 0.6 remembered when the knob turned processing off.
        view.toggleProcessing();
        EXPECT_FLOAT_EQ (processor.blend, 0.6f);
        EXPECT_TRUE (processor.enabled);
        EXPECT_EQ (chainBypass, (std::vector<bool> { false, true, false }));
        EXPECT_FALSE (engine.pluginChain.isFxBypassed());
        EXPECT_NE (processedSample(), input) << "on again: the audio is processed";
    }

    // The backend must hand back the processor's published level fields unchanged.
    TEST_F (SimpleViewOnProcessor, ReadsThePublishedLevels)
    {
        processor.inLowLevel = 0.4f;
        processor.inSubLevel = 0.2f;
        processor.outTransientLevel = 0.7f;
        const auto levels = backend.getLevels();
        EXPECT_EQ (levels.low, 0.4f);
        EXPECT_EQ (levels.sub, 0.2f);
        EXPECT_EQ (levels.transient, 0.7f);
    }
} // namespace
