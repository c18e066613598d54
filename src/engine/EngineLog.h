#pragma once

#include "base/DebugLog.h"

#include <juce_core/juce_core.h>

/** Message-thread helpers for the engine's lines in the debug log. */
namespace engine_log
{
    inline void log (const juce::String& line) { debugLog (line.toStdString()); }
    inline void log (const char* line) { debugLog (line); }

    /** A number in "%f" form (six decimals). */
    inline juce::String sixDecimals (double value) { return juce::String::formatted ("%f", value); }
} // namespace engine_log
