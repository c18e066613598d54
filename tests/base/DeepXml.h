#pragma once

#include <juce_core/juce_core.h>

namespace deep_xml
{
    /** Far deeper than JUCE's recursive parser survives on any stack. */
    constexpr int levels = 100000;

    /** A document as a reader expects it (a declaration, then the root
        element with the given tag and attributes) whose root holds `levels`
        nested empty elements. About 700 KB. */
    inline juce::String document (const juce::String& rootTag, const juce::String& attributes = {})
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" << rootTag;
        if (attributes.isNotEmpty())
            out << " " << attributes;
        out << ">";
        for (int i = 0; i < levels; ++i)
            out << "<a>";
        for (int i = 0; i < levels; ++i)
            out << "</a>";
        out << "</" << rootTag << ">\r\n";
        return out.toString();
    }
} // namespace deep_xml
