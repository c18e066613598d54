#include "base/XmlNesting.h"

#include <algorithm>
#include <limits>

// The count walks the text as JUCE's XmlDocument does, step for step and with
// the same character calls (white space and name characters follow the C
// library's idea of them, as JUCE's do), but keeps a number where JUCE
// recurses. JUCE goes on reading after most errors and throws the result away
// only at the end, so the walk goes on through them too: the depth that
// matters is the one JUCE's stack reaches, not the one of a tree it returns.
//
// What the walk does not follow, or where JUCE would never return, it counts
// as too deep instead:
//  - a document type declaration, whose entities JUCE expands, elements and
//    all, out of sight of any count;
//  - any '&' that is not one of the five named references or a plain
//    character reference: JUCE takes the text up to the next ';' as an entity
//    name, wherever that ';' is, and parses a name that looks like markup as
//    elements; a malformed character reference makes it skip a character;
//  - a processing instruction followed by text inside an element, on which
//    JUCE's parser loops for ever;
//  - text that is not whole UTF-8 (see deepestXmlNesting).
// The system's own files hold none of these: JUCE writes '&', '<', '>' and '"' as
// named references and control or non-ASCII characters as "&#N;".

namespace
{
    using Pointer = juce::String::CharPointerType;
    using juce::juce_wchar;

    /** What the count says of a text too deep, or one it does not follow. */
    int pastLimit (int stopPast) noexcept
    {
        return stopPast < std::numeric_limits<int>::max() ? stopPast + 1 : stopPast;
    }

    enum class Element
    {
        none,     // no element: nothing there, or no tag name
        complete, // an element without children: "/>", or an error inside the tag
        open,     // '>': JUCE reads the children next
        refused   // a reference the walk does not follow
    };

    enum class Text
    {
        goesOn,     // back to the loop over children
        endsLevel,  // the end of the input: the children's loop returns
        refused
    };

    class XmlDepth
    {
    public:
        XmlDepth (Pointer text, int limit) noexcept : input (text), stopPast (limit) {}

        int measure() noexcept
        {
            const int beyond = pastLimit (stopPast);

            if (input.isEmpty())
                return 0;

            if (! skipHeader())
                return 0;

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return beyond;

            auto root = readStartOfElement();
            if (root == Element::refused)
                return beyond;
            if (root == Element::none)
                return 0;
            if (root == Element::complete)
                return 1;

            // levelsOpen counts the elements whose children are being read,
            // that is JUCE's readChildElements calls on the stack.
            int levelsOpen = 1, deepest = 1;

            while (levelsOpen > 0)
            {
                const auto beforeWhiteSpace = input;
                skipNextWhiteSpace();

                if (outOfData)
                {
                    --levelsOpen;
                    continue;
                }

                if (*input != '<')
                {
                    // JUCE reads text from where the white space began, and
                    // stops it at any '<' but a comment's: a processing
                    // instruction there, skipped as white space but not as
                    // text, sends it round this loop for ever.
                    input = beforeWhiteSpace;
                    const auto text = skipCharacterBlock();
                    if (text == Text::refused || input == beforeWhiteSpace)
                        return beyond;
                    if (text == Text::endsLevel)
                        --levelsOpen;
                    continue;
                }

                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const auto closeTag = input.indexOf ((juce_wchar) '>');
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    --levelsOpen;
                    continue;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    skipCdata();
                    continue;
                }

                const auto child = readStartOfElement();
                if (child == Element::refused)
                    return beyond;
                if (child == Element::none)
                {
                    --levelsOpen;
                    continue;
                }

                deepest = std::max (deepest, levelsOpen + 1);
                if (deepest > stopPast)
                    return beyond;

                if (child == Element::open)
                    ++levelsOpen;
            }

            return deepest;
        }

    private:
        Pointer input;
        const int stopPast;
        bool outOfData = false;

        // XmlDocument's idea of a name character.
        static bool isNameChar (juce_wchar c) noexcept
        {
            if (c < 160)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || c == '_' || c == '-' || c == ':' || c == '.';

            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        static Pointer endOfName (Pointer p) noexcept
        {
            while (isNameChar (*p))
                ++p;
            return p;
        }

        juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                --input;
            }
            return c;
        }

        /** Moves input past the next end marker. Where there is none, JUCE
            leaves input where it is and has run out of data. */
        bool skipPast (const char* endMarker) noexcept
        {
            const juce::CharPointer_ASCII marker (endMarker);
            const auto at = input.indexOf (marker);
            if (at < 0)
            {
                outOfData = true;
                return false;
            }
            input += at + (int) marker.length();
            return true;
        }

        void skipNextWhiteSpace() noexcept
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input != '<')
                    return;

                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    if (! skipPast ("-->"))
                        return;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    if (! skipPast ("?>"))
                        return;
                    continue;
                }

                return;
            }
        }

        /** False where JUCE would find the header malformed and parse nothing. */
        bool skipHeader() noexcept
        {
            skipNextWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
                if (headerEnd.isEmpty())
                    return false;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            return true;
        }

        /** input is at '&'. False for anything but a named or character
            reference that JUCE decodes into one character in place. */
        bool skipReference() noexcept
        {
            ++input;

            for (const auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const juce::CharPointer_ASCII name (named);
                const auto length = (int) name.length();
                if (input.compareIgnoreCaseUpTo (name, length) == 0)
                {
                    input += length;
                    return true;
                }
            }

            if (*input != '#')
                return false;

            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                for (int digits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                        return false;
                ++input;
                return true;
            }

            // JUCE reads up to twelve characters before the ';' here and takes
            // each as a digit, whatever it is.
            if (input[0] < '0' || input[0] > '9')
                return false;

            for (int digits = 0; input[0] != ';'; ++input)
                if (input[0] < '0' || input[0] > '9' || ++digits > 12)
                    return false;
            ++input;
            return true;
        }

        /** input is at the opening quote. */
        bool skipQuotedString() noexcept
        {
            const auto quote = readNextChar();

            while (! outOfData)
            {
                const auto c = readNextChar();
                if (c == quote)
                    break;

                --input;

                if (c == '&')
                {
                    if (! skipReference())
                        return false;
                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return true;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }

            return true;
        }

        /** XmlDocument::readNextElement up to where it would read the children. */
        Element readStartOfElement() noexcept
        {
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto endOfTag = endOfName (input);

            if (endOfTag == input)
            {
                // JUCE allows a gap after the '<'.
                skipNextWhiteSpace();
                endOfTag = endOfName (input);

                if (endOfTag == input)
                    return Element::none;
            }

            input = endOfTag;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::complete;
                }

                if (c == '>')
                {
                    ++input;
                    return Element::open;
                }

                if (! isNameChar (c))
                    return Element::complete;

                input = endOfName (input);
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    return Element::complete;

                skipNextWhiteSpace();
                const auto quote = *input;

                if (quote != '"' && quote != '\'')
                    return Element::complete;

                if (! skipQuotedString())
                    return Element::refused;
            }
        }

        /** input is at "<![CDATA[". */
        void skipCdata() noexcept
        {
            input += 9;

            for (;;)
            {
                const auto c0 = *input;

                if (c0 == 0)
                {
                    outOfData = true;
                    return;
                }

                if (c0 == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    return;
                }

                ++input;
            }
        }

        /** Text between elements, comments and references included. */
        Text skipCharacterBlock() noexcept
        {
            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                        return Text::goesOn;

                    input += 4;
                    if (! skipPast ("-->"))
                        return Text::endsLevel;
                    continue;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Text::endsLevel;
                }

                if (c == '&')
                {
                    if (! skipReference())
                        return Text::refused;
                    continue;
                }

                for (;; ++input)
                {
                    const auto next = *input;

                    if (next == '<' || next == '&')
                        break;

                    if (next == 0)
                    {
                        outOfData = true;
                        return Text::endsLevel;
                    }
                }
            }
        }
    };
} // namespace

int deepestXmlNesting (const juce::String& xml, int stopPast)
{
    // JUCE steps over a character by as many bytes as its first byte
    // announces, without looking at them, so in text cut short inside a
    // character it would read past the end. Text read from a file is whole
    // UTF-8 (JUCE re-encodes what is not); text made from raw bytes, such as a
    // plug-in's state, need not be.
    // (The check stops at the terminator, which no continuation byte matches.)
    const auto text = xml.getCharPointer();
    if (! juce::CharPointer_UTF8::isValidString (text.getAddress(), std::numeric_limits<int>::max()))
        return pastLimit (stopPast);

    return XmlDepth (text, stopPast).measure();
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
