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

/** How deep JUCE's parser descends into the elements of the text, in time
    linear in its length; stops counting once past stopPast. For any text
    whatever the count is never lower than the depth JUCE's parser reaches on
    it, errors included (JUCE reads on past most of them): it walks the text as
    JUCE's parser does, and counts as deeper than stopPast what it does not
    follow exactly (a document type declaration, or an '&' that starts no
    named or character reference JUCE decodes in place, or text that is not
    whole UTF-8) and the one text on which JUCE's parser never returns (a
    processing instruction followed by text inside an element). */
int deepestXmlNesting (const juce::String& xml, int stopPast);

/** The text's document element, or nullptr when it does not parse or is
    nested deeper than maxXmlNesting. */
std::unique_ptr<juce::XmlElement> parseXmlWithinNesting (const juce::String& text);

/** The same for the whole text of a file; nullptr also when it cannot be read. */
std::unique_ptr<juce::XmlElement> parseXmlFileWithinNesting (const juce::File& file);
