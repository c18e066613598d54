/*
 * Checks that platform::toTomlBasicString wraps text in double quotes and escapes it.
 * platform::parseTomlValues must then read it back, giving a map keyed "section.key" with raw
 * string values.
 */
#include "platform/TomlString.h"

#include <gtest/gtest.h>

TEST (TomlString, EscapesWhatWouldBreakTheStringAndReadsItBack)
{
    struct Case
    {
        juce::String raw;
        juce::String escaped;
    };

    const Case cases[] = {
        { "Speakers (Realtek(R) Audio)", "\"Speakers (Realtek(R) Audio)\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\path", "\"C:\\\\path\"" },
        { "a\nb\tc\rd", "\"a\\nb\\tc\\rd\"" },
        { juce::String::charToString (0x01) + "x" + juce::String::charToString (0x7f), "\"\\u0001x\\u007F\"" },
        { juce::CharPointer_UTF8 ("Kopfh\xc3\xb6rer"), juce::CharPointer_UTF8 ("\"Kopfh\xc3\xb6rer\"") },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (platform::toTomlBasicString (c.raw), c.escaped);
        // CR LF line endings and a trailing "# two" comment must not leak into the values. The
        // value under [output] is read back as "output.device".
        const auto values = platform::parseTomlValues ("[output]\r\ndevice = " + c.escaped + "\r\nchannels = 2 # two\r\n");
        EXPECT_EQ (values.at ("output.device"), c.raw);
        EXPECT_EQ (values.at ("output.channels"), "2");
    }
}

TEST (TomlString, ReadsSectionsLiteralStringsAndSkipsBrokenLines)
{
    // A key before any section has no prefix. The single-quoted literal is taken as written. The
    // unterminated basic string drops only its own key, and the next line is still read under
    // [input].
    const auto values = platform::parseTomlValues ("backend = 'Windows WASAPI'\n# comment\n[input]\ndevice = \"unterminated\nchannels = 2\n");
    EXPECT_EQ (values.at ("backend"), "Windows WASAPI");
    EXPECT_EQ (values.count ("input.device"), 0u);
    EXPECT_EQ (values.at ("input.channels"), "2");
}
