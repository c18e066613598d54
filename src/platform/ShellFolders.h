#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace platform
{
    /** The shell folders the system uses. */
    enum class SpecialFolder
    {
        appData,      // per-user application data (CSIDL_APPDATA on Windows)
        documents,    // the user's documents
        profile,      // the user's profile folder (where FlexASIO.toml lives)
        commonVst3,   // the machine-wide VST3 folder ("C:\Program Files\Common Files\VST3" on Windows)
        programFiles  // where installers put programs ("C:\Program Files" on Windows)
    };

    /** [any thread but the audio thread] The folder, or an empty File when the
        platform cannot say (callers must then write nothing). */
    juce::File getSpecialFolder (SpecialFolder);

    /** The system's data folder: application data + "TORVELIN". Empty when the
        application-data folder is unknown, never a path at the filesystem root. */
    juce::File getDataFolder();

    /** Creates the folder and any missing parents; ok when it exists afterwards.
        Unlike juce::File::createDirectory alone, a parent that another thread
        creates at the same moment (the log writer at a first start) is no failure. */
    juce::Result createFolder (const juce::File& folder);

    /** Test seam: make a folder answer with the given path (an empty File means
        "unavailable"), or go back to the real one with std::nullopt. */
    void overrideSpecialFolder (SpecialFolder, std::optional<juce::File>);
} // namespace platform
