#include "base/JsonNesting.h"

#include <algorithm>

int deepestJsonNesting (const juce::String& json, int stopPast)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = json.getCharPointer(); ! p.isEmpty() && deepest <= stopPast; ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            deepest = std::max (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }
    return deepest;
}
