#pragma once

#include <juce_core/juce_core.h>

/** [any thread but the audio thread] Writes one line to standard output and
    flushes it. The line goes out in one write, so lines from several threads
    never interleave. */
void writeConsoleLine (const juce::String& text);
