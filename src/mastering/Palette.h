#pragma once

#include <juce_graphics/juce_graphics.h>

/** The system's colours: a near-black background with a gold accent. Every
    drawing class of the editor and the application takes its colours from here. */
namespace Palette
{
    inline const juce::Colour background { 0xff0a0a0c };
    inline const juce::Colour gold { 0xffd4af37 };
    inline const juce::Colour textGrey { 0xff9ca3af };
    inline const juce::Colour green { 0xff34d399 };
    inline const juce::Colour goldDark { 0xff9a7b25 };
    inline const juce::Colour red { 0xfff87171 };
    inline const juce::Colour yellow { 0xfff4d03f };
    inline const juce::Colour cyan { 0xff22d3ee };
    inline const juce::Colour border { 0xff48484c };
    inline const juce::Colour mid { 0xff6c6c70 };
    inline const juce::Colour panel { 0xff151518 };
} // namespace Palette
