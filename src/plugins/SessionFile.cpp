/*
 * Saves and restores the plug-in chain as XML. load parses the file within a nesting limit,
 * empties the chain, and recreates each described plug-in at the open device's settings with its
 * Base64 state and bypass flag. For each plug-in it creates or fails to create, it records either
 * the new node's ID or a copy of the failed entry. createXml walks those records in order: it
 * writes a fresh description and state for each node still in the chain and each kept copy
 * unchanged, then appends any slot the records do not cover. save hands that document to
 * XmlElement::writeTo.
 */
#include "plugins/SessionFile.h"

#include "base/DamagedFile.h"
#include "base/XmlNesting.h"
#include "engine/PluginChain.h"
#include "platform/ShellFolders.h"

#include <iostream>
#include <set>

namespace
{
    void writeLine (const juce::String& text)
    {
        // std::endl flushes each line, so the log keeps its order with other output.
        std::cout << text << std::endl;
    }

    // The plug-in's own bypass parameter decides when it has one, and any value not approximately
    // 0 counts as bypassed. Without such a parameter the graph node's flag decides, and a missing
    // node counts as not bypassed.
    bool slotIsBypassed (PluginChain& chain, int index)
    {
        auto* plugin = chain.getPlugin (index);
        if (plugin != nullptr)
            if (auto* bypass = plugin->getBypassParameter())
                return ! juce::approximatelyEqual (bypass->getValue(), 0.0f);

        auto* node = chain.getNode (index);
        return node != nullptr && node->isBypassed();
    }

    // Returns null for an empty slot. The description becomes a child element from
    // PluginDescription::createXml, tagged PLUGIN, which is what load looks up. The raw state goes
    // in Base64 into a State child. The bypass attribute is written only when the slot has a node,
    // and load's getBoolAttribute reads a missing one as false.
    std::unique_ptr<juce::XmlElement> createPluginXml (PluginChain& chain, int index)
    {
        auto* plugin = chain.getPlugin (index);
        if (plugin == nullptr)
            return nullptr;

        auto xml = std::make_unique<juce::XmlElement> ("Plugin");
        xml->setAttribute ("index", index);

        juce::PluginDescription description;
        plugin->fillInPluginDescription (description);
        xml->addChildElement (description.createXml().release());

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        xml->setAttribute ("stateDataSize", (int) state.getSize());

        auto* stateXml = xml->createNewChildElement ("State");
        stateXml->addTextElement (state.toBase64Encoding());

        if (chain.getNode (index) != nullptr)
            xml->setAttribute ("bypassed", slotIsBypassed (chain, index) ? "1" : "0");

        return xml;
    }

    /** JUCE's VST3 host keeps a plug-in's state as XML text behind a small
        header (AudioProcessor::copyXmlToBinary) and parses that text when the
        state is handed back, so a state from the file is measured first. */
    bool holdsXmlNestedTooDeep (const juce::MemoryBlock& state)
    {
        constexpr juce::uint32 juceXmlMagic = 0x21324356;
        const auto size = state.getSize();
        // A block of 8 bytes or fewer, or one whose first word is not the marker, is not such a
        // state and is passed on unmeasured.
        if (size <= 8 || juce::ByteOrder::littleEndianInt (state.getData()) != juceXmlMagic)
            return false;

        // The second little-endian word is the text length. A length of zero or less gives nothing
        // to measure.
        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (state.getData(), 4));
        if (length <= 0)
            return false;

        // Only bytes actually present are decoded. For example, with a 100-byte block and a stated
        // length of 500, only the 92 bytes after the header are read.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8,
                                                  juce::jmin ((int) size - 8, length));
        // A nesting depth above maxXmlNesting marks the state as one to drop.
        return deepestXmlNesting (text, maxXmlNesting) > maxXmlNesting;
    }
} // namespace

juce::File SessionFile::getDefaultSessionFile()
{
    const auto folder = platform::getDataFolder();
    // An unknown data folder yields an empty File. save then refuses it, and load finds no file to
    // read.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("default_session.sbs");
}

bool SessionFile::load (const juce::File& file, PluginChain& chain, juce::AudioPluginFormatManager& formats, juce::AudioDeviceManager& devices)
{
    // A missing file returns false before anything is touched, so the chain stays as it is.
    if (! file.existsAsFile())
        return false;

    const auto root = parseXmlFileWithinNesting (file);
    if (root == nullptr || ! root->hasTagName ("TorvelinSession"))
    {
        // Kept for the user rather than overwritten by the next save.
        damaged_file::setAside (file);
        return false;
    }

    writeLine ("Loading session from: " + file.getFullPathName());
    // Clearing happens only once the root is known to be a session, so a bad file leaves the
    // current chain and entries in place.
    chain.clearPlugins();
    entries.clear();

    auto* plugins = root->getChildByName ("Plugins");
    // A session without Plugins still counts as loaded, with the chain now empty.
    if (plugins == nullptr)
        return true;

    for (auto* pluginXml : plugins->getChildIterator())
    {
        if (! pluginXml->hasTagName ("Plugin"))
            continue;

        // An entry without a readable description is neither created nor kept, so the next save no
        // longer writes it.
        auto* descriptionXml = pluginXml->getChildByName ("PLUGIN");
        if (descriptionXml == nullptr)
            continue;

        juce::PluginDescription description;
        if (! description.loadFromXml (*descriptionXml))
            continue;

        // keep copies the whole Plugin element, with its state and bypass flag, so createXml
        // writes it back unchanged in its original position.
        auto keep = [&] { entries.push_back ({ {}, std::make_unique<juce::XmlElement> (*pluginXml) }); };

        double rate = 0.0;
        int blockSize = 0;
        if (auto* device = devices.getCurrentAudioDevice())
        {
            rate = device->getCurrentSampleRate();
            blockSize = device->getCurrentBufferSizeSamples();
        }

        juce::String error;
        auto instance = formats.createPluginInstance (description, rate, blockSize, error);
        if (instance == nullptr)
        {
            writeLine ("Failed to load plugin: " + description.name + " - " + error);
            keep();
            continue;
        }

        juce::MemoryBlock state;
        // If State is not valid Base64, or its XML is nested too deeply, it is replaced by an
        // empty block. The plug-in is then still created and added, just without its saved
        // settings.
        if (auto* stateXml = pluginXml->getChildByName ("State"))
            if (! state.fromBase64Encoding (stateXml->getAllSubText()) || holdsXmlNestedTooDeep (state))
                state.reset();
        instance->setStateInformation (state.getData(), (int) state.getSize());

        // Read before adding, so it names the plug-in about to be appended. With 2 plug-ins in the
        // chain, the new one is slot 2.
        const auto slot = chain.getNumPlugins();
        juce::String refusal;
        if (! chain.addPlugin (std::move (instance), &refusal))
        {
            writeLine ("Failed to load plugin: " + description.name + " - " + refusal);
            keep();
            continue;
        }

        if (pluginXml->getBoolAttribute ("bypassed"))
            chain.setPluginBypassed (slot, true);

        // The record holds the node ID rather than the slot, so the entry still finds its plug-in
        // after slots shift.
        if (auto* node = chain.getNode (slot))
            entries.push_back ({ node->nodeID, nullptr });

        writeLine ("Loaded plugin: " + description.name);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> SessionFile::createXml (PluginChain& chain, juce::AudioDeviceManager& devices) const
{
    auto root = std::make_unique<juce::XmlElement> ("TorvelinSession");
    root->setAttribute ("version", "1.0");
    auto* plugins = root->createNewChildElement ("Plugins");

    // The file's own order first (loaded slots and kept failures), then what this run added.
    std::set<juce::uint32> written;
    const auto numSlots = chain.getNumPlugins();

    // Maps a recorded node ID back to its current slot by a linear search, or -1 when that plug-in
    // has been removed since loading. Records that map to -1 are skipped.
    auto slotOf = [&] (juce::AudioProcessorGraph::NodeID id)
    {
        for (int i = 0; i < numSlots; ++i)
            if (auto* node = chain.getNode (i); node != nullptr && node->nodeID == id)
                return i;
        return -1;
    };

    for (auto& entry : entries)
    {
        if (entry.kept != nullptr)
        {
            plugins->addChildElement (new juce::XmlElement (*entry.kept));
            continue;
        }

        const auto slot = slotOf (entry.slot);
        if (slot < 0)
            continue;

        if (auto xml = createPluginXml (chain, slot))
        {
            plugins->addChildElement (xml.release());
            // written lets the second pass add each remaining slot once. With records A, kept X, B
            // and a chain A, B, C, the order is A, X, B, C.
            written.insert (entry.slot.uid);
        }
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto* node = chain.getNode (i);
        if (node != nullptr && written.count (node->nodeID.uid) != 0)
            continue;

        // A slot without a node is still offered to createPluginXml, which returns null when the
        // slot holds no plug-in.
        if (auto xml = createPluginXml (chain, i))
            plugins->addChildElement (xml.release());
    }

    // count is the number of Plugin children, kept entries included.
    plugins->setAttribute ("count", plugins->getNumChildElements());

    juce::String driverType;
    double sampleRate = 0.0;
    int bufferSize = 0;
    // With no open device, the type name still comes from the manager, and the rate and buffer
    // size stay 0.
    if (auto* device = devices.getCurrentAudioDevice())
    {
        driverType = device->getTypeName();
        sampleRate = device->getCurrentSampleRate();
        bufferSize = device->getCurrentBufferSizeSamples();
    }
    else
    {
        driverType = devices.getCurrentAudioDeviceType();
    }

    auto* audio = root->createNewChildElement ("AudioSettings");
    audio->setAttribute ("driverType", driverType);
    audio->setAttribute ("sampleRate", sampleRate);
    audio->setAttribute ("bufferSize", bufferSize);
    return root;
}

bool SessionFile::save (const juce::File& file, PluginChain& chain, juce::AudioDeviceManager& devices) const
{
    // The data folder may not exist yet, so the parent is created before writing.
    platform::createFolder (file.getParentDirectory());

    const auto xml = createXml (chain, devices);
    // XmlElement::writeTo writes a temporary file beside the target, flushes it
    // to disk and only then renames it over the target.
    if (file != juce::File() && xml->writeTo (file))
    {
        writeLine ("Session saved to: " + file.getFullPathName());
        return true;
    }

    writeLine ("Failed to save session!");
    return false;
}
