#include "base/JsonNesting.h"

#include "base/ScopedCharacterLocale.h"
#include "update/UpdateInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr int limit = 32; // what the update check and the machine description allow
    constexpr int beyond = limit + 1;
    constexpr int unlimited = 1 << 20; // deeper than any text here
    constexpr int refused = unlimited + 1;

    int treeDepth (const juce::var& v)
    {
        int deepest = 0;

        if (auto* array = v.getArray())
        {
            for (auto& element : *array)
                deepest = std::max (deepest, treeDepth (element));
            return deepest + 1;
        }

        if (auto* object = v.getDynamicObject())
        {
            for (auto& property : object->getProperties())
                deepest = std::max (deepest, treeDepth (property.value));
            return deepest + 1;
        }

        return 0;
    }

    juce::String fromBytes (const std::string& bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    std::string printable (const std::string& bytes)
    {
        std::string out;
        for (const auto c : bytes)
        {
            const auto b = (unsigned char) c;
            if (b >= 0x20 && b < 0x7f)
                out += c;
            else
                out += juce::String::formatted ("\\x%02x", b).toStdString();
        }
        return out;
    }

    /** Where counting stops changes nothing but that it stops: text of the
        given depth (or refused) counts the same up to any limit. */
    void expectStopsPastAnyLimit (const std::string& text, int depth)
    {
        const auto json = fromBytes (text);
        for (const auto stopPast : { 0, 1, depth - 1, depth, limit })
        {
            if (stopPast >= 0)
            {
                EXPECT_EQ (deepestJsonNesting (json, stopPast), depth == refused || depth > stopPast ? stopPast + 1 : depth)
                    << "stopping past " << stopPast << ": " << printable (text);
            }
        }
    }

    struct Case
    {
        const char* name;
        std::string text;
        int depth;
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    const std::string deepBrackets (60000, '[');

    const Case cases[] = {
        { "Empty", "", 0 },
        { "OnlyWhiteSpace", " \t\r\n\v\f", 0 },
        { "NotAContainer", "\"[[[[\"", 0 },
        { "EmptyArrayAndObject", " [ ] ", 1 },
        { "Nested", "{\"a\":[1,{\"b\":[]},[[\"x\"]]],\"c\":{}}", 4 },
        { "TrailingCommas", "[[1,],{\"a\":[],},]", 3 },
        { "WhiteSpaceOfEveryKind", "\v[\f[\r\n\t]\v,\f-\t5 ]\f", 2 },
        { "TextAfterTheDocumentIsNotRead", "{}[[[[[[", 1 },
        // What a quote of one kind hides from a quote of the other.
        { "SingleQuotedStringWithBrackets", "['[[[[', \"]]]\", '{\"', [[]]]", 3 },
        { "CraftedUpdateReply", "{\"version\":\"9.9\",\"versionCode\":99999,\"x\":['\"'," + deepBrackets, beyond },
        { "DoubleQuoteEscapedInSingleQuotes", "['\\\"[[[', [[]]]", 3 },
        { "SingleQuoteEscapedInDoubleQuotes", "[\"\\'[[[\", [[]]]", 3 },
        { "EscapedQuoteKeepsTheStringOpen", "[\"\\\"[[[\\\\\", [[]]]", 3 },
        { "EscapedBackslashEndsTheEscape", "[\"\\\\\", [[]]]", 3 },
        { "UnicodeEscapes", "[\"\\u005b\\u007B\\u0022\", [[]]]", 3 },
        // Where JUCE throws it descends no further.
        { "SingleQuotedPropertyName", "{'a':[[[[]]]]}", 1 },
        { "UnquotedPropertyName", "{a:[[[[]]]]}", 1 },
        { "EmptyPropertyName", "{\"\":[[[[]]]]}", 1 },
        { "MissingColon", "{\"a\" [[[[]]]]}", 1 },
        { "MissingComma", "[[] [[[]]]]", 2 },
        { "UnterminatedDoubleQuotedString", "[[\"[[[[", 2 },
        { "UnterminatedSingleQuotedString", "[['[[[[", 2 },
        { "EscapeAtTheEnd", "[[\"abc\\", 2 },
        { "UnicodeEscapeCutShort", "[[\"\\u00", 2 },
        { "UnicodeEscapeNotHex", "[\"\\u00g0[[[[\"]", 1 },
        { "UnicodeEscapeOfZero", "[\"\\u0000\", [[[]]]]", 1 },
        { "WordThatIsNoLiteral", "[tru, [[[]]]]", 1 },
        { "LiteralRunOn", "[truex, [[[]]]]", 1 },
        { "NumberRunOn", "[1x, [[[]]]]", 1 },
        { "SecondDecimalPoint", "[1.5.2, [[[]]]]", 1 },
        { "ExponentWithoutDigits", "[1e, [[[]]]]", 1 },
        { "Numbers", "[-1, - 2, 3.5e-3, 4E+2, -0.5, 007, 1e5, [[]]]", 3 },
        { "OpenedAtTheEnd", "[[[", 3 },
        // An object keeps only the last of a repeated name; JUCE went deep all the same.
        { "RepeatedPropertyName", "{\"a\":[[[]]],\"a\":1}", 4 },
        // After '-' JUCE takes the next character as a digit unchecked.
        { "MinusBeforeABracket", "[-[[[[[]]]]]]", beyond },
        { "MinusAtTheEnd", "[-", beyond },
        { "MinusAndWhiteSpaceAtTheEnd", "[- \n", beyond },
        { "MinusInsideAString", "[\"-\", '-', [[]]]", 3 },
        // Text that is not well-formed UTF-8 is read as JUCE reads it.
        { "OverlongBracketsJuceDecodes", "\xc1\x9b\xc1\x9b\xc1\x9d\xc1\x9d", 2 },
        { "OverlongDecimalPoint", "[1\xc0\xae" "5, [[]]]", 3 },
        { "CutShortSequenceInsideAString", "[\"\xe2\x82\", [[]]]", 3 },
        // ... except where JUCE would read past the end of the text.
        { "CutShortWhiteSpaceAtTheEnd", "[1,\xc9", beyond },
        { "CutShortBracketAtTheEnd", "[\xe1\x9d", beyond },
        { "CutShortDecimalPointAtTheEnd", "[1\xe0\xae", beyond },
    };

    class JsonNesting : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (JsonNesting, CountsHowDeepJuceGoesAndNeverLess)
{
    const auto& c = GetParam();
    const auto text = fromBytes (c.text);
    EXPECT_EQ (deepestJsonNesting (text, limit), c.depth);

    if (c.depth > limit)
    {
        juce::var reply;
        EXPECT_FALSE (UpdateInfo::parseReply (text, reply));
        return; // JUCE would overflow its stack or read past the end
    }

    expectStopsPastAnyLimit (c.text, c.depth);

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).wasOk())
    {
        EXPECT_LE (treeDepth (parsed), c.depth);
    }
}

INSTANTIATE_TEST_SUITE_P (Texts, JsonNesting, ::testing::ValuesIn (cases), [] (const auto& info) { return std::string (info.param.name); });

TEST (JsonNestingLimit, StopsCountingPastTheLimitWithoutOverflowing)
{
    const auto deep = juce::String::repeatedString ("[", 100000);
    EXPECT_EQ (deepestJsonNesting (deep, limit), beyond);
    EXPECT_EQ (deepestJsonNesting (deep, 200000), 100000);
    EXPECT_EQ (deepestJsonNesting (deep, std::numeric_limits<int>::max()), 100000);
    EXPECT_EQ (deepestJsonNesting ("[-", std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    EXPECT_EQ (deepestJsonNesting ("[]", 0), 1);

    // readDoubleValue adds an exponent up in an int that a long one overflows;
    // the count only steps over it. (JUCE's own reading is left out here: the
    // overflow would stop a sanitizer build.)
    EXPECT_EQ (deepestJsonNesting ("[1e99999999999999999999, 2.5E-00000000000000000000001, [[]]]", limit), 3);
}

namespace
{
    /** A generated document, and what JUCE must meet reading any start of it. */
    struct Document
    {
        std::string text; // UTF-8
        int depth = 0;

        // For each byte: the deepest nesting opened up to and including it, and
        // whether the text cut just after it ends in a '-' still without a digit.
        std::vector<int> deepestAfter;
        std::vector<bool> minusOpenAfter;

        /** How deep JUCE goes on the first `length` bytes (cut between characters). */
        int depthOfStart (size_t length) const
        {
            if (length == 0)
                return 0;
            return minusOpenAfter[length - 1] ? refused : deepestAfter[length - 1];
        }
    };

    /** Nested arrays and objects of the kinds JUCE reads, with strings that hold
        everything that could mislead a count: brackets, the other quote, escapes. */
    class Generator
    {
    public:
        explicit Generator (unsigned seed) : random (seed)
        {
            // What JUCE skips between tokens, as it judges white space in this process.
            for (const auto c : { 0x20, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x85, 0xa0, 0x1680, 0x2000, 0x2003, 0x200a, 0x2028, 0x2029, 0x205f, 0x3000 })
                if (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c))
                    spaces.push_back (juce::String::charToString ((juce::juce_wchar) c).toStdString());
        }

        Document document()
        {
            doc = {};
            depth = 0;
            keys = 0;
            target = chance (50) ? 1 + below (8) : 1 + below (40);

            gap();
            container (true);
            gap();
            EXPECT_EQ (depth, 0);
            return std::move (doc);
        }

        int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
        bool chance (int percent) { return below (100) < percent; }

    private:
        std::mt19937 random;
        std::vector<std::string> spaces;
        Document doc;
        int depth = 0, target = 0, keys = 0;
        bool minusOpen = false;

        void emit (const std::string& s)
        {
            doc.text += s;
            doc.deepestAfter.insert (doc.deepestAfter.end(), s.size(), doc.depth);
            doc.minusOpenAfter.insert (doc.minusOpenAfter.end(), s.size(), minusOpen);
        }

        void gap()
        {
            if (chance (50))
                return;
            for (int n = 1 + below (3); --n >= 0;)
                emit (spaces[(size_t) below ((int) spaces.size())]);
        }

        void container (bool spine)
        {
            const bool object = chance (50);
            ++depth;
            doc.depth = std::max (doc.depth, depth);
            emit (object ? "{" : "[");
            gap();

            const int count = spine && depth < target ? 1 + below (3) : below (4);
            const int deeper = spine && depth < target ? below (count) : -1; // the element that leads down to the target depth

            for (int i = 0; i < count; ++i)
            {
                if (i > 0)
                {
                    gap();
                    emit (",");
                    gap();
                }
                if (object)
                {
                    // A number first keeps every name apart, whatever follows it. The
                    // rest comes from a short list: JUCE keeps every name it has seen.
                    static const char* const names[] = { "[", "{\\\"", "'[{", "]}\\\\", "\\u005B\\u007b", "\\/\\n\\'",
                                                         "a b", "\xc3\xa9}", ",:-", "\\\"]'", "\t[\n", "\xe3\x80\x80{" };
                    emit ("\"" + std::to_string (keys++) + ":" + names[below ((int) std::size (names))] + "\"");
                    gap();
                    emit (":");
                    gap();
                }
                value (i == deeper);
            }

            if (count > 0 && chance (10))
                emit (","); // JUCE lets the last element have a comma after it
            gap();
            emit (object ? "}" : "]");
            --depth;
        }

        void value (bool spine)
        {
            if (depth < target && (spine || chance (30)))
                return container (spine);

            switch (below (5))
            {
                case 0: emit ("\"" + stringContent ('"') + "\""); break;
                case 1: emit ("'" + stringContent ('\'') + "'"); break;
                case 2: number(); break;
                case 3: emit (chance (50) ? "true" : "false"); break;
                default: emit (chance (50) ? "null" : "'" + stringContent ('\'') + "'"); break;
            }
        }

        std::string stringContent (char quote)
        {
            static const char* const pieces[] = { "a", "Zq", "0", "[", "]", "{", "}", ",", ":", "-", " ", "\t", "\n",
                                                  "\\\\", "\\/", "\\n", "\\t", "\\r", "\\b", "\\f", "\\a", "\\\"", "\\'", "\\[", "\\q",
                                                  "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xe3\x80\x80" };
            std::string s;
            for (int n = below (6); --n >= 0;)
            {
                switch (below (5))
                {
                    case 0: s += quote == '"' ? "'" : "\""; break; // the other quote, as it is
                    case 1: s += juce::String::formatted (chance (50) ? "\\u%04x" : "\\u%04X", 1 + below (0xffff)).toStdString(); break;
                    default: s += pieces[below ((int) std::size (pieces))]; break;
                }
            }
            return s;
        }

        void number()
        {
            if (chance (30))
            {
                minusOpen = true;
                emit ("-");
                if (chance (30))
                    gap(); // JUCE skips white space after the sign
                minusOpen = false;
            }

            std::string digits;
            for (int n = 1 + below (6); --n >= 0;)
                digits += (char) ('0' + below (10));

            if (chance (30))
            {
                digits += ".";
                for (int n = 1 + below (4); --n >= 0;)
                    digits += (char) ('0' + below (10));
            }
            if (chance (25))
            {
                digits += chance (50) ? "e" : "E";
                if (chance (50))
                    digits += chance (50) ? "-" : "+";
                // Short enough that no damage joins it with the next number into an
                // exponent that overflows JUCE's int (it does not check).
                for (int n = 1 + below (2); --n >= 0;)
                    digits += (char) ('0' + below (10));
            }
            emit (digits);
        }
    };

    /** JUCE asks the C library what white space is (iswspace), so LC_CTYPE
        decides whether U+3000 and the like lie between tokens or are tokens.
        Runs the body in "C" and in a UTF-8 locale, the old one put back after. */
    void inEachCharacterType (const std::function<void()>& body)
    {
        for (const auto* name : { "C", testing_support::unicodeLocale })
        {
            const testing_support::ScopedCharacterLocale locale (name);
            if (! locale.wasSet())
            {
                ADD_FAILURE() << "no locale " << name;
                continue;
            }
            SCOPED_TRACE (std::string ("LC_CTYPE ") + name);
            body();
        }
    }

    bool startsACharacter (const std::string& text, size_t at)
    {
        return at >= text.size() || ((unsigned char) text[at] & 0xc0) != 0x80;
    }

    /** A text with no depth known in advance: the count must hold for whatever JUCE makes of it. */
    void expectNeverBelowWhatJuceReads (const std::string& text)
    {
        const auto json = fromBytes (text);
        const auto count = deepestJsonNesting (json, unlimited);
        expectStopsPastAnyLimit (text, count);

        if (count == refused)
            return; // JUCE would read past the end of the text

        juce::var parsed;
        if (juce::JSON::parse (json, parsed).wasOk())
        {
            EXPECT_GE (count, treeDepth (parsed)) << printable (text);
        }
    }
} // namespace

TEST (JsonNestingOfGeneratedDocuments, IsExactlyTheDepthJuceReads)
{
    inEachCharacterType ([&]
    {
        for (const unsigned seed : { 1u, 20240611u, 977u })
        {
            Generator generator (seed);
            for (int i = 0; i < 1000 && ! HasFailure(); ++i)
            {
                const auto doc = generator.document();
                SCOPED_TRACE ("seed " + std::to_string (seed) + ", document " + std::to_string (i) + ": " + printable (doc.text));

                juce::var parsed;
                const auto result = juce::JSON::parse (fromBytes (doc.text), parsed);
                ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                ASSERT_EQ (treeDepth (parsed), doc.depth);

                EXPECT_EQ (deepestJsonNesting (fromBytes (doc.text), unlimited), doc.depth);
                expectStopsPastAnyLimit (doc.text, doc.depth);
            }
        }
    });
}

TEST (JsonNestingOfGeneratedDocuments, OfAnyStartIsHowDeepJuceGetsBeforeTheEnd)
{
    // Cut short, a document is read as far as the cut, then JUCE gives up.
    inEachCharacterType ([&]
    {
        for (const unsigned seed : { 2u, 31337u })
        {
            Generator generator (seed);
            for (int i = 0; i < 1000 && ! HasFailure(); ++i)
            {
                const auto doc = generator.document();
                for (int cut = 0; cut < 8; ++cut)
                {
                    auto length = (size_t) generator.below ((int) doc.text.size() + 1);
                    while (! startsACharacter (doc.text, length))
                        --length;

                    const auto start = doc.text.substr (0, length);
                    const auto depth = doc.depthOfStart (length);
                    EXPECT_EQ (deepestJsonNesting (fromBytes (start), unlimited), depth) << printable (start);
                    expectNeverBelowWhatJuceReads (start);
                }
            }
        }
    });
}

TEST (JsonNestingOfGeneratedDocuments, OfDamagedDocumentsIsNeverBelowWhatJuceReads)
{
    inEachCharacterType ([&]
    {
        static const char replacements[] = "\"'[]{}\\-,: 0.eu\x80\xc3\xe2";

        for (const unsigned seed : { 3u, 4096u })
        {
            Generator generator (seed);
            for (int i = 0; i < 1000 && ! HasFailure(); ++i)
            {
                const auto doc = generator.document();
                for (int change = 0; change < 8; ++change)
                {
                    auto text = doc.text;
                    const auto at = (size_t) generator.below ((int) text.size());
                    const auto c = replacements[generator.below ((int) sizeof (replacements) - 1)];

                    switch (generator.below (3))
                    {
                        case 0: text[at] = c; break;
                        case 1: text.insert (at, 1, c); break;
                        default: text.erase (at, 1); break;
                    }
                    if (generator.chance (30))
                        text.resize ((size_t) generator.below ((int) text.size() + 1)); // and cut, maybe mid-character

                    expectNeverBelowWhatJuceReads (text);
                }
            }
        }
    });
}
