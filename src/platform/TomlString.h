#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace platform
{
    /** The text as a TOML basic string, quotes included: backslash, double quote
        and control characters are escaped, so no device name can end the string
        early, break the line or add keys. */
    juce::String toTomlBasicString (const juce::String& text);

    /** The string values of a small TOML file as "section.key" -> value (keys
        before any section have no prefix). Understands comments, [section]
        headers, basic strings with their escapes, and literal strings; other
        values are kept as their raw text. Lines it cannot read are skipped. */
    std::map<juce::String, juce::String> parseTomlValues (const juce::String& text);
} // namespace platform
