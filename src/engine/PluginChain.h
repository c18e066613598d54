#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** The hosted plug-ins, run one after another in the order they were added on
    every block, in place and fully wet, in front of the mastering processor.

    The graph owns the plug-in instances and keeps their connections in the
    shape of the chain, but it never renders: processBlock calls each plug-in
    directly.

    Edits happen on the message thread under `lock`. The audio thread never
    takes that lock: it reads an immutable list of the slots that each edit
    publishes whole. The list holds references to the graph nodes, so a plug-in
    removed from the graph lives until the audio thread has let go of every list
    that names it, and is then destroyed on the message thread. */
class PluginChain : public juce::AudioProcessor,
                    private juce::Timer
{
public:
    PluginChain();
    ~PluginChain() override;

    const juce::String getName() const override { return "PluginChain"; }

    /** Called when the device starts (never while blocks are processed). */
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;

    /** [audio thread] Runs every slot that is not bypassed on the buffer, in
        place. Never blocks, never allocates. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** Appends the plug-in as the last slot, prepared at the chain's rate and
        block size, with its main input and output stereo and every other bus
        switched off. Returns false (and destroys the plug-in, the chain left as
        it was) when it was not added; whyNot then says why, when given. */
    bool addPlugin (std::unique_ptr<juce::AudioPluginInstance> plugin, juce::String* whyNot = nullptr);

    /** Asks a plug-in that is not prepared yet for the one layout the chain runs:
        main input and output stereo, every other bus off. Empty when it took
        that layout; otherwise why not, in words for the user. */
    static juce::String requestStereoLayout (juce::AudioPluginInstance& plugin);

    /** Removes every slot. A plug-in that the audio thread may still be running
        is destroyed as soon as it has let go of it, on the message thread. */
    void clearPlugins();

    int getNumPlugins() const;
    juce::AudioProcessorGraph::Node* getNode (int index) const;
    juce::AudioPluginInstance* getPlugin (int index) const;

    bool isPluginBypassed (int index) const;
    void setPluginBypassed (int index, bool bypassed);

    /** The graph that owns the plug-ins; its connections follow the chain. */
    const juce::AudioProcessorGraph& getGraph() const { return graph; }

    /** [any thread] When set, processBlock leaves every block untouched. */
    void setFxBypassed (bool shouldBeBypassed) { fxBypassed.store (shouldBeBypassed); }
    bool isFxBypassed() const { return fxBypassed.load(); }

    /** Test seam: the number of slot lists that wait for the audio thread to let
        go of them before they (and the plug-ins only they still hold) are freed. */
    int getNumRetiredSlotListsForTesting() const { return (int) retired.size(); }

private:
    /** One published, immutable view of the slots, in processing order. */
    struct SlotList
    {
        std::vector<juce::AudioProcessorGraph::Node::Ptr> nodes;
    };

    void rebuildConnections();
    void publishSlots();
    void freeRetiredSlotLists();
    void timerCallback() override;

    juce::AudioProcessorGraph graph;
    juce::Array<juce::AudioProcessorGraph::NodeID> slotNodeIds;
    juce::AudioProcessorGraph::Node::Ptr audioInputNode, audioOutputNode;
    std::atomic<bool> fxBypassed { false };
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::CriticalSection lock;

    // The list the audio thread reads, and the one it is reading right now
    // (a hazard pointer: a list is freed only while the audio thread is not on it).
    std::atomic<SlotList*> currentSlots { nullptr };
    std::atomic<SlotList*> slotsInUse { nullptr };
    std::vector<std::unique_ptr<SlotList>> retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginChain)
};
