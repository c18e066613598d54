/*
 * Writes text as TOML basic strings and reads back the simple string values of a small TOML file.
 * toTomlBasicString escapes character by character. parseTomlValues takes the text line by line
 * and keeps the last [section] header. For each key = value line it reads a basic string through
 * readBasicString, a literal string up to its next quote, or a bare value up to a '#'. Keys are
 * stored as section.key, and a later duplicate replaces an earlier one.
 */
#include "platform/TomlString.h"

namespace platform
{
    juce::String toTomlBasicString (const juce::String& text)
    {
        juce::String out ("\"");

        // Steps through whole code points, so c is one complete character and never part of a
        // multi-byte sequence.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\b': out << "\\b"; break;
                case '\t': out << "\\t"; break;
                case '\n': out << "\\n"; break;
                case '\f': out << "\\f"; break;
                case '\r': out << "\\r"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase();
                    else
                        out << juce::String::charToString (c);
                    break;
            }
        }

        return out + "\"";
    }

    namespace
    {
        // Reads a basic string starting after its opening quote; false when it does not close.
        bool readBasicString (juce::String::CharPointerType& p, juce::String& result)
        {
            // p is advanced past everything read, and result is assigned only when the closing
            // quote is found; any text after that quote is left unread.
            juce::String out;

            while (! p.isEmpty())
            {
                auto c = p.getAndAdvance();

                if (c == '"')
                {
                    result = out;
                    return true;
                }

                if (c != '\\')
                {
                    out << juce::String::charToString (c);
                    continue;
                }

                // A backslash as the last character leaves the string unterminated.
                if (p.isEmpty())
                    return false;

                switch (c = p.getAndAdvance())
                {
                    case 'b': out << "\b"; break;
                    case 't': out << "\t"; break;
                    case 'n': out << "\n"; break;
                    case 'f': out << "\f"; break;
                    case 'r': out << "\r"; break;
                    case '"': out << "\""; break;
                    case '\\': out << "\\"; break;
                    case 'u':
                    case 'U':
                    {
                        const int digits = c == 'u' ? 4 : 8;
                        juce::String hex;
                        for (int i = 0; i < digits && ! p.isEmpty(); ++i)
                            hex << juce::String::charToString (p.getAndAdvance());
                        if (hex.length() != digits || ! hex.containsOnly ("0123456789abcdefABCDEF"))
                            return false;
                        out << juce::String::charToString ((juce::juce_wchar) hex.getHexValue64());
                        break;
                    }
                    default:
                        // Any other escape letter rejects the string, so the caller skips the
                        // line.
                        return false;
                }
            }

            // The text ended before any closing quote.
            return false;
        }
    } // namespace

    std::map<juce::String, juce::String> parseTomlValues (const juce::String& text)
    {
        std::map<juce::String, juce::String> values;
        juce::String section;

        juce::StringArray lines;
        // Splitting into lines means a key and its value must sit on one line.
        lines.addLines (text);

        for (auto line : lines)
        {
            line = line.trim();

            if (line.isEmpty() || line.startsWithChar ('#'))
                continue;

            if (line.startsWithChar ('['))
            {
                // The text between the first [ and the next ] names the section: after [audio], a
                // key device is stored as audio.device.
                section = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false).trim();
                continue;
            }

            const auto equals = line.indexOfChar ('=');
            // Skips lines with no '=' and lines that start with one, which have no key.
            if (equals <= 0)
                continue;

            const auto key = line.substring (0, equals).trim();
            const auto rawValue = line.substring (equals + 1).trim();
            juce::String value;

            if (rawValue.startsWithChar ('"'))
            {
                auto p = rawValue.getCharPointer();
                ++p;
                // A basic string that cannot be read skips the line, so any earlier value for the
                // same key stays.
                if (! readBasicString (p, value))
                    continue;
            }
            else if (rawValue.startsWithChar ('\''))
            {
                const auto body = rawValue.substring (1);
                if (! body.containsChar ('\''))
                    continue;
                // A literal string takes everything up to its next quote, with no escapes.
                value = body.upToFirstOccurrenceOf ("'", false, false);
            }
            else
            {
                // A bare value is cut at the first '#': port = 8080 # main gives 8080.
                value = rawValue.upToFirstOccurrenceOf ("#", false, false).trim();
            }

            // A repeated key overwrites the earlier value.
            values[section.isEmpty() ? key : section + "." + key] = value;
        }

        return values;
    }
} // namespace platform
