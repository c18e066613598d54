#include "base/XmlNesting.h"

#include "base/DeepXml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Random documents written in every way JUCE's parser reads a tag, checked
// against the tree JUCE itself returns: a count that reads any of those forms
// differently from JUCE shows here as a small text rather than as a crash of
// the application at start.

namespace
{
    constexpr int noLimit = 1 << 30;

    using Chars = std::vector<juce::juce_wchar>;

    juce::String toString (const Chars& chars)
    {
        auto copy = chars;
        copy.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (copy.data()));
    }

    Chars toChars (const juce::String& text)
    {
        Chars chars;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());
        return chars;
    }

    /** The text with every character a reader could not see written as an escape. */
    std::string visible (const juce::String& text)
    {
        juce::String out;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool hidden = c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200f)
                                || (c >= 0x2028 && c <= 0x202f) || c == 0x205f || c == 0x3000 || c == 0xfeff;
            if (c == '\\')
                out << "\\\\";
            else if (hidden)
                out << "\\u{" << juce::String::toHexString ((int) c) << "}";
            else
                out << juce::String::charToString (c);
        }
        return out.toStdString();
    }

    /** What JUCE's parser gives for the text: its tree, and what it complained of. */
    struct JuceReading
    {
        std::unique_ptr<juce::XmlElement> tree;
        juce::String error;

        explicit JuceReading (const juce::String& text)
        {
            juce::XmlDocument document (text);
            tree = document.getDocumentElement();
            error = document.getLastParseError();
        }

        bool whole() const { return tree != nullptr && error.isEmpty(); }
    };

    /** One text as the count and JUCE's parser see it. */
    struct Observation
    {
        int count; // with no limit to speak of
        std::optional<JuceReading> juce;

        int juceDepth() const { return juce && juce->tree != nullptr ? deep_xml::elementDepth (*juce->tree) : 0; }
    };

    /** Observes texts. Of the texts the count refuses, JUCE's parser never
        returns from some and reads past the end of others, so a text goes to
        JUCE only when the count measured it or it is known to be safe. A
        watchdog ends the process with the text should JUCE still not have
        returned from one a minute on (reading a few kilobytes takes
        microseconds), so that it shows as a finding, not as a test that never
        ends. */
    class Observer
    {
    public:
        Observer() : watchdog ([this] { watch(); }) {}

        ~Observer()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            wake.notify_all();
            watchdog.join();
        }

        Observer (const Observer&) = delete;
        Observer& operator= (const Observer&) = delete;

        Observation observe (const juce::String& text, bool knownToReturn = false)
        {
            Observation o { deepestXmlNesting (text, noLimit), std::nullopt };
            if (knownToReturn || o.count <= noLimit)
            {
                reading.store (&text);
                ++readsStarted;
                o.juce.emplace (text);
                reading.store (nullptr);
            }
            return o;
        }

    private:
        std::atomic<const juce::String*> reading { nullptr };
        std::atomic<std::uint64_t> readsStarted { 0 };
        std::mutex mutex;
        std::condition_variable wake;
        bool finished = false;
        std::thread watchdog;

        void watch()
        {
            std::unique_lock<std::mutex> lock (mutex);
            auto startedBefore = readsStarted.load();
            while (! wake.wait_for (lock, std::chrono::minutes (1), [this] { return finished; }))
            {
                // One read under way since the last look, and no other begun.
                const auto* text = reading.load();
                const auto started = readsStarted.load();
                if (text != nullptr && started == startedBefore)
                {
                    std::fflush (stdout); // what the test reported so far
                    std::fprintf (stderr, "JUCE's parser never returned on a text the count measured (or the test wrote as one it reads): %s\n",
                                  visible (*text).c_str());
                    std::abort();
                }
                startedBefore = started;
            }
        }
    };

    using Fault = std::function<bool (const juce::String&, const Observation&)>;

    /** The shortest text left, taking out runs of characters while it still shows the fault. */
    juce::String shrink (const juce::String& text, const Fault& shows, Observer& observer)
    {
        auto chars = toChars (text);
        for (auto run = std::max<std::size_t> (1, chars.size() / 2);; run = std::max<std::size_t> (1, run / 2))
        {
            bool shorter = false;
            for (std::size_t at = 0; at + run <= chars.size();)
            {
                auto candidate = chars;
                candidate.erase (candidate.begin() + (std::ptrdiff_t) at, candidate.begin() + (std::ptrdiff_t) (at + run));
                const auto candidateText = toString (candidate);
                if (shows (candidateText, observer.observe (candidateText)))
                {
                    chars = std::move (candidate);
                    shorter = true;
                }
                else
                {
                    ++at;
                }
            }
            if (run == 1 && ! shorter)
                break;
        }
        return toString (chars);
    }

    /** A fault seen on some of the texts: how often, and the shortest text that shows it. */
    class Finding
    {
    public:
        Finding (const char* what, Fault fault, bool reducible = true) : description (what), shows (std::move (fault)), reduce (reducible) {}

        void check (const juce::String& text, const Observation& observation, std::uint32_t seed)
        {
            if (! shows (text, observation))
                return;
            ++times;
            if (times == 1 || text.length() < shortest.length())
            {
                shortest = text;
                shortestSeed = seed;
            }
        }

        void report (int textsChecked, Observer& observer) const
        {
            if (times == 0)
                return;
            ADD_FAILURE() << description << ": " << times << " of " << textsChecked << " texts, the shortest from seed " << shortestSeed
                          << ",\n  as generated: " << visible (shortest)
                          << (reduce ? "\n  reduced: " + visible (shrink (shortest, shows, observer)) : std::string());
        }

    private:
        const char* description;
        Fault shows;
        bool reduce;
        int times = 0;
        juce::String shortest;
        std::uint32_t shortestSeed = 0;
    };

    /** Random element trees, every tag written in one of the many ways JUCE's
        parser reads it. Writes only what JUCE reads whole, and knows the depth
        of what it wrote. */
    class DocumentWriter
    {
    public:
        DocumentWriter (std::uint32_t seed, bool unicodeCharacters) : random (seed), unicode (unicodeCharacters) {}

        /** A document of up to maxDepth element levels, and its depth. */
        std::pair<juce::String, int> write (int maxDepth)
        {
            out.clear();
            if (chance (50))
                out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
            if (chance (50))
                gap();
            const auto depth = element (1 + pick (maxDepth), true);
            if (chance (30))
                gap();
            return { juce::String::fromUTF8 (out.data(), (int) out.size()), depth };
        }

        /** The text with one random change: cut short, or a character put in,
            taken out or replaced by one that means something to the parser. */
        juce::String mutate (const juce::String& text)
        {
            auto chars = toChars (text);
            if (chars.empty())
                return text;

            static const char marks[] = "<>\"'/&;!?-=";
            const auto markOrSpace = [this]() -> juce::juce_wchar
            {
                if (chance (60))
                    return (juce::juce_wchar) marks[pick ((int) sizeof (marks) - 1)];
                const auto spaces = whiteSpaces();
                return toChars (juce::String::fromUTF8 (spaces[(std::size_t) pick ((int) spaces.size())]))[0];
            };

            const auto at = (std::size_t) pick ((int) chars.size());
            switch (pick (4))
            {
                case 0: chars.resize (at); break;
                case 1: chars[at] = markOrSpace(); break;
                case 2: chars.insert (chars.begin() + (std::ptrdiff_t) at, markOrSpace()); break;
                default: chars.erase (chars.begin() + (std::ptrdiff_t) at); break;
            }
            return toString (chars);
        }

    private:
        std::mt19937 random;
        bool unicode;
        std::string out;

        int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
        bool chance (int percent) { return pick (100) < percent; }

        template <typename Pieces>
        const char* oneOf (const Pieces& pieces)
        {
            return pieces[(std::size_t) pick ((int) std::size (pieces))];
        }

        std::vector<const char*> whiteSpaces() const
        {
            std::vector<const char*> spaces { " ", "\t", "\n", "\v", "\f", "\r", "\r\n" };
            if (unicode)
                for (auto* s : { "\xe1\x9a\x80", "\xe2\x80\x83", "\xe2\x80\xa8", "\xe2\x81\x9f", "\xe3\x80\x80" })
                    spaces.push_back (s);
            return spaces;
        }

        std::vector<const char*> nameCharacters() const
        {
            std::vector<const char*> chars { "a", "b", "z", "A", "Q", "Z", "0", "7", "9", "_", "-", ":", "." };
            if (unicode)
                // é, ß, Ж, 中 and the Arabic-Indic digit zero
                for (auto* c : { "\xc3\xa9", "\xc3\x9f", "\xd0\x96", "\xe4\xb8\xad", "\xd9\xa0" })
                    chars.push_back (c);
            return chars;
        }

        // What a value, a text, a comment or a CDATA section may hold, as far
        // as its own delimiters allow: markup of every kind, both quotes,
        // references in every form JUCE decodes (every '&' starts one), control
        // and non-ASCII characters (letters, spaces and neither beyond ASCII).
        static constexpr const char* contentPieces[] = {
            "x", "Q", "0", " ", "\t", "\n", "\r\n", "\f", "\v", "\x01", "\x7f", "<", ">", "</x>", "/>", "<a>", "<!--", "-->",
            "<?", "?>", "<![CDATA[", "]]>", "<!DOCTYPE", "\"", "'", "=", "/", "!", "?", ";", "#", "-", "]", "\xc3\xa9", "\xe4\xb8\xad",
            "\xc2\xa0", "\xc2\x85", "\xe2\x80\x8b", "\xe3\x80\x80", "\xf0\x9f\x8e\xb5", "&amp;", "&AMP;", "&lt;", "&Lt;", "&gt;",
            "&GT;", "&quot;", "&QUOT;", "&apos;", "&aPos;", "&#60;", "&#38;", "&#233;", "&#0060;", "&#000000000060;", "&#x3C;",
            "&#X3c;", "&#x4E2D;", "&#x1F3B5;", "&#x0000003c;",
        };

        /** Content pieces up to count, leaving out any that holds one of the
            forbidden characters, and such that `end` first appears right after them. */
        std::string content (int count, const char* forbidden, const char* end)
        {
            std::string text;
            for (int i = 0; i < count; ++i)
            {
                const std::string piece = oneOf (contentPieces);
                if (piece.find_first_of (forbidden) != std::string::npos)
                    continue;
                if ((text + piece + end).find (end) < text.size() + piece.size())
                    continue;
                text += piece;
            }
            return text;
        }

        std::string comment() { return "<!--" + content (pick (5), "", "-->") + "-->"; }
        std::string instruction() { return "<?" + (chance (50) ? std::string ("p") : std::string()) + content (pick (5), "", "?>") + "?>"; }

        /** What JUCE skips between the parts of a tag: white space, comments and
            processing instructions; at least one of them. True when it wrote
            an instruction. */
        bool gap()
        {
            bool instructions = false;
            for (int n = 1 + pick (3); --n >= 0;)
            {
                switch (pick (4))
                {
                    case 0: out += comment(); break;
                    case 1:
                        out += instruction();
                        instructions = true;
                        break;
                    default:
                        for (int s = 1 + pick (3); --s >= 0;)
                            out += whiteSpaces()[(std::size_t) pick ((int) whiteSpaces().size())];
                        break;
                }
            }
            return instructions;
        }

        void maybeGap()
        {
            if (chance (50))
                gap();
        }

        std::string name()
        {
            std::string n;
            const auto chars = nameCharacters();
            for (int i = 1 + pick (4); --i >= 0;)
                n += chars[(std::size_t) pick ((int) chars.size())];
            return n;
        }

        void attribute()
        {
            out += name();
            maybeGap();
            out += "=";
            maybeGap();
            const char* quote = chance (50) ? "\"" : "'";
            out += quote;
            out += content (pick (6), quote, quote);
            out += quote;
        }

        /** Writes an element of up to depthLeft levels, exactly that many when
            it is on the spine; returns its depth. */
        int element (int depthLeft, bool spine)
        {
            out += "<";
            if (chance (15))
                gap(); // JUCE reads on past a gap after the '<'
            const auto tag = name();
            out += tag;

            for (int i = pick (4); --i >= 0;)
            {
                // Only a quote ends a token by itself: after the tag name a
                // gap must come first, or the name would run on.
                if (chance (50) || (out.back() != '"' && out.back() != '\''))
                    gap();
                attribute();
            }
            maybeGap();

            const bool hasChildren = depthLeft > 1 && (spine || chance (60));
            if (! hasChildren && chance (50))
            {
                out += "/>";
                return 1;
            }
            out += ">";

            int deepest = 0;
            if (hasChildren)
            {
                // JUCE's parser never returns from a processing instruction
                // followed by text: after one, only markup until an element.
                bool afterInstruction = false;
                const auto items = 1 + pick (4);
                const auto spineAt = pick (items);
                for (int i = 0; i < items; ++i)
                {
                    if (spine && i == spineAt)
                    {
                        deepest = std::max (deepest, element (depthLeft - 1, true));
                        afterInstruction = false;
                        continue;
                    }
                    switch (pick (6))
                    {
                        case 0:
                            deepest = std::max (deepest, element (std::min (depthLeft - 1, 1 + pick (3)), false));
                            afterInstruction = false;
                            break;
                        case 1:
                            if (! afterInstruction)
                                out += content (1 + pick (5), "<", "<");
                            break;
                        case 2: out += comment(); break;
                        case 3:
                            out += instruction();
                            afterInstruction = true;
                            break;
                        case 4:
                            out += "<![CDATA[" + content (pick (6), "", "]]>") + "]]>";
                            afterInstruction = false;
                            break;
                        default: afterInstruction = gap() || afterInstruction; break;
                    }
                }
            }
            else if (chance (50))
            {
                out += content (1 + pick (5), "<", "<");
            }

            // JUCE takes whatever comes before the next '>' for the end tag.
            static constexpr const char* junk[] = { "", "\f", " x=\"", " <!--", "<b", "'", "&", "/", "!--", " y='<z/'" };
            out += "</" + (chance (80) ? tag : std::string()) + (chance (30) ? oneOf (junk) : "") + ">";
            return deepest + 1;
        }
    };

    struct LocaleCase
    {
        const char* name;
        const char* locale;
        bool unicode; // non-ASCII letters in names, spaces in gaps
    };

    void PrintTo (const LocaleCase& c, std::ostream* os) { *os << c.name; }

    const LocaleCase locales[] = {
        { "CLocale", "C", false },
        { "UnicodeLocale", testing_support::unicodeLocale, true },
    };

    bool countsBelowJuce (const juce::String&, const Observation& o) { return o.count < o.juceDepth(); }

    bool stopsWhereTheFullCountDoesNot (const juce::String& text, const Observation& o)
    {
        for (int stop = 0; stop <= std::min (o.count, 16); ++stop)
        {
            const auto stopped = deepestXmlNesting (text, stop);
            if (o.count > stop ? stopped <= stop : stopped != o.count)
                return true;
        }
        return false;
    }

    class XmlNestingOfGeneratedTexts : public ::testing::TestWithParam<LocaleCase>
    {
    protected:
        static constexpr std::uint32_t documents = 3000;
        static constexpr int maxDepth = 12;

        void SetUp() override
        {
            locale.emplace (GetParam().locale);
            ASSERT_TRUE (locale->wasSet()) << GetParam().locale;
            if (GetParam().unicode)
            {
                ASSERT_TRUE (deep_xml::takesUnicodeLettersAndSpaces()) << "the locale leaves non-ASCII names unread";
            }
        }

        DocumentWriter writerFor (std::uint32_t seed) const { return DocumentWriter (seed, GetParam().unicode); }

        Observer observer;
        Finding countedBelow { "counted below the depth of JUCE's tree", countsBelowJuce };
        Finding stopsWrong { "the count with a lower stopPast disagrees with the full count", stopsWhereTheFullCountDoesNot };

    private:
        std::optional<testing_support::ScopedCharacterLocale> locale;
    };
} // namespace

TEST_P (XmlNestingOfGeneratedTexts, CountsTheDepthJuceReadsInEveryFormItReads)
{
    Finding generatorFault ("a generated document JUCE does not read whole (the test's own fault)",
                            [] (const juce::String&, const Observation& o) { return ! (o.juce && o.juce->whole()); }, false);
    Finding countedAboveWhole ("a document JUCE reads whole counted deeper than its tree",
                               [] (const juce::String&, const Observation& o) { return o.juce && o.juce->whole() && o.count > o.juceDepth(); });
    Finding refusedWithinLimit ("a document JUCE reads whole and within the limit not handed back",
                                [] (const juce::String& text, const Observation& o)
                                {
                                    return o.juce && o.juce->whole() && o.juceDepth() <= maxXmlNesting && parseXmlWithinNesting (text) == nullptr;
                                });

    for (std::uint32_t seed = 1; seed <= documents; ++seed)
    {
        auto writer = writerFor (seed);
        const auto [text, depth] = writer.write (maxDepth);

        const auto seen = observer.observe (text, true);
        generatorFault.check (text, seen, seed);
        if (seen.juce && seen.juce->whole())
        {
            EXPECT_EQ (seen.juceDepth(), depth) << "seed " << seed << ": " << visible (text);
        }
        for (auto* finding : { &countedBelow, &countedAboveWhole, &stopsWrong, &refusedWithinLimit })
            finding->check (text, seen, seed);
    }

    for (auto* finding : { &generatorFault, &countedBelow, &countedAboveWhole, &stopsWrong, &refusedWithinLimit })
        finding->report ((int) documents, observer);
}

// The same documents cut short, or with a character put in, taken out or
// replaced: whatever JUCE still makes of them, the count is never below it.
TEST_P (XmlNestingOfGeneratedTexts, NeverCountsLessThanJuceReadsOnChangedTexts)
{
    constexpr int changesPerDocument = 6;

    for (std::uint32_t seed = 1; seed <= documents; ++seed)
    {
        auto writer = writerFor (seed);
        const auto text = writer.write (maxDepth).first;

        for (int i = 0; i < changesPerDocument; ++i)
        {
            const auto changed = writer.mutate (text);
            const auto seen = observer.observe (changed);
            countedBelow.check (changed, seen, seed);
            stopsWrong.check (changed, seen, seed);
        }
    }

    for (auto* finding : { &countedBelow, &stopsWrong })
        finding->report ((int) documents * changesPerDocument, observer);
}

INSTANTIATE_TEST_SUITE_P (Locales, XmlNestingOfGeneratedTexts, ::testing::ValuesIn (locales), [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    class XmlNestingOfDeepKinds : public ::testing::TestWithParam<deep_xml::Kind>
    {
    };
} // namespace

// Each kind of level JUCE reads as nesting, so the count must too: exactly up
// to the limit, and past the limit however deep the text goes.
TEST_P (XmlNestingOfDeepKinds, CountsEveryLevelJuceReads)
{
    const auto& kind = GetParam();
    const testing_support::ScopedCharacterLocale locale (deep_xml::localeFor (kind));
    ASSERT_TRUE (deep_xml::nestsHere (kind)) << "no locale here takes non-ASCII letters and spaces as such";

    const auto atLimit = deep_xml::document ("R", {}, kind, maxXmlNesting - 1);
    const JuceReading juce (atLimit);
    ASSERT_TRUE (juce.whole()) << juce.error;
    ASSERT_EQ (deep_xml::elementDepth (*juce.tree), maxXmlNesting) << "JUCE does not read the kind as one level each";
    EXPECT_EQ (deepestXmlNesting (atLimit, noLimit), maxXmlNesting);
    EXPECT_NE (parseXmlWithinNesting (atLimit), nullptr);

    EXPECT_GT (deepestXmlNesting (deep_xml::document ("R", {}, kind, maxXmlNesting), maxXmlNesting), maxXmlNesting);

    // A count fooled here would have JUCE parse it next, and crash.
    const auto deep = deep_xml::document ("R", {}, kind);
    ASSERT_GT (deepestXmlNesting (deep, maxXmlNesting), maxXmlNesting);
    EXPECT_EQ (deepestXmlNesting (deep, noLimit), deep_xml::levels + 1);
    EXPECT_EQ (parseXmlWithinNesting (deep), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Kinds, XmlNestingOfDeepKinds, ::testing::ValuesIn (deep_xml::kinds), [] (const auto& info) { return std::string (info.param.name); });
