#include "base/JsonNesting.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

// The scan walks the text as juce::JSON::parse (text, result) does, a loop
// and a stack where JUCE recurses. It moves its pointer with the very calls
// JUCE makes at each step (getAndAdvance where JUCE reads a character, ++
// where it matches one or skips white space, the steps readDoubleValue takes
// over a number with a fraction or exponent), so the two stay on the same
// character even in text that is not well-formed UTF-8. Where JUCE throws it
// descends no further, so the scan stops there too.
//
// In two places JUCE reads on past the end of the text. After '-' it takes
// the next character as a digit unchecked, the terminator included; and its
// ++ steps over as many bytes as a UTF-8 lead byte announces without looking
// at them, so a sequence cut short by the end of the text takes it beyond
// the terminator. The scan does not follow either and counts such text as
// too deep.

namespace
{
    using Pointer = juce::String::CharPointerType;
    using juce::juce_wchar;

    static_assert (std::is_same_v<Pointer, juce::CharPointer_UTF8>, "the step check reads UTF-8 lead bytes");

    /** False where JUCE's ++ at p would step over the terminator. */
    bool stepStaysInside (Pointer p) noexcept
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (p.getAddress());
        const auto lead = bytes[0];
        int next = 1;

        if (lead >= 0x80)
            for (juce::uint8 bit = 0x40; (lead & bit) != 0 && bit > 0x8; bit = (juce::uint8) (bit >> 1))
                if (bytes[next++] == 0)
                    return false;

        return true;
    }

    /** Moves p over the number that readDoubleValue, started at a digit,
        reads, step for step: digits with at most one point, then an exponent
        when digits follow its mark and sign. False where a step would go past
        the end. Unlike readDoubleValue this adds up no exponent, which
        overflows an int on a long one. */
    bool skipDouble (Pointer& p) noexcept
    {
        for (bool point = false;;)
        {
            if (p.isDigit())
            {
                ++p;
                continue;
            }

            if (point || *p != '.')
                break;
            if (! stepStaysInside (p))
                return false;
            ++p;
            point = true;
        }

        if (*p != 'e' && *p != 'E')
            return true;

        const auto mark = p;
        if (! stepStaysInside (p))
            return false;
        ++p;

        if (*p == '-' || *p == '+')
        {
            if (! stepStaysInside (p))
                return false;
            ++p;
        }

        if (! p.isDigit())
        {
            p = mark;
            return true;
        }

        while (p.isDigit())
            ++p;
        return true;
    }

    enum class Value
    {
        scalar,
        array,
        object,
        stop // JUCE throws here, or the scan cannot follow it
    };

    struct Scan
    {
        Pointer p;
        bool lost = false; // met a step JUCE would take past the end

        /** Gives up on the text; what follows sees only its end. */
        void lose() noexcept
        {
            lost = true;
            p = Pointer ("");
        }

        /** JUCE's readChar, except that it does not step over the terminator. */
        juce_wchar readChar() noexcept { return p.isEmpty() ? 0 : p.getAndAdvance(); }

        /** JUCE's skipWhitespace: the loop of findEndOfWhitespace, each step checked. */
        void skipWhitespace() noexcept
        {
            while (p.isWhitespace())
            {
                if (! stepStaysInside (p))
                    return lose();
                ++p;
            }
        }

        bool matchIf (char c) noexcept
        {
            if (*p != (juce_wchar) c)
                return false;
            if (! stepStaysInside (p))
            {
                lose();
                return false;
            }
            ++p;
            return true;
        }

        bool matchString (const char* t) noexcept
        {
            while (*t != 0)
                if (! matchIf (*t++))
                    return false;
            return true;
        }

        enum class Text
        {
            empty,
            notEmpty,
            broken
        };

        /** JUCE's parseString, from just past the opening quote. */
        Text scanString (juce_wchar quote) noexcept
        {
            // any: whether a character came before this one.
            for (auto any = false;; any = true)
            {
                auto c = readChar();

                if (c == quote)
                    return any ? Text::notEmpty : Text::empty;

                if (c == '\\')
                {
                    c = readChar();

                    if (c == 'u')
                    {
                        c = 0;
                        for (int i = 4; --i >= 0;)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());
                            if (digit < 0)
                                return Text::broken;
                            c = (juce_wchar) ((c << 4) + static_cast<juce_wchar> (digit));
                        }
                    }
                    // Every other escape stands for a character other than 0,
                    // unless it is the end of the text.
                }

                if (c == 0)
                    return Text::broken;
            }
        }

        /** JUCE's parseNumber, at its first digit. */
        Value scanNumber() noexcept
        {
            const auto originalPos = p;
            readChar();

            for (;;)
            {
                const auto lastPos = p;
                const auto c = readChar();

                if (c >= '0' && c <= '9')
                    continue;

                if (c == 'e' || c == 'E' || c == '.')
                {
                    p = originalPos;
                    if (! skipDouble (p))
                    {
                        lose();
                        return Value::stop;
                    }
                    return Value::scalar;
                }

                if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                {
                    p = lastPos;
                    return Value::scalar;
                }

                return Value::stop;
            }
        }

        /** JUCE's parseAny, up to the container it would enter. */
        Value scanValue() noexcept
        {
            skipWhitespace();
            const auto originalLocation = p;

            switch (readChar())
            {
                case '{': return Value::object;
                case '[': return Value::array;
                case '"': return scanString ('"') == Text::broken ? Value::stop : Value::scalar;
                case '\'': return scanString ('\'') == Text::broken ? Value::stop : Value::scalar;

                case '-':
                {
                    skipWhitespace();
                    // JUCE reads the next character as a digit without looking.
                    const auto c = *p;
                    if (c < '0' || c > '9')
                    {
                        lose();
                        return Value::stop;
                    }
                    return scanNumber();
                }

                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    p = originalLocation;
                    return scanNumber();

                case 't': return matchString ("rue") ? Value::scalar : Value::stop;
                case 'f': return matchString ("alse") ? Value::scalar : Value::stop;
                case 'n': return matchString ("ull") ? Value::scalar : Value::stop;

                default: return Value::stop;
            }
        }

        /** The deepest JUCE would be inside arrays and objects at once;
            stops as soon as that is past stopPast. */
        int deepest (int stopPast)
        {
            std::vector<bool> inObject; // one for each array or object JUCE is inside, innermost last
            int deepestSoFar = 0;

            const auto enter = [&] (bool object)
            {
                inObject.push_back (object);
                deepestSoFar = std::max (deepestSoFar, (int) inObject.size());
                return deepestSoFar <= stopPast;
            };

            // parseObjectOrArray: anything but an object or array ends the parse.
            skipWhitespace();
            if (matchIf ('{'))
            {
                if (! enter (true))
                    return deepestSoFar;
            }
            else if (matchIf ('['))
            {
                if (! enter (false))
                    return deepestSoFar;
            }

            // Whether the innermost container has just been given a value (or
            // a container that closed): a separator or its end comes next.
            bool afterValue = false;

            while (! inObject.empty() && ! lost)
            {
                const bool object = inObject.back();
                skipWhitespace();

                if (afterValue)
                {
                    if (matchIf (','))
                        afterValue = false;
                    else if (matchIf (object ? '}' : ']'))
                        inObject.pop_back();
                    else
                        break;
                    continue;
                }

                if (object)
                {
                    const auto c = readChar();
                    if (c == '}')
                    {
                        inObject.pop_back();
                        afterValue = true;
                        continue;
                    }
                    // A property name is double-quoted and not empty.
                    if (c != '"' || scanString ('"') != Text::notEmpty)
                        break;
                    skipWhitespace();
                    if (readChar() != ':')
                        break;
                }
                else
                {
                    if (matchIf (']'))
                    {
                        inObject.pop_back();
                        afterValue = true;
                        continue;
                    }
                    if (*p == 0)
                        break;
                }

                const auto value = scanValue();
                if (value == Value::stop)
                    break;

                if (value == Value::scalar)
                    afterValue = true;
                else if (! enter (value == Value::object))
                    break;
            }

            return deepestSoFar;
        }
    };
} // namespace

int deepestJsonNesting (const juce::String& json, int stopPast)
{
    const int beyond = stopPast < std::numeric_limits<int>::max() ? stopPast + 1 : stopPast;

    Scan scan { json.getCharPointer() };
    const auto deepest = scan.deepest (stopPast);

    return scan.lost || deepest > stopPast ? beyond : deepest;
}
