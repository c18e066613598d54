#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MasteringDSP;

/** The stages that have a detail window. */
enum class DetailModule { eq, warmth, bass, louder, punch, exciter, limiter, clip };

/** Builds the stage's detail window on the processor and shows it, always on
    top. Its close button only hides it: keep it and show it again. */
std::unique_ptr<juce::DocumentWindow> createDetailWindow (DetailModule, MasteringDSP&);
