#pragma once

#include "mastering/DetailWindow.h"
#include "mastering/FrequencyDisplay.h"

/** The BASS window: amount, crossover, harmonics and drive of the bass
    enhancer, over a sketch of its response that follows the sliders. */
class BassDetailWindow : public DetailWindow
{
public:
    explicit BassDetailWindow (MasteringDSP&);

    FrequencyDisplay& getDisplay() noexcept { return display; }

private:
    void refreshDisplay() override;

    juce::Slider *amount = nullptr, *crossover = nullptr, *harmonics = nullptr;
    FrequencyDisplay display;
    juce::Label hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BassDetailWindow)
};
