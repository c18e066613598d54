#pragma once

#include <juce_core/juce_core.h>

#include "base/ScopedCharacterLocale.h"

#include <cstring>
#include <cwctype>
#include <ostream>
#include <string>
#include <vector>

namespace deep_xml
{
    /** Far deeper than JUCE's recursive parser survives on any stack. */
    constexpr int levels = 100000;

    /** One way of writing a level of nesting that JUCE's parser reads as one
        level, most of them shaped to make a count that reads the text less
        exactly than JUCE does take the level back within the same tag. */
    struct Kind
    {
        const char* name;
        const char* open;  // UTF-8
        const char* close; // UTF-8
        // Nested only where the C library takes é, ß, Ж, 中 for letters and
        // U+2003, U+3000 for white space (see testing_support::ScopedCharacterLocale).
        bool needsUnicodeLocale;
    };

    inline void PrintTo (const Kind& kind, std::ostream* os) { *os << kind.name; }

    inline const Kind plain { "Plain", "<a>", "</a>", false };

    // Non-ASCII characters as separate literals: a hex escape takes in the
    // letters after it.
    inline const Kind kinds[] = {
        plain,
        { "FormFeedBeforeAnAttribute", "<a\fb=\"</c>\">", "</a>", false },
        { "VerticalTabBeforeAnAttribute", "<a\vb='</c>'>", "</a>", false },
        { "WhiteSpaceAroundEquals", "<a\rb\f=\v\"</c>\"\t>", "</a>", false },
        { "WhiteSpaceAfterTheBracket", "< \n a b = \"<!--\" >", "</a>", false },
        { "FormFeedAfterTheBracket", "<\fa b=\"</c>\">", "</a>", false },
        { "CommentBeforeAnAttribute", "<a<!--x-->b=\"</c>\">", "</a>", false },
        { "CommentAfterTheBracket", "<<!--x-->a b=\"</c>\">", "</a>", false },
        { "CommentsAroundEquals", "<a b<!--x-->=<!-- \" -->\"</c>\">", "</a>", false },
        { "InstructionBeforeAnAttribute", "<a<?p?>b=\"/>\">", "</a>", false },
        { "InstructionAfterTheBracket", "<<?p?>a b=\"</c>\">", "</a>", false },
        { "InstructionsAroundEquals", "<a b<?p >?>=<?q '?>'</c>'>", "</a>", false },
        { "NoGapBetweenAttributes", "<a b=\"1\"c='</c>'>", "</a>", false },
        { "OtherQuoteInValues", "<a b='\"</c>\"' c=\"'/>'\">", "</a>", false },
        { "MarkupInValues", "<a b=\"<!--\" c='-->' d=\"<?\" e='<![CDATA[' f=\"</c>\">", "</a>", false },
        { "CharacterReferenceInAValue", "<a b=\"&#60;/c>\">", "</a>", false },
        { "ReferencesInAValue", "<a b=\"&#x3C;/c&GT;&lt;/c&Gt;&QUOT;&apos;&amp;\">", "</a>", false },
        { "LongestReferencesInAValue", "<a b=\"&#x0000003C;/c>&#000000000060;/c>\">", "</a>", false },
        { "PunctuationNames", "<_1.-: -.:_2='</c>'>", "</_1.-:>", false },
        { "NonAsciiTagName", "<a\xc3\xa9 b=\"</c>\">", "</a>", true },
        { "NonAsciiAttributeName", "<a \xc3\x9f\xd0\x96\xe4\xb8\xad=\"</c>\">", "</a>", true },
        { "NonAsciiNamesOnly", "<\xe4\xb8\xad \xc3\xa9='</c>'>", "</\xe4\xb8\xad>", true },
        { "UnicodeSpaceBeforeAnAttribute", "<a\xe2\x80\x83"
                                           "b=\"</c>\">",
          "</a>", true },
        { "UnicodeSpaceAfterTheBracket", "<\xe3\x80\x80"
                                         "a b=\"</c>\">",
          "</a>", true },
        { "TextBetween", "<a>x &lt;/a&gt; &#60;/a>", "</a>", false },
        { "CommentBetween", "<a><!-- </a> -->", "</a>", false },
        { "CdataBetween", "<a><![CDATA[</a><!--]]>", "</a>", false },
        { "InstructionBetween", "<a><?p </a> ?>", "</a>", false },
        { "EmptyElementBetween", "<b c=\"</a>\"/><a>", "</a>", false },
        { "ClosingTagsWithJunk", "<a>", "</a b=\">", false },
        { "BareClosingTags", "<a b=\"</c>\">", "</>", false },
    };

    /** No nesting, but a text on which JUCE's parser never returns: a
        processing instruction followed by text inside an element, which it
        skips as white space and then not as text, round and round. A reader
        must refuse it as it refuses text nested too deep. */
    inline const Kind neverEnding { "InstructionThenText", "<a><?p?>x", "</a>", false };

    /** Every kind a reader must refuse: the deep ones and the never-ending one. */
    inline std::vector<Kind> unreadableKinds()
    {
        std::vector<Kind> all (std::begin (kinds), std::end (kinds));
        all.push_back (neverEnding);
        return all;
    }

    /** A document as a reader expects it (a declaration, then the root
        element with the given tag and attributes) whose root holds `depth`
        nested levels of the kind. About 700 KB for plain levels. */
    inline juce::String document (const juce::String& rootTag, const juce::String& attributes = {}, const Kind& kind = plain, int depth = levels)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" << rootTag;
        if (attributes.isNotEmpty())
            out << " " << attributes;
        out << ">";
        for (int i = 0; i < depth; ++i)
            out << kind.open;
        for (int i = 0; i < depth; ++i)
            out << kind.close;
        out << "</" << rootTag << ">\r\n";
        return out.toString();
    }

    /** As many levels of the kind as keep its document within maxBytes (a
        reader that refuses larger files would otherwise never measure it). */
    inline int levelsWithin (const Kind& kind, juce::int64 maxBytes)
    {
        constexpr juce::int64 roomForRootAndDeclaration = 512;
        const auto perLevel = (juce::int64) (std::strlen (kind.open) + std::strlen (kind.close));
        return (int) juce::jmin ((juce::int64) levels, (maxBytes - roomForRootAndDeclaration) / perLevel);
    }

    /** Element levels of a parsed tree, text nodes aside. */
    inline int elementDepth (const juce::XmlElement& e)
    {
        int deepest = 0;
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                deepest = juce::jmax (deepest, elementDepth (*child));
        return deepest + 1;
    }


    /** Whether the C library now takes the non-ASCII letters and spaces the
        unicode kinds use as such. */
    inline bool takesUnicodeLettersAndSpaces()
    {
        for (const wint_t letter : { 0xe9u, 0xdfu, 0x416u, 0x4e2du })
            if (std::iswalnum (letter) == 0)
                return false;
        return std::iswspace (0x2003u) != 0 && std::iswspace (0x3000u) != 0;
    }

    /** The character locale a kind is nested in (nullptr: the one in force). */
    inline const char* localeFor (const Kind& kind) { return kind.needsUnicodeLocale ? testing_support::unicodeLocale : nullptr; }

    /** Whether JUCE, in the locale in force, reads the kind's levels as nesting. */
    inline bool nestsHere (const Kind& kind) { return ! kind.needsUnicodeLocale || takesUnicodeLettersAndSpaces(); }
} // namespace deep_xml
