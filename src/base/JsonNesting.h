#pragma once

#include <juce_core/juce_core.h>

/** The deepest nesting of arrays and objects in JSON text, counted outside
    strings; stops counting once past stopPast. JUCE's parser recurses once per
    level, so text from outside is measured with this before it is parsed. */
int deepestJsonNesting (const juce::String& json, int stopPast);
