#include "base/JsonNesting.h"

#include "base/ParserStackGauge.h"

#include <gtest/gtest.h>

#include <random>

// As for XML: texts JUCE's JSON reader gives up on part way bring no tree
// back, so its own stack judges how deep it went before it threw. Each text
// repeats one random snippet hundreds of times.

namespace
{
    constexpr int repeats = 300;

    // Numbers end inside their piece: JUCE adds up digits, and an exponent's
    // digits, in integers a long run overflows.
    const char* const pieces[] = {
        "[", "]", "{", "}", ",", ":", "\"", "'", "\\", "\\\"", "\\'", "\\\\", "\\u", "\\u005b", "\\u0022", "-", "- ",
        "1,", "2 ", "1.5e3 ", "-7]", "true", "tru", "null", " ", "\t", "\n", "\v", "\f", "\"a\":", "'a':", "\"[\"",
        "'{'", "\"'\"", "'\"'", "x", "\xc3\xa9", "\xe3\x80\x80",
    };

    class Snippets
    {
    public:
        explicit Snippets (unsigned seed) : random (seed) {}

        /** One level or two that JUCE reads whole, then a random change to it
            now and then; or a run of random pieces. */
        juce::String next()
        {
            if (below (4) == 0)
            {
                juce::String snippet;
                for (auto n = 1 + below (9); --n >= 0;)
                    snippet << piece();
                return snippet;
            }

            // In an array: a value, then the array the next snippet fills; or
            // an object whose member is that array.
            auto snippet = below (2) == 0 ? value() + "," + gap() + "[" + gap()
                                          : "{" + gap() + "\"k\"" + gap() + ":" + gap() + "[" + gap() + value() + "," + gap();

            if (below (3) == 0)
            {
                const auto at = below (snippet.length());
                switch (below (3))
                {
                    case 0: snippet = snippet.substring (0, at) + piece() + snippet.substring (at + 1); break;
                    case 1: snippet = snippet.substring (0, at) + piece() + snippet.substring (at); break;
                    default: snippet = snippet.substring (0, at) + snippet.substring (at + 1); break;
                }
            }
            return snippet;
        }

    private:
        std::mt19937 random;

        int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
        juce::String piece() { return juce::String::fromUTF8 (pieces[below ((int) std::size (pieces))]); }
        juce::String gap() { return below (2) == 0 ? juce::String() : juce::String (" \t\n\v\f").substring (below (5), 5); }

        /** A string in either quote that holds what could mislead a count:
            brackets, the other quote, escapes. */
        juce::String value()
        {
            switch (below (4))
            {
                case 0: return "1.5e3";
                case 1: return below (2) == 0 ? "true" : "null";
                default: break;
            }

            const auto quote = below (2) == 0 ? "\"" : "'";
            static const char* const inside[] = { "[", "{", "]", "}", "\"", "'", "\\\"", "\\'", "\\\\", "\\u005b", "\\/", ",", ":" };
            juce::String text;
            for (auto n = below (6); --n >= 0;)
            {
                const juce::String c (inside[below ((int) std::size (inside))]);
                if (c != quote) // unescaped, it would end the string
                    text << c;
            }
            return quote + text + quote;
        }
    };

    juce::String nestedArrays (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }

    juce::String nestedObjects (int depth)
    {
        return juce::String::repeatedString ("{\"a\":", depth) + "1" + juce::String::repeatedString ("}", depth);
    }
} // namespace

TEST (JsonNestingAgainstJucesStack, NeverCountsLessThanJuceDescendsOnAnyText)
{
    if (const auto* why = ParserStackGauge::whyNotHere())
        GTEST_SKIP() << why;

    ParserStackGauge gauge ([] (const juce::String& text)
                            {
                                juce::var parsed;
                                juce::JSON::parse (text, parsed);
                            },
                            { nestedArrays, nestedObjects });
    ASSERT_TRUE (gauge.works()) << "JUCE's recursion did not show on its stack";
    EXPECT_NEAR (gauge.levelsReachedOn (nestedArrays (150)), 150.0, 40.0);

    // Room for what the deepest frame calls beyond the levels themselves,
    // most of all the throw that ends a reading JUCE gives up on.
    const auto slack = 12.0 + gauge.levelsReachedOn ("[x");
    constexpr int noLimit = 1 << 30;

    Snippets snippets (1215);
    for (int i = 0; i < 1500; ++i)
    {
        const auto snippet = snippets.next();
        const auto text = "[" + juce::String::repeatedString (snippet, repeats);

        // What the count refuses JUCE might read past its end.
        const auto counted = deepestJsonNesting (text, noLimit);
        if (counted > noLimit)
            continue;

        ASSERT_GE ((double) counted, gauge.levelsReachedOn (text) - slack) << "snippet: " << snippet.toStdString();
    }
}
