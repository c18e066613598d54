#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Finds what one VST3 file or bundle holds in a process of its own: this same
    executable, started in examine mode, asks JUCE's VST3 format and writes the
    descriptions it found to a result file that the caller names.

    Examining a plug-in runs the plug-in's own code (its factory, usually its
    constructor). In a separate process a plug-in that crashes or hangs there
    takes down only that process, which the caller can end at any time; and
    JUCE's process-wide module lists, which have no lock, are never used by two
    threads of the application at once. */
class PluginExaminer
{
public:
    /** The command-line option that starts examine mode:
        <executable> --examine-vst3 <plug-in path> <result file> */
    static constexpr const char* commandLineOption = "--examine-vst3";

    /** Set in the environment of every examining process (to the path it is to
        examine). A program that links the scanner but does not answer the
        option would otherwise scan again in each child, and each of those would
        start another: a process that carries it starts no examinations. */
    static constexpr const char* examiningVariable = "TORVELIN_EXAMINING_PLUGIN";

    enum class Outcome
    {
        finished,      // the process reported; found holds what it reported (possibly nothing)
        crashed,       // the process crashed (or was killed) without reporting
        noAnswer,      // the process ended by itself without reporting
        abandoned,     // shouldStop asked for the end; the process was killed
        couldNotStart, // the executable could not be started
        refused        // this process is itself an examining one: nothing was started
    };

    /** [any thread] Examines pluginPath in a new process of executable and waits
        for it, asking shouldStop every few milliseconds; when it answers true the
        process is killed at once. Found descriptions are appended to found. */
    static Outcome examine (const juce::File& executable,
                            const juce::String& pluginPath,
                            juce::OwnedArray<juce::PluginDescription>& found,
                            const std::function<bool()>& shouldStop);

    /** [any thread] The executable that examines: the running one. */
    static juce::File getDefaultExecutable();

    /** [any thread] True when this process was started to examine a plug-in
        (its environment carries examiningVariable). Such a process that reaches
        examine has not answered the option and gets Outcome::refused. */
    static bool isExaminingProcess();

    /** True when the process's arguments (without the program name) ask for
        examine mode. */
    static bool isExamineCommand (const juce::StringArray& arguments);

    /** Examine mode, on the process's main thread before anything else of the
        application has started: examines the plug-in, writes the result file
        whole (or not at all) and returns the process's exit code. */
    static int runExamineCommand (const juce::StringArray& arguments);

    /** The text of a result file, and back (false: not a result). */
    static juce::String createResultText (const juce::OwnedArray<juce::PluginDescription>&);
    static bool parseResultText (const juce::String&, juce::OwnedArray<juce::PluginDescription>&);
};
