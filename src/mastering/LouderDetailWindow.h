#pragma once

#include "mastering/DetailWindow.h"

/** The LOUDER window: the compressor's threshold, ratio, times, knee and mix,
    and its make-up gain, set by hand or, with AUTO ticked, by the processor. */
class LouderDetailWindow : public DetailWindow
{
public:
    explicit LouderDetailWindow (MasteringDSP&);

    /** Shows the make-up the processor uses: the automatic gain, dimmed and
        locked, while AUTO is on; the manual one, live, while it is off. */
    void updateMakeupState();

    juce::ToggleButton& getAutoToggle() noexcept { return autoToggle; }

private:
    juce::Slider* makeupSlider = nullptr;
    juce::ToggleButton autoToggle { "AUTO" };
    juce::Label autoLabel { "autoLabel", "AUTO" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LouderDetailWindow)
};
