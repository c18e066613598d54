#include "base/XmlNesting.h"

#include <algorithm>
#include <limits>

// The scan follows JUCE's parser where it decides to descend: an element is
// counted as open from its '<' on and given back only where JUCE, too, would
// find it closing itself ("/>") or meet a closing tag. Where the two could
// part (a character JUCE does not expect inside a tag), the scan goes on as
// if the element were open and reads what follows as markup, so it may count
// deeper than JUCE, never shallower. Its idea of a name character and of
// white space is narrower than JUCE's for the same reason.

namespace
{
    using Pointer = juce::String::CharPointerType;

    enum class Tag
    {
        open,
        closedItself,
        unmeasurable
    };

    bool isNameChar (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    void skipSpaces (Pointer& p) noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool startsWith (Pointer p, const char* text) noexcept
    {
        const juce::CharPointer_ASCII other (text);
        return juce::CharacterFunctions::compareUpTo (p, other, (int) other.length()) == 0;
    }

    /** Moves p past the end marker that follows; false (p unmoved) when there is none. */
    bool skipPast (Pointer& p, const char* endMarker) noexcept
    {
        const juce::CharPointer_ASCII marker (endMarker);
        const auto at = p.indexOf (marker);
        if (at < 0)
            return false;
        p += at + (int) marker.length();
        return true;
    }

    /** p is at '&'. A character or named reference is skipped; anything else
        JUCE would take up to the next ';' as the name of an entity to look up,
        and what it finds (or the name itself) it parses again as markup. */
    bool skipReference (Pointer& p) noexcept
    {
        auto q = p + 1;
        while (isNameChar (*q) || *q == '#')
            ++q;
        if (*q != ';')
            return false;
        p = q + 1;
        return true;
    }

    /** p is just past the '<' of a start tag; leaves it past the tag's end,
        or at the first character JUCE would not take as part of the tag. */
    Tag scanStartTag (Pointer& p) noexcept
    {
        // JUCE allows a gap between '<' and the name.
        skipSpaces (p);
        if (! isNameChar (*p))
            return Tag::open;
        while (isNameChar (*p))
            ++p;

        for (;;)
        {
            skipSpaces (p);
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                return Tag::closedItself;
            }
            if (*p == '>')
            {
                ++p;
                return Tag::open;
            }
            if (! isNameChar (*p))
                return Tag::open;
            while (isNameChar (*p))
                ++p;

            skipSpaces (p);
            if (*p != '=')
                return Tag::open;
            ++p;
            skipSpaces (p);

            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return Tag::open;

            for (++p;;)
            {
                const auto c = *p;
                if (c == 0)
                    return Tag::open;
                if (c == quote)
                {
                    ++p;
                    break;
                }
                if (c == '&')
                {
                    if (! skipReference (p))
                        return Tag::unmeasurable;
                }
                else
                {
                    ++p;
                }
            }
        }
    }
} // namespace

int deepestXmlNesting (const juce::String& xml, int stopPast)
{
    const int beyond = stopPast < std::numeric_limits<int>::max() ? stopPast + 1 : stopPast;
    int depth = 0, deepest = 0;

    for (auto p = xml.getCharPointer(); ! p.isEmpty() && deepest <= stopPast;)
    {
        const auto c = *p;

        if (c == '&')
        {
            if (! skipReference (p))
                return beyond;
        }
        else if (c != '<')
        {
            ++p;
        }
        else if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                break;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                break;
        }
        else if (p[1] == '?')
        {
            if (! skipPast (p, "?>"))
                break;
        }
        else if (p[1] == '!')
        {
            // The entities of a document type declaration are expanded by
            // JUCE, elements and all, out of sight of this count.
            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (p, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return beyond;
            ++p;
        }
        else if (p[1] == '/')
        {
            depth = std::max (0, depth - 1);
            if (! skipPast (p, ">"))
                break;
        }
        else
        {
            ++p;
            deepest = std::max (deepest, ++depth);

            const auto tag = scanStartTag (p);
            if (tag == Tag::unmeasurable)
                return beyond;
            if (tag == Tag::closedItself)
                --depth;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseXmlWithinNesting (const juce::String& text)
{
    if (deepestXmlNesting (text, maxXmlNesting) > maxXmlNesting)
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFileWithinNesting (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;

    return parseXmlWithinNesting (file.loadFileAsString());
}
