#pragma once

#include <juce_core/juce_core.h>

/** How deep juce::JSON::parse (json, result) would nest arrays and objects on
    this text: the most it would be inside at once, found by following its
    reader step by step without recursing. For any text at all this is never
    less than the depth JUCE reaches, also on text it gives up on part way (it
    descends no further after an error), and it is that depth exactly where
    this is not past stopPast. Counting stops once past stopPast; text JUCE
    would read beyond its end counts as past it too. Either way the result is
    then stopPast + 1 (stopPast itself for the largest int).

    JUCE's parser recurses once per level, so text from outside is measured
    with this before it is parsed. */
int deepestJsonNesting (const juce::String& json, int stopPast);
