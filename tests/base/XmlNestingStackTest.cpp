#include "base/XmlNesting.h"

#include "base/ParserStackGauge.h"

#include <gtest/gtest.h>

#include <random>

// The count promises never to fall below the depth JUCE's parser reaches on
// any text, including texts it reads on through errors and then throws away.
// No tree comes back from those to measure, so JUCE's own stack is the judge.
// Texts repeat one random snippet hundreds of times, so a snippet that fools
// the count shows as hundreds of levels.

namespace
{
    constexpr int repeats = 300;

    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    }

    // Pieces of markup, whole and broken, as a text crafted to fool a count
    // would mix them.
    const char* const pieces[] = {
        "<", ">", "/", "/>", "</", "</a>", "<a>", "<a", "< a", "a", "b", "\xc3\xa9", "\xe4\xb8\xad", "=", "\"", "'",
        " ", "\t", "\n", "\v", "\f", "\r", "\r\n", "<!--", "-->", "<!-- x -->", "<?", "?>", "<?p?>", "<![CDATA[",
        "]]>", "<!", "&", ";", "#", "&amp;", "&lt;", "&GT;", "&#60;", "&#x3C;", "&#", "&#x", "b=\"</c>\"",
        "b='/>'", "b=\"<!--\"", "c=\"'\"", "x", "9", "-", ":", "_", ".",
    };

    juce::String randomSnippet (std::mt19937& random)
    {
        std::uniform_int_distribution<int> length (1, 9);
        std::uniform_int_distribution<std::size_t> piece (0, std::size (pieces) - 1);

        juce::String snippet;
        const auto n = length (random);
        for (int i = 0; i < n; ++i)
            snippet << juce::String::fromUTF8 (pieces[piece (random)]);
        return snippet;
    }

    /** An opening tag as JUCE reads it, with one character then replaced. */
    juce::String brokenTag (std::mt19937& random)
    {
        const char* const gaps[] = { "", " ", "\f", "\v", "\t\r\n", "<!--c-->", "<?p?>", " <!--<a>--> " };
        std::uniform_int_distribution<std::size_t> gap (0, std::size (gaps) - 1);
        const auto g = [&] { return juce::String (gaps[gap (random)]); };

        auto tag = "<" + g() + "a" + g() + "b" + g() + "=" + g() + "\"</c>\"" + g() + "c='<d>'" + g() + ">";

        std::uniform_int_distribution<int> at (0, tag.length() - 1);
        std::uniform_int_distribution<std::size_t> piece (0, std::size (pieces) - 1);
        const auto where = at (random);
        return tag.substring (0, where) + juce::String::fromUTF8 (pieces[piece (random)]) + tag.substring (where + 1);
    }
} // namespace

TEST (XmlNestingAgainstJucesStack, NeverCountsLessThanJuceDescendsOnAnyText)
{
    if (const auto* why = ParserStackGauge::whyNotHere())
        GTEST_SKIP() << why;

    ParserStackGauge gauge ([] (const juce::String& text) { juce::XmlDocument (text).getDocumentElement(); }, { nested });
    ASSERT_TRUE (gauge.works()) << "JUCE's recursion did not show on its stack";
    EXPECT_NEAR (gauge.levelsReachedOn (nested (150)), 150.0, 3.0);

    // Room for what the deepest frame calls (an allocation, a string built)
    // beyond the levels themselves.
    constexpr double slack = 12.0;
    constexpr int noLimit = 1 << 30;

    std::mt19937 random (20261215);
    for (int i = 0; i < 1500; ++i)
    {
        const auto snippet = i % 3 == 0 ? brokenTag (random) : randomSnippet (random);
        const auto text = "<R>" + juce::String::repeatedString (snippet, repeats);

        // What the count refuses is safe whatever it is, and may be a text
        // JUCE never finishes reading.
        const auto counted = deepestXmlNesting (text, noLimit);
        if (counted > noLimit)
            continue;

        ASSERT_GE ((double) counted, gauge.levelsReachedOn (text) - slack) << "snippet: " << snippet.toStdString();
    }
}
