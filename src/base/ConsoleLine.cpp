/*
 * Writes one text line plus newline to standard output, then flushes.
 */
#include "base/ConsoleLine.h"

#include <cstdio>

void writeConsoleLine (const juce::String& text)
{
    // Newline is appended first, so text and newline leave in one fwrite call.
    const auto line = text.toStdString() + "\n";
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
}
