#include "engine/PluginChain.h"

#include <algorithm>
#include <cstdio>

namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    // One whole line per write, so that lines from other threads never interleave with it.
    void logLine (const juce::String& text)
    {
        const auto line = text.toStdString() + "\n";
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }
} // namespace

PluginChain::PluginChain()
{
    audioInputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    audioOutputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    publishSlots();
}

PluginChain::~PluginChain()
{
    // The engine removes its audio callback before the chain goes, so no block
    // can be running here.
    jassert (slotsInUse.load() == nullptr);
    stopTimer();

    // The published lists only share the nodes: let go of them first so that
    // clearing the graph is what destroys the plug-ins.
    delete currentSlots.exchange (nullptr);
    retired.clear();

    audioInputNode = nullptr;
    audioOutputNode = nullptr;
    graph.clear();
}

void PluginChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    graph.prepareToPlay (sampleRate, blockSize);

    logLine ("prepareToPlay called - setting up audio connections");
    rebuildConnections();
}

void PluginChain::releaseResources()
{
    graph.releaseResources();
}

void PluginChain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (fxBypassed.load (std::memory_order_relaxed))
        return;

    // Announce the list before using it, then make sure it is still the
    // current one: a list replaced in between may already be freed.
    SlotList* slots = nullptr;
    do
    {
        slots = currentSlots.load();
        slotsInUse.store (slots);
    } while (slots != currentSlots.load());

    if (slots != nullptr)
    {
        for (const auto& node : slots->nodes)
        {
            auto* processor = node->getProcessor();

            if (processor != nullptr && ! node->isBypassed())
                processor->processBlock (buffer, midi);
        }
    }

    slotsInUse.store (nullptr);
}

juce::String PluginChain::requestStereoLayout (juce::AudioPluginInstance& plugin)
{
    auto layout = plugin.getBusesLayout();

    if (layout.inputBuses.isEmpty())
        return plugin.getName() + " has no audio input, so it cannot process the system's sound.";
    if (layout.outputBuses.isEmpty())
        return plugin.getName() + " has no audio output, so it cannot process the system's sound.";

    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (int i = 0; i < buses->size(); ++i)
            buses->getReference (i) = i == 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();

    // Only the plug-in's own answer counts: a prepared plug-in is no longer
    // asked, and would be handed a block shaped for another layout.
    if (! plugin.setBusesLayout (layout) || plugin.getBusesLayout() != layout
        || plugin.getTotalNumInputChannels() != 2 || plugin.getTotalNumOutputChannels() != 2)
        return plugin.getName() + " cannot run on stereo audio with its side-chain and extra inputs and outputs switched off.";

    return {};
}

bool PluginChain::addPlugin (std::unique_ptr<juce::AudioPluginInstance> plugin, juce::String* whyNot)
{
    if (plugin == nullptr)
        return false;

    const juce::ScopedLock sl (lock);

    logLine ("Adding plugin: " + plugin->getName());
    logLine ("  Input channels: " + juce::String (plugin->getTotalNumInputChannels())
             + " Output channels: " + juce::String (plugin->getTotalNumOutputChannels()));

    // The layout is settled before the plug-in is prepared: once it runs, JUCE
    // changes only its own view of the buses, not the plug-in's. One handed
    // over already prepared is released first so that it is really asked.
    plugin->releaseResources();
    const auto refusal = requestStereoLayout (*plugin);
    if (refusal.isNotEmpty())
    {
        logLine ("  REFUSED: " + refusal);
        if (whyNot != nullptr)
            *whyNot = refusal;
        return false;
    }

    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    auto node = graph.addNode (std::move (plugin));

    if (node == nullptr)
    {
        logLine ("  FAILED to add plugin to graph!");
        if (whyNot != nullptr)
            *whyNot = "The plug-in could not be added to the chain.";
        return false;
    }

    slotNodeIds.add (node->nodeID);
    logLine ("  Plugin added successfully. Total plugins: " + juce::String (slotNodeIds.size()));

    rebuildConnections();
    logLine ("  Connections updated. Total connections: " + juce::String ((int) graph.getConnections().size()));

    publishSlots();
    return true;
}

void PluginChain::clearPlugins()
{
    const juce::ScopedLock sl (lock);

    for (auto id : slotNodeIds)
        graph.removeNode (id);

    slotNodeIds.clear();
    rebuildConnections();
    publishSlots();
}

int PluginChain::getNumPlugins() const
{
    return slotNodeIds.size();
}

juce::AudioProcessorGraph::Node* PluginChain::getNode (int index) const
{
    if (! juce::isPositiveAndBelow (index, slotNodeIds.size()))
        return nullptr;

    return graph.getNodeForId (slotNodeIds.getUnchecked (index));
}

juce::AudioPluginInstance* PluginChain::getPlugin (int index) const
{
    if (auto* node = getNode (index))
        return dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor());

    return nullptr;
}

bool PluginChain::isPluginBypassed (int index) const
{
    if (auto* node = getNode (index))
        return node->isBypassed();

    return false;
}

void PluginChain::setPluginBypassed (int index, bool bypassed)
{
    auto* node = getNode (index);

    if (node == nullptr)
        return;

    if (auto* processor = node->getProcessor())
        if (auto* bypassParameter = processor->getBypassParameter())
            bypassParameter->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

    node->setBypassed (bypassed);
}

void PluginChain::rebuildConnections()
{
    for (const auto& connection : graph.getConnections())
        graph.removeConnection (connection);

    const auto inputId = audioInputNode->nodeID;
    const auto outputId = audioOutputNode->nodeID;

    if (slotNodeIds.isEmpty())
    {
        logLine ("Setting up DIRECT passthrough (no plugins)");

        for (int channel = 0; channel < 2; ++channel)
        {
            const bool made = graph.addConnection ({ { inputId, channel }, { outputId, channel } });
            logLine ("  Channel " + juce::String (channel) + " connection: " + (made ? "SUCCESS" : "FAILED"));
        }

        logLine ("  Total connections after setup: " + juce::String ((int) graph.getConnections().size()));
        return;
    }

    auto connect = [this] (juce::AudioProcessorGraph::NodeID from, juce::AudioProcessorGraph::NodeID to)
    {
        for (int channel = 0; channel < 2; ++channel)
            graph.addConnection ({ { from, channel }, { to, channel } });
    };

    connect (inputId, slotNodeIds.getFirst());

    for (int i = 0; i + 1 < slotNodeIds.size(); ++i)
        connect (slotNodeIds.getUnchecked (i), slotNodeIds.getUnchecked (i + 1));

    connect (slotNodeIds.getLast(), outputId);
}

void PluginChain::publishSlots()
{
    auto next = std::make_unique<SlotList>();
    next->nodes.reserve ((size_t) slotNodeIds.size());

    for (auto id : slotNodeIds)
        if (auto node = graph.getNodeForId (id))
            next->nodes.push_back (node);

    if (auto* previous = currentSlots.exchange (next.release()))
        retired.emplace_back (previous);

    freeRetiredSlotLists();
}

void PluginChain::freeRetiredSlotLists()
{
    // A retired list is never current again, so once the audio thread is seen
    // off it, it cannot come back to it.
    const auto* inUse = slotsInUse.load();

    retired.erase (std::remove_if (retired.begin(),
                                   retired.end(),
                                   [inUse] (const auto& list) { return list.get() != inUse; }),
                   retired.end());

    if (retired.empty())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (10);
}

void PluginChain::timerCallback()
{
    const juce::ScopedLock sl (lock);
    freeRetiredSlotLists();
}
