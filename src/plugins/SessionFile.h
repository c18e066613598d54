#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class PluginChain;

/** default_session.sbs: the plug-in chain carried from one run to the next, each
    plug-in with its description, state and bypass flag, plus the audio settings
    of the run (written for information only).

    A plug-in that cannot be brought back (uninstalled, damaged, refused by the
    chain) keeps its entry: the next save writes it back unchanged in its place,
    so one failed start does not lose the user's chain.

    Message thread only. Lines go to standard output. */
class SessionFile
{
public:
    SessionFile() = default;

    /** "default_session.sbs" in the data folder (empty when the data folder is unknown). */
    static juce::File getDefaultSessionFile();

    /** Rebuilds the chain from the file: the chain is emptied, then each plug-in
        is created synchronously at the device's current rate and block size (0
        and 0 with no device open), given its state and appended. False, with the
        chain untouched, when the file is missing or is not a session. */
    bool load (const juce::File&, PluginChain&, juce::AudioPluginFormatManager&, juce::AudioDeviceManager&);

    /** The document for the chain as it is now, with the entries that failed to load kept in place. */
    std::unique_ptr<juce::XmlElement> createXml (PluginChain&, juce::AudioDeviceManager&) const;

    /** Writes createXml to the file through a temporary file that then takes its
        place, so a crash mid-write leaves the previous session whole. */
    bool save (const juce::File&, PluginChain&, juce::AudioDeviceManager&) const;

private:
    /** One Plugin entry of the file that was loaded: either a live slot of the
        chain (by node ID, never reused within the chain's graph) or the entry
        as read, kept because its plug-in could not be restored. */
    struct Entry
    {
        juce::AudioProcessorGraph::NodeID slot;
        std::unique_ptr<juce::XmlElement> kept;
    };
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (SessionFile)
};
