#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MasteringDSP;

/** The modules of the processor that have a detail window of their own. */
enum class DetailModule
{
    eq,
    warmth,
    bass,
    louder,
    punch,
    exciter,
    limiter,
    clip
};

/** A new detail window for the module, editing the processor; null when the
    module has none. The window only hides when closed, so its owner shows the
    same one again. */
std::unique_ptr<juce::DocumentWindow> createDetailWindow (DetailModule, MasteringDSP&);
