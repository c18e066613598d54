#pragma once

#include <juce_core/juce_core.h>

/** The text of update_torvelin.bat, the command script that installs a
    verified package once this process has ended and then starts the system
    again. Only local paths and this process's identifier go into it, never
    anything the update server sent. [any thread] */
class InstallScript
{
public:
    struct Paths
    {
        juce::String appFolder;  // the running executable's folder, without a trailing separator
        juce::String executable; // the running executable's full path
        juce::String package;    // the installer (installer way) or the unpacked folder (archive way)
    };

    /** How many one-second waits for this process to end before the script
        gives up and installs nothing. */
    static constexpr int maxWaitSeconds = 60;

    /** The script for running a downloaded installer, or an empty text when a
        path cannot be written into a script safely. */
    static juce::String forInstaller (const Paths&, juce::uint32 processId);

    /** The script for copying an unpacked archive over the application folder,
        with a backup that is put back when copying fails; empty as above. */
    static juce::String forArchive (const Paths&, juce::uint32 processId);

    /** A path as one quoted word of a command script: in double quotes, with
        each % doubled so that nothing in it expands. Empty when the path is
        empty or holds a double quote or a control character. */
    static juce::String quote (const juce::String& path);

    /** Writes the text as 8-bit UTF-8 without a byte-order mark. The lines
        of the text already end in CR LF. */
    static bool write (const juce::File&, const juce::String& text);
};
