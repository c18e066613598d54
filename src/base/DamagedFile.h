#pragma once

#include <juce_core/juce_core.h>

/** For readers of the files the system keeps in the data folder: a file that
    exists but cannot be read is moved aside before anything is written in its
    place, so that what the user had is never lost to the next save.

    The copy stays in the same folder under a name that says it is damaged and
    when it was found, e.g. "plugins.damaged-20240131-094512.xml"; one line in
    the debug log says where it went. The caller then goes on as if the file
    were missing. [any thread but the audio thread] */
namespace damaged_file
{
    /** Moves the file aside (or, when it cannot be moved, copies it) and logs
        the line. Returns the damaged copy, or an empty File when none could be
        made. */
    juce::File setAside (const juce::File& file);

    /** The name setAside gives a file damaged at that time, before any number
        that keeps it apart from an earlier copy of the same second. */
    juce::String nameFor (const juce::File& file, juce::Time when);
} // namespace damaged_file
