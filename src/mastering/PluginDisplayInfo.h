#pragma once

#include <juce_core/juce_core.h>

/** One entry of the editor's plug-in list: what a chain slot holds. */
struct PluginDisplayInfo
{
    juce::String name;
    bool bypassed = false;
    /** The slot's position in the chain, counted from 0. Slots that hold no
        plug-in are left out of the list but still counted, so this is what
        a click must hand back, not the entry's position in the list. */
    int index = 0;

    bool operator== (const PluginDisplayInfo& other) const
    {
        return name == other.name && bypassed == other.bypassed && index == other.index;
    }
    bool operator!= (const PluginDisplayInfo& other) const { return ! operator== (other); }
};
