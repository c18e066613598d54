/*
 * Checks PluginChain, which hosts plug-ins in series inside a juce AudioProcessorGraph between its
 * audio input and output nodes. The tests cover the audio result with gain fixtures and bypass,
 * how bypass state is read back, the graph's connections and their stdout log, which rate and
 * block size new plug-ins get, state round trips, and when a removed plug-in is destroyed compared
 * with the audio thread. A concurrent test edits the chain while another thread processes,
 * checking that no block ever sees a half-done edit. Two in-process plug-ins built on
 * MinimalPluginInstance cover what the fixtures cannot: ProbePlugin reports thread and lifetime
 * facts through a shared Probe, and ShapedPlugin offers bus layouts the fixtures lack.
 */
#include "engine/PluginChain.h"

#include "engine/MinimalPluginInstance.h"

#include "app/AppTestSupport.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
    constexpr int numSamples = 256;

    // Channel 1 is shifted in phase by one radian so the two channels differ. The signal is
    // non-zero at sample 20 (0.7 * sin 1.0 ≈ 0.589 on channel 0), which the concurrent test
    // divides by.
    juce::AudioBuffer<float> makeSignal()
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, std::sin ((float) i * 0.05f + (float) ch) * 0.7f);
        return buffer;
    }

    // setGain is skipped for 0.5, and the "one gain" case still expects a factor of 0.5, so the
    // fixture starts at that gain. The result may be null, and addPlugin then returns false, which
    // the callers assert against.
    std::unique_ptr<juce::AudioPluginInstance> gain (float value)
    {
        auto plugin = fixtures::createInstance (fixtures::gainPlugin());
        if (plugin != nullptr && value != 0.5f)
            fixtures::setGain (*plugin, value);
        return plugin;
    }

    /** A plug-in of our own for what the fixtures cannot show: which thread is
        inside it, and when it dies. Its processBlock can be held open. */
    class ProbePlugin : public MinimalPluginInstance
    {
    public:
        // The Probe is shared with the test through shared_ptr, so its flags can still be read
        // after the plug-in itself has been destroyed.
        struct Probe
        {
            std::atomic<bool> destroyed { false };
            std::atomic<bool> inProcess { false };
            std::atomic<bool> processedWhileDead { false };
            std::atomic<bool> holdProcess { false };
            std::atomic<int> blocks { 0 };
        };

        explicit ProbePlugin (std::shared_ptr<Probe> p, float gainToApply = 1.0f)
            : MinimalPluginInstance ("Probe"), probe (std::move (p)), gainValue (gainToApply)
        {
        }

        // If the destructor runs while processBlock is still inside on another thread, this is
        // recorded for the test to catch.
        ~ProbePlugin() override
        {
            // The chain must have let go of us on the audio side first.
            if (probe->inProcess.load())
                probe->processedWhileDead = true;
            probe->destroyed = true;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // inProcess is set before the hold loop, so the test can wait on it to know the audio
            // thread is inside this plug-in.
            probe->inProcess = true;
            if (probe->destroyed.load())
                probe->processedWhileDead = true;
            // While holdProcess is set, the processing thread spins here, which keeps the block
            // open for as long as the test needs.
            while (probe->holdProcess.load())
                std::this_thread::yield();
            buffer.applyGain (gainValue);
            ++probe->blocks;
            probe->inProcess = false;
        }


    private:
        std::shared_ptr<Probe> probe;
        float gainValue;
    };

    // Waits on the message loop, giving up after 30 seconds by default, so work posted to the
    // message thread (such as freeing retired plug-ins) gets a chance to run.
    void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 30000)
    {
        app_testing::pumpUntil (done, timeoutMs);
    }
} // namespace

TEST (PluginChain, ProcessesEachSlotThatIsNotBypassedInPlace)
{
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());
    struct Case
    {
        const char* name;
        std::vector<float> gains;
        std::function<void (PluginChain&)> edit;
        float expectedFactor;
    };

    // Factors multiply along the chain: 0.5 * 0.8 = 0.4. Bypassing a slot removes its factor,
    // whether through the chain or through the plug-in's own bypass parameter. Indices 3 and -1
    // are out of range and change nothing.
    const std::vector<Case> cases {
        { "empty chain", {}, {}, 1.0f },
        { "one gain", { 0.5f }, {}, 0.5f },
        { "two gains in series multiply", { 0.5f, 0.8f }, {}, 0.4f },
        { "fx bypass leaves the block alone", { 0.5f, 0.8f }, [] (PluginChain& c) { c.setFxBypassed (true); }, 1.0f },
        { "a bypassed slot is skipped", { 0.5f, 0.8f }, [] (PluginChain& c) { c.setPluginBypassed (1, true); }, 0.5f },
        { "bypass set and cleared again", { 0.5f, 0.8f }, [] (PluginChain& c) { c.setPluginBypassed (0, true); c.setPluginBypassed (0, false); }, 0.4f },
        { "the plug-in's own bypass parameter counts",
          { 0.5f, 0.8f },
          [] (PluginChain& c) { c.getPlugin (0)->getBypassParameter()->setValueNotifyingHost (1.0f); },
          0.8f },
        { "out-of-range bypass does nothing", { 0.5f }, [] (PluginChain& c) { c.setPluginBypassed (3, true); c.setPluginBypassed (-1, true); }, 0.5f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        PluginChain chain;
        chain.prepareToPlay (48000.0, numSamples);

        for (auto g : tc.gains)
            ASSERT_TRUE (chain.addPlugin (gain (g)));

        if (tc.edit)
            tc.edit (chain);

        const auto input = makeSignal();
        auto buffer = input;
        juce::MidiBuffer midi;

        // Hosted VST3 parameter changes reach the plug-in with the next block.
        chain.processBlock (buffer, midi);
        // Each block starts from a fresh copy of the input, so the checked buffer reflects a
        // single pass with the parameters already applied.
        buffer = input;
        chain.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * tc.expectedFactor, 1.0e-6f) << "ch " << ch << " i " << i;

        // When nothing should process the audio, the bytes must match exactly, which is stricter
        // than ASSERT_NEAR.
        if (tc.expectedFactor == 1.0f)
        {
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * numSamples));
        }
    }
}

TEST (PluginChain, BypassStateIsReadBackFromTheNodeAndTheParameter)
{
    // No prepareToPlay is needed here. Bypass is mirrored into the plug-in's bypass parameter, as
    // 1 when on and 0 when off.
    PluginChain chain;
    ASSERT_TRUE (chain.addPlugin (gain (0.5f)));

    EXPECT_FALSE (chain.isPluginBypassed (0));
    chain.setPluginBypassed (0, true);
    EXPECT_TRUE (chain.isPluginBypassed (0));
    EXPECT_FLOAT_EQ (1.0f, chain.getPlugin (0)->getBypassParameter()->getValue());
    chain.setPluginBypassed (0, false);
    EXPECT_FALSE (chain.isPluginBypassed (0));
    EXPECT_FLOAT_EQ (0.0f, chain.getPlugin (0)->getBypassParameter()->getValue());

    // Out-of-range indices read as not bypassed and give null nodes and null plug-ins.
    EXPECT_FALSE (chain.isPluginBypassed (1));
    EXPECT_EQ (nullptr, chain.getNode (1));
    EXPECT_EQ (nullptr, chain.getPlugin (-1));
}

TEST (PluginChain, ConnectionsFollowTheChainAndAreLogged)
{
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());
    PluginChain chain;
    const auto& graph = chain.getGraph();
    EXPECT_TRUE (graph.getConnections().empty()); // the constructor makes none

    // The graph's IO nodes have channels once the device has prepared the chain.
    testing::internal::CaptureStdout();
    chain.prepareToPlay (48000.0, numSamples);
    // The preparation log is thrown away, so that only the lines from each addPlugin are checked.
    testing::internal::GetCapturedStdout();

    // Builds the expected order of the chain: the audio input node, then each slot's node in slot
    // order, then the audio output node.
    auto expectChainShape = [&]
    {
        std::vector<juce::AudioProcessorGraph::NodeID> order;
        for (auto* node : graph.getNodes())
            if (auto* io = dynamic_cast<juce::AudioProcessorGraph::AudioGraphIOProcessor*> (node->getProcessor()))
                if (io->getType() == juce::AudioProcessorGraph::AudioGraphIOProcessor::audioInputNode)
                    order.push_back (node->nodeID);
        for (int i = 0; i < chain.getNumPlugins(); ++i)
            order.push_back (chain.getNode (i)->nodeID);
        for (auto* node : graph.getNodes())
            if (auto* io = dynamic_cast<juce::AudioProcessorGraph::AudioGraphIOProcessor*> (node->getProcessor()))
                if (io->getType() == juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode)
                    order.push_back (node->nodeID);

        ASSERT_EQ (order.size(), (size_t) chain.getNumPlugins() + 2);
        // Each adjacent pair is linked on both channels, so n plug-ins give 2 * (n + 1)
        // connections.
        EXPECT_EQ (graph.getConnections().size(), 2 * (order.size() - 1));
        for (size_t i = 0; i + 1 < order.size(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (graph.isConnected ({ { order[i], ch }, { order[i + 1], ch } })) << "link " << i << " ch " << ch;
    };

    for (int n = 1; n <= 3; ++n)
    {
        testing::internal::CaptureStdout();
        ASSERT_TRUE (chain.addPlugin (gain (0.5f)));
        // The first plug-in reports 2 * 2 = 4 connections, and the third reports 8.
        const auto log = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));

        EXPECT_EQ (log[0], "Adding plugin: TvGain");
        EXPECT_EQ (log[1], "  Input channels: 2 Output channels: 2");
        EXPECT_EQ (log[2], "  Plugin added successfully. Total plugins: " + juce::String (n));
        EXPECT_EQ (log[3], "  Connections updated. Total connections: " + juce::String (2 * (n + 1)));
        expectChainShape();
    }

    testing::internal::CaptureStdout();
    chain.clearPlugins();
    const auto log = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));

    EXPECT_EQ (0, chain.getNumPlugins());
    // After clearing, only the input and output nodes are left, and they are joined directly on
    // both channels. The expected lines end with an empty entry for the final line break.
    EXPECT_EQ (2, graph.getNumNodes());
    const juce::StringArray expected { "Setting up DIRECT passthrough (no plugins)",
                                       "  Channel 0 connection: SUCCESS",
                                       "  Channel 1 connection: SUCCESS",
                                       "  Total connections after setup: 2",
                                       "" };
    EXPECT_EQ (log, expected);
    expectChainShape();
}

TEST (PluginChain, EmptyPluginIsRefusedSilently)
{
    PluginChain chain;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (chain.addPlugin (nullptr));
    // A null plug-in is turned down without writing anything to stdout.
    EXPECT_EQ ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ (0, chain.getNumPlugins());
}

TEST (PluginChain, PluginsArePreparedAtTheLastPreparedRateAndBlockSize)
{
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());
    PluginChain chain;
    // Added before any prepareToPlay, the plug-in gets 44100 Hz and 512 samples.
    ASSERT_TRUE (chain.addPlugin (gain (0.5f)));
    EXPECT_EQ (44100.0, chain.getPlugin (0)->getSampleRate());
    EXPECT_EQ (512, chain.getPlugin (0)->getBlockSize());

    testing::internal::CaptureStdout();
    chain.prepareToPlay (96000.0, 128);
    const auto log = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));
    EXPECT_EQ (log[0], "prepareToPlay called - setting up audio connections");

    ASSERT_TRUE (chain.addPlugin (gain (0.5f)));
    EXPECT_EQ (96000.0, chain.getPlugin (1)->getSampleRate());
    EXPECT_EQ (128, chain.getPlugin (1)->getBlockSize());
    // Preparing at 96000 Hz and 128 samples reaches the plug-in added later, and the first plug-in
    // is re-prepared too. Two plug-ins give 2 * (2 + 1) = 6 connections.
    EXPECT_EQ (96000.0, chain.getPlugin (0)->getSampleRate()); // the graph re-prepared the first
    EXPECT_EQ (4 + 2, (int) chain.getGraph().getConnections().size());
}

TEST (PluginChain, StateTakenFromASlotRestoresTheSameStateInANewInstance)
{
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());
    PluginChain chain;
    chain.prepareToPlay (48000.0, numSamples);
    ASSERT_TRUE (chain.addPlugin (gain (1.5f)));

    // Let the parameter change reach the plug-in.
    auto buffer = makeSignal();
    juce::MidiBuffer midi;
    // This one block lets the 1.5 gain reach the plug-in before its state is saved.
    chain.processBlock (buffer, midi);

    juce::MemoryBlock saved;
    chain.getPlugin (0)->getStateInformation (saved);

    auto fresh = gain (0.5f);
    ASSERT_NE (fresh, nullptr);
    juce::MemoryBlock freshState;
    fresh->getStateInformation (freshState);
    EXPECT_NE (saved, freshState); // every instance has its own tag

    // Once the saved state is loaded, the fresh instance reports the same bytes back.
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    fresh->getStateInformation (restored);
    EXPECT_EQ (saved, restored);

    chain.clearPlugins();
    ASSERT_TRUE (chain.addPlugin (std::move (fresh)));
    const auto input = makeSignal();
    buffer = input;
    chain.processBlock (buffer, midi);
    // Added after the clear, the restored instance applies 1.5 from its very first block.
    EXPECT_NEAR (buffer.getSample (0, 10), input.getSample (0, 10) * 1.5f, 1.0e-6f);
}

TEST (PluginChain, ARemovedPluginLivesUntilTheAudioThreadLetsGoOfIt)
{
    auto probe = std::make_shared<ProbePlugin::Probe>();
    auto chain = std::make_unique<PluginChain>();
    ASSERT_TRUE (chain->addPlugin (std::make_unique<ProbePlugin> (probe)));

    // The hold keeps the audio thread inside processBlock while the plug-ins are cleared from this
    // thread.
    probe->holdProcess = true;
    std::thread audio ([&]
    {
        auto buffer = makeSignal();
        juce::MidiBuffer midi;
        chain->processBlock (buffer, midi);
    });

    while (! probe->inProcess.load())
        std::this_thread::yield();

    // With the plug-in still running on the audio thread, the chain keeps the old slot list as
    // retired instead of destroying it.
    chain->clearPlugins();
    EXPECT_EQ (0, chain->getNumPlugins());
    EXPECT_FALSE (probe->destroyed.load()) << "destroyed while the audio thread runs it";
    EXPECT_EQ (1, chain->getNumRetiredSlotListsForTesting());

    probe->holdProcess = false;
    audio.join();

    // Once the block finishes, the retired list is freed through the message loop, so messages
    // must be pumped before the plug-in is destroyed.
    pumpMessagesUntil ([&] { return probe->destroyed.load(); });
    EXPECT_TRUE (probe->destroyed.load());
    EXPECT_FALSE (probe->processedWhileDead.load());
    EXPECT_EQ (0, chain->getNumRetiredSlotListsForTesting());

    // Without a block running, a removed plug-in goes at once.
    auto second = std::make_shared<ProbePlugin::Probe>();
    // With no block in flight, clearPlugins destroys the plug-in before it returns.
    ASSERT_TRUE (chain->addPlugin (std::make_unique<ProbePlugin> (second)));
    chain->clearPlugins();
    EXPECT_TRUE (second->destroyed.load());
}

TEST (PluginChain, EditsWhileAnotherThreadProcessesNeverShowHalfDone)
{
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());
    PluginChain chain;
    chain.prepareToPlay (48000.0, numSamples);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> badBlocks { 0 };

    // Every slot halves the signal, so a whole view of the chain gives 0.5^n for
    // one n across the whole block.
    std::thread audio ([&]
    {
        const auto input = makeSignal();
        auto buffer = input;
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            buffer.makeCopyOf (input, true);
            chain.processBlock (buffer, midi);

            const float factor = buffer.getSample (0, 20) / input.getSample (0, 20);
            // Every slot halves the signal, and slot 0 may be bypassed, so a whole view of the
            // chain gives 1, 0.5, 0.25 or 0.125. Halving a float is exact, so exact equality is
            // fair. Each sample must then show the same factor as sample 20.
            bool ok = factor == 1.0f || factor == 0.5f || factor == 0.25f || factor == 0.125f;
            for (int ch = 0; ch < 2 && ok; ++ch)
                for (int i = 0; i < numSamples && ok; ++i)
                    ok = buffer.getSample (ch, i) == input.getSample (ch, i) * factor;
            if (! ok)
                ++badBlocks;
            ++blocks;
        }
    });

    std::vector<std::shared_ptr<ProbePlugin::Probe>> probes;

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        // Each cycle adds 1 to 3 halving slots and, on every fourth cycle, bypasses slot 0, so the
        // audio thread sees chains of many lengths.
        const int count = 1 + cycle % 3;
        for (int i = 0; i < count; ++i)
        {
            probes.push_back (std::make_shared<ProbePlugin::Probe>());
            ASSERT_TRUE (chain.addPlugin (std::make_unique<ProbePlugin> (probes.back(), 0.5f)));
        }
        if (cycle % 4 == 0)
            chain.setPluginBypassed (0, true);
        chain.clearPlugins();
        // Running the message loop briefly lets retired slot lists be freed during the loop, not
        // only at the end.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // A few rounds with real plug-ins too.
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        ASSERT_TRUE (chain.addPlugin (gain (0.5f)));
        ASSERT_TRUE (chain.addPlugin (gain (0.5f)));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        chain.clearPlugins();
    }

    stop = true;
    audio.join();
    // After the audio thread stops, messages are pumped until every retired list is gone. Only
    // then is each probe expected to be destroyed.
    pumpMessagesUntil ([&] { return chain.getNumRetiredSlotListsForTesting() == 0; });

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (0, badBlocks.load());
    for (auto& p : probes)
    {
        EXPECT_TRUE (p->destroyed.load());
        EXPECT_FALSE (p->processedWhileDead.load());
    }
}

namespace
{
    /** In-process plug-ins with buses the fixtures do not have. Each halves its main input. */
    class ShapedPlugin : public MinimalPluginInstance
    {
    public:
        enum class Shape
        {
            generator,         // an output only
            keyMustStayOn,     // a side-chain that cannot be switched off
            switchableAuxOut,  // a 5.1 aux output, on by default, that may go off
            auxOutMustStayOn,  // the same aux output, which cannot go off
            keyAndAuxOnBoth,   // a side-chain and an aux output, neither of which can go off
            monoInStereoOut,   // a mono input feeding a stereo output, nothing else
        };

        explicit ShapedPlugin (Shape s) : MinimalPluginInstance ("Shaped", busesFor (s)), shape (s) {}

        // A missing side-chain or aux bus counts as on. Shapes that insist on a bus refuse any
        // layout that switches it off, and the mono shape accepts only mono in with stereo out.
        bool isBusesLayoutSupported (const BusesLayout& layout) const override
        {
            const auto keyOn = layout.inputBuses.size() < 2 || ! layout.getChannelSet (true, 1).isDisabled();
            const auto auxOn = layout.outputBuses.size() < 2 || ! layout.getChannelSet (false, 1).isDisabled();
            switch (shape)
            {
                case Shape::keyMustStayOn:    return keyOn;
                case Shape::auxOutMustStayOn: return auxOn;
                case Shape::keyAndAuxOnBoth:  return keyOn && auxOn;
                case Shape::monoInStereoOut:
                    return layout.getMainInputChannelSet() == juce::AudioChannelSet::mono()
                        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
                case Shape::generator:
                case Shape::switchableAuxOut: break;
            }
            return true;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // Only the main input bus is halved. The other buses are left alone, so the factor
            // seen on the stereo pair is 0.5.
            getBusBuffer (buffer, true, 0).applyGain (0.5f);
        }

    private:
        // The switchable and must-stay-on aux shapes share these buses: a stereo in and out plus a
        // 5.1 aux. They differ only in isBusesLayoutSupported.
        static BusesProperties busesFor (Shape s)
        {
            const auto stereo = juce::AudioChannelSet::stereo();
            switch (s)
            {
                case Shape::generator:
                    return BusesProperties().withOutput ("Out", stereo, true);
                case Shape::keyMustStayOn:
                    return BusesProperties().withInput ("In", stereo, true).withInput ("Key", stereo, true).withOutput ("Out", stereo, true);
                case Shape::keyAndAuxOnBoth:
                    return BusesProperties().withInput ("In", stereo, true).withInput ("Key", stereo, true).withOutput ("Out", stereo, true).withOutput ("Aux", stereo, true);
                case Shape::monoInStereoOut:
                    return BusesProperties().withInput ("In", juce::AudioChannelSet::mono(), true).withOutput ("Out", stereo, true);
                case Shape::switchableAuxOut:
                case Shape::auxOutMustStayOn:
                    break;
            }
            return BusesProperties().withInput ("In", stereo, true).withOutput ("Out", stereo, true).withOutput ("Aux", juce::AudioChannelSet::create5point1(), true);
        }

        const Shape shape;
    };

    struct LayoutCase
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginInstance>()> make;
        bool added;
        const char* reason; // the refusal's reason, for the user
    };

    void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

    const juce::AudioChannelSet stereo = juce::AudioChannelSet::stereo();

    std::function<std::unique_ptr<juce::AudioPluginInstance>()> shaped (ShapedPlugin::Shape s)
    {
        // The shape is captured by value, so each call builds a new plug-in of that shape.
        return [s] { return std::make_unique<ShapedPlugin> (s); };
    }

    const LayoutCase layoutCases[] = {
        { "StereoOnly", [] { return fixtures::createInstance (fixtures::gainPlugin()); }, true, "" },
        { "SideChainOnByDefault", [] { return fixtures::createInstance (fixtures::sidechainPlugin()); }, true, "" },
        { "MonoOnly", [] { return fixtures::createInstance (fixtures::monoPlugin()); }, false,
          "TvMono has no stereo input and output, so it cannot process the system's stereo sound." },
        { "MonoInStereoOut", shaped (ShapedPlugin::Shape::monoInStereoOut), false,
          "Shaped has no stereo input, so it cannot process the system's stereo sound." },
        { "GeneratorWithoutInput", shaped (ShapedPlugin::Shape::generator), false,
          "Shaped has no audio input, so it cannot process the system's sound." },
        { "SideChainThatMustStayOn", shaped (ShapedPlugin::Shape::keyMustStayOn), false,
          "Shaped cannot run with its side-chain switched off." },
        { "AuxOutputThatMustStayOn", shaped (ShapedPlugin::Shape::auxOutMustStayOn), false,
          "Shaped cannot run with its extra output switched off." },
        { "SideChainAndAuxOutputThatMustStayOn", shaped (ShapedPlugin::Shape::keyAndAuxOnBoth), false,
          "Shaped cannot run with its side-chain or its extra output switched off." },
        { "AuxOutputThatMayBeSwitchedOff", shaped (ShapedPlugin::Shape::switchableAuxOut), true, "" },
    };

    class PluginChainLayout : public ::testing::TestWithParam<LayoutCase>
    {
    };
} // namespace

// A plug-in runs only with its main buses stereo and nothing else switched on;
// one that cannot is refused with the reason, and the chain is left as it was.
TEST_P (PluginChainLayout, APluginRunsOnTheStereoPairOrIsRefusedLeavingTheChainAlone)
{
    const auto& c = GetParam();
    // A fresh plug-in is built for each case, so the cases never share an instance.
    auto plugin = c.make();
    ASSERT_NE (plugin, nullptr);

    PluginChain chain;
    chain.prepareToPlay (48000.0, numSamples);
    auto probe = std::make_shared<ProbePlugin::Probe>();
    // A 0.8 probe goes in first, so a refused addition must leave a chain that already has one
    // slot.
    ASSERT_TRUE (chain.addPlugin (std::make_unique<ProbePlugin> (probe, 0.8f)));

    juce::String whyNot;
    testing::internal::CaptureStdout();
    EXPECT_EQ (chain.addPlugin (std::move (plugin), &whyNot), c.added);
    const auto log = juce::String (testing::internal::GetCapturedStdout());

    EXPECT_EQ (chain.getNumPlugins(), c.added ? 2 : 1);
    // The connections must match the resulting slot count, so a refused plug-in leaves no links
    // behind.
    EXPECT_EQ ((int) chain.getGraph().getConnections().size(), 2 * (chain.getNumPlugins() + 1));
    if (c.added)
    {
        EXPECT_TRUE (whyNot.isEmpty()) << whyNot;
        // An accepted plug-in must end up with stereo main buses and two channels in total each
        // way, so any side-chain or aux bus has been switched off.
        const auto layout = chain.getPlugin (1)->getBusesLayout();
        EXPECT_EQ (layout.getMainInputChannelSet(), stereo);
        EXPECT_EQ (layout.getMainOutputChannelSet(), stereo);
        EXPECT_EQ (chain.getPlugin (1)->getTotalNumInputChannels(), 2);
        EXPECT_EQ (chain.getPlugin (1)->getTotalNumOutputChannels(), 2);
    }
    else
    {
        EXPECT_EQ (whyNot, juce::String (c.reason));
        // The reason handed back is also logged behind a "  REFUSED: " prefix.
        EXPECT_TRUE (log.contains ("  REFUSED: " + whyNot)) << log;
    }

    // Audio flows through both channels alike, also after the device restarts.
    const auto factor = c.added ? 0.8f * 0.5f : 0.8f;
    for (auto rate : { 48000.0, 44100.0 })
    {
        testing::internal::CaptureStdout();
        // Releasing and preparing again at a different rate stands in for a device restart, and
        // audio must still flow unchanged afterwards.
        chain.releaseResources();
        chain.prepareToPlay (rate, numSamples);
        testing::internal::GetCapturedStdout();

        const auto input = makeSignal();
        auto buffer = input;
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * factor, 1.0e-6f) << "rate " << rate << " ch " << ch << " i " << i;
    }
}

// Test names come straight from the case names, which already contain only letters.
INSTANTIATE_TEST_SUITE_P (Buses, PluginChainLayout, ::testing::ValuesIn (layoutCases), [] (const auto& info) { return std::string (info.param.name); });
