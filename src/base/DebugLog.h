#pragma once

#include <string>
#include <string_view>

namespace juce
{
    class File;
}

/** Appends one line to torvelin_debug.log in the data folder and echoes it to
    standard output. Lines from every thread reach both whole and in the order
    of the calls; the writing itself happens on the log writer thread.

    [any thread but the audio thread] Waits for room when the queue is full. */
void debugLog (std::string_view line);

/** [audio thread] The same, but never waits: a line that finds the queue full
    is dropped (and counted by AsyncLineWriter). */
void debugLogFromAudioThread (std::string_view line) noexcept;

/** [any thread but the audio thread] Returns once every line logged so far is written. */
void flushDebugLog();

/** Test seam: closes the log file so the next line reopens it, under whatever
    data folder is current then. Flushes first. */
void resetDebugLogForTesting();

/** The folder torvelin_debug.log lives in (the data folder, created when
    missing), or an empty File when there is none. The platform layer defines
    it, as only the platform knows the data folder: the log stands below the
    platform, so that the platform stand-in can log too. */
juce::File debugLogFolder();
