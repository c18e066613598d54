#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    /** [any thread] The folders a full plug-in scan searches, in this order: the
        machine-wide VST3 folder, the application-data folder + "VST3", and the
        Waves "Plug-Ins V14", "V15" and "V16" folders under the program files.
        A folder the platform cannot name is an empty File. */
    juce::Array<juce::File> getPluginSearchFolders();

    /** [any thread] True for what may hold a VST3 plug-in: a name ending in
        ".vst3", a file on Windows, a bundle folder (or a stray file) elsewhere. */
    bool looksLikeVst3 (const juce::File&);

    /** [any thread] Everything named like a VST3 plug-in below folder, at any
        depth, in the order found, neither sorted nor de-duplicated. On Windows
        these are files only; elsewhere a plug-in is a bundle folder, which is
        listed and never descended into. Each real folder is visited once, so a
        link back up the tree cannot make the walk endless. */
    juce::Array<juce::File> findVst3PluginsBelow (const juce::File& folder);
} // namespace platform
