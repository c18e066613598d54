/*
 * Hosts plug-ins in an AudioProcessorGraph that is used for ownership and connection bookkeeping
 * only. processBlock walks a published SlotList of node references in order. A hazard pointer,
 * slotsInUse, marks the list the audio thread is on. Each edit on the message thread happens under
 * lock, rewires the graph and publishes a fresh list. The old list goes to retired until the audio
 * thread is seen off it, and a 10 ms timer retries the freeing. addPlugin settles the plug-in's
 * stereo layout before preparing it at the rate and block size stored by prepareToPlay.
 */
#include "engine/PluginChain.h"

#include <algorithm>
#include <cstdio>

namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    // One whole line per write, so that lines from other threads never interleave with it.
    void logLine (const juce::String& text)
    {
        // Built into one string first so that a single fwrite carries the whole line.
        const auto line = text.toStdString() + "\n";
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }
} // namespace

PluginChain::PluginChain()
{
    audioInputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    audioOutputNode = graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    // Publishing here makes currentSlots non-null from the start, with an empty list.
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
    // The retired and current lists are gone by now, so clearing the graph drops the last
    // references.
    graph.clear();
}

void PluginChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Stored for addPlugin, which prepares each new plug-in at these values; before the first call
    // they are 44100 Hz and 512.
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

    // Returns before announcing a list, so slotsInUse stays null and nothing waits to be freed.
    if (fxBypassed.load (std::memory_order_relaxed))
        return;

    // Announce the list before using it, then make sure it is still the
    // current one: a list replaced in between may already be freed.
    SlotList* slots = nullptr;
    do
    {
        // Example: the audio thread loads list A; an edit publishes B, sees slotsInUse still null
        // and frees A; the audio thread then stores A, but the reload returns B, so it retries
        // instead of reading freed A.
        slots = currentSlots.load();
        slotsInUse.store (slots);
    } while (slots != currentSlots.load());

    if (slots != nullptr)
    {
        // Plug-ins run in place on one buffer, so each receives the previous one's output; a
        // bypassed node is skipped entirely.
        for (const auto& node : slots->nodes)
        {
            auto* processor = node->getProcessor();

            if (processor != nullptr && ! node->isBypassed())
                processor->processBlock (buffer, midi);
        }
    }

    // Clearing the hazard lets the next freeRetiredSlotLists free whatever list was in use.
    slotsInUse.store (nullptr);
}

namespace
{
    int totalChannels (const juce::Array<juce::AudioChannelSet>& buses)
    {
        int total = 0;
        for (const auto& set : buses)
            total += set.size();
        return total;
    }

    /** Whether the plug-in takes exactly this layout and gives its buffer that many channels. */
    bool takesLayout (juce::AudioPluginInstance& plugin, const juce::AudioProcessor::BusesLayout& layout)
    {
        // Checks that the layout was accepted, reported back unchanged, and reflected in the
        // channel counts. Each call leaves the plug-in on the layout last asked for.
        return plugin.setBusesLayout (layout) && plugin.getBusesLayout() == layout
            && plugin.getTotalNumInputChannels() == totalChannels (layout.inputBuses)
            && plugin.getTotalNumOutputChannels() == totalChannels (layout.outputBuses);
    }

    void switchOffExtraBuses (juce::Array<juce::AudioChannelSet>& buses)
    {
        // Starts at index 1, so the main bus is never touched.
        for (int i = 1; i < buses.size(); ++i)
            buses.getReference (i) = juce::AudioChannelSet::disabled();
    }

    bool hasExtraBusOn (const juce::Array<juce::AudioChannelSet>& buses)
    {
        for (int i = 1; i < buses.size(); ++i)
            if (! buses[i].isDisabled())
                return true;
        return false;
    }

    /** Why a plug-in refused the chain's layout, found by asking it for parts of
        that layout: the stereo pair alone, then the extra buses alone. */
    juce::String whyNotStereo (juce::AudioPluginInstance& plugin, const juce::AudioProcessor::BusesLayout& original)
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        const auto name = plugin.getName();

        auto mainStereo = original;
        mainStereo.inputBuses.getReference (0) = stereo;
        mainStereo.outputBuses.getReference (0) = stereo;

        // Extra buses are kept as the plug-in had them, so this tests the stereo pair alone.
        if (! takesLayout (plugin, mainStereo))
        {
            auto stereoIn = original;
            stereoIn.inputBuses.getReference (0) = stereo;
            auto stereoOut = original;
            stereoOut.outputBuses.getReference (0) = stereo;

            // Each probe changes only one side, so a refusal shows which direction lacks stereo.
            const auto hasStereoIn = takesLayout (plugin, stereoIn);
            const auto hasStereoOut = takesLayout (plugin, stereoOut);

            if (! hasStereoIn && ! hasStereoOut)
                return name + " has no stereo input and output, so it cannot process the system's stereo sound.";
            if (! hasStereoIn)
                return name + " has no stereo input, so it cannot process the system's stereo sound.";
            if (! hasStereoOut)
                return name + " has no stereo output, so it cannot process the system's stereo sound.";
            return name + " cannot take a stereo input together with a stereo output.";
        }

        // The stereo pair runs: what the plug-in cannot do without is one of its extra buses.
        auto inputsOff = mainStereo;
        switchOffExtraBuses (inputsOff.inputBuses);
        auto outputsOff = mainStereo;
        switchOffExtraBuses (outputsOff.outputBuses);

        // An extra bus counts as needed only if one was on and the plug-in refuses the layout once
        // it is off.
        const auto needsInputs = hasExtraBusOn (mainStereo.inputBuses) && ! takesLayout (plugin, inputsOff);
        const auto needsOutputs = hasExtraBusOn (mainStereo.outputBuses) && ! takesLayout (plugin, outputsOff);

        // Exactly one extra input bus is called a side-chain.
        const juce::String inputs = mainStereo.inputBuses.size() == 2 ? "side-chain" : "extra inputs";
        const juce::String outputs = mainStereo.outputBuses.size() == 2 ? "extra output" : "extra outputs";

        if (needsInputs && needsOutputs)
            return name + " cannot run with its " + inputs + " or its " + outputs + " switched off.";
        if (needsInputs)
            return name + " cannot run with its " + inputs + " switched off.";
        if (needsOutputs)
            return name + " cannot run with its " + outputs + " switched off.";
        // Each group can go off alone, but not both at once.
        if (hasExtraBusOn (mainStereo.inputBuses) && hasExtraBusOn (mainStereo.outputBuses))
            return name + " cannot run with its " + inputs + " and its " + outputs + " switched off together.";
        return name + " does not run on stereo audio with every other input and output switched off.";
    }
} // namespace

juce::String PluginChain::requestStereoLayout (juce::AudioPluginInstance& plugin)
{
    const auto original = plugin.getBusesLayout();

    // Bus 0 must exist on both sides, since the layout code below writes into index 0.
    if (original.inputBuses.isEmpty())
        return plugin.getName() + " has no audio input, so it cannot process the system's sound.";
    if (original.outputBuses.isEmpty())
        return plugin.getName() + " has no audio output, so it cannot process the system's sound.";

    auto layout = original;
    // Both directions get the same treatment: main bus stereo, every other bus disabled.
    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
    {
        buses->getReference (0) = juce::AudioChannelSet::stereo();
        switchOffExtraBuses (*buses);
    }

    // Only the plug-in's own answer counts: a prepared plug-in is no longer
    // asked, and would be handed a block shaped for another layout.
    if (takesLayout (plugin, layout))
        return {};

    return whyNotStereo (plugin, original);
}

bool PluginChain::addPlugin (std::unique_ptr<juce::AudioPluginInstance> plugin, juce::String* whyNot)
{
    if (plugin == nullptr)
        return false;

    // The lock covers the graph, slotNodeIds and publishing against other edits and the timer.
    const juce::ScopedLock sl (lock);

    logLine ("Adding plugin: " + plugin->getName());
    logLine ("  Input channels: " + juce::String (plugin->getTotalNumInputChannels())
             + " Output channels: " + juce::String (plugin->getTotalNumOutputChannels()));

    // The layout is settled before the plug-in is prepared: once it runs, JUCE
    // changes only its own view of the buses, not the plug-in's. One handed
    // over already prepared is released first so that it is really asked.
    plugin->releaseResources();
    const auto refusal = requestStereoLayout (*plugin);
    // On refusal the plug-in goes with the unique_ptr, leaving the chain unchanged.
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

    // Order in slotNodeIds is processing order; new plug-ins always go last.
    slotNodeIds.add (node->nodeID);
    logLine ("  Plugin added successfully. Total plugins: " + juce::String (slotNodeIds.size()));

    // Connections first, then publishing, which is the step that lets the audio thread run the new
    // plug-in.
    rebuildConnections();
    logLine ("  Connections updated. Total connections: " + juce::String ((int) graph.getConnections().size()));

    publishSlots();
    return true;
}

void PluginChain::clearPlugins()
{
    const juce::ScopedLock sl (lock);

    // Removed nodes stay alive while a published list still holds them.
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
    // An index out of range gives nullptr, so the accessors below return false or nullptr.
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

    // The plug-in's own bypass parameter is set as well as the node flag; processBlock looks only
    // at the node flag.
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

    // With no plug-ins, channels 0 and 1 of the input node go straight to the output node.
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

    // Input, each slot in order, then output, two channels per link. Three plug-ins give 4 links
    // and 8 connections.
    connect (inputId, slotNodeIds.getFirst());

    for (int i = 0; i + 1 < slotNodeIds.size(); ++i)
        connect (slotNodeIds.getUnchecked (i), slotNodeIds.getUnchecked (i + 1));

    connect (slotNodeIds.getLast(), outputId);
}

void PluginChain::publishSlots()
{
    auto next = std::make_unique<SlotList>();
    next->nodes.reserve ((size_t) slotNodeIds.size());

    // An id no longer found in the graph is left out of the list.
    for (auto id : slotNodeIds)
        if (auto node = graph.getNodeForId (id))
            next->nodes.push_back (node);

    // The first publish has no previous list; after that, every list replaced here waits in
    // retired.
    if (auto* previous = currentSlots.exchange (next.release()))
        retired.emplace_back (previous);

    freeRetiredSlotLists();
}

void PluginChain::freeRetiredSlotLists()
{
    // A retired list is never current again, so once the audio thread is seen
    // off it, it cannot come back to it.
    const auto* inUse = slotsInUse.load();

    // Keeps only the list the audio thread was last seen on; every other retired list, and the
    // plug-ins only it held, is freed here.
    retired.erase (std::remove_if (retired.begin(),
                                   retired.end(),
                                   [inUse] (const auto& list) { return list.get() != inUse; }),
                   retired.end());

    // The timer runs only while something waits to be freed.
    if (retired.empty())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (10);
}

void PluginChain::timerCallback()
{
    // Takes the lock because retired is also changed by edits.
    const juce::ScopedLock sl (lock);
    freeRetiredSlotLists();
}
