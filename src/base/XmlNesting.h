#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** JUCE's XML parser recurses once per level of nesting (and again on the way
    out, as the elements are destroyed), so a file nested deep enough ends the
    process on a stack overflow. Every XML text that comes from a file or from
    another process is therefore measured with this before it is parsed.

    No file the system writes is nested deeper than four levels; the limit
    leaves room for that many times over and still stays far inside a 1 MB
    stack, the main thread's on Windows, in any build. */
constexpr int maxXmlNesting = 64;

/** How deep JUCE's parser would descend into the elements of the text, in one
    linear pass; stops counting once past stopPast. Comments, CDATA sections,
    processing instructions and quoted attribute values are not counted. The
    count errs on the deep side, never the shallow one, for text that is not
    well formed. A document type declaration, or an entity reference JUCE would
    look up rather than decode, counts as deeper than stopPast: JUCE expands
    such entities, even into elements, out of sight of this count. */
int deepestXmlNesting (const juce::String& xml, int stopPast);

/** The text's document element, or nullptr when it does not parse or is
    nested deeper than maxXmlNesting. */
std::unique_ptr<juce::XmlElement> parseXmlWithinNesting (const juce::String& text);

/** The same for the whole text of a file; nullptr also when it cannot be read. */
std::unique_ptr<juce::XmlElement> parseXmlFileWithinNesting (const juce::File& file);
