#pragma once

#include "mastering/DetailWindow.h"
#include "mastering/DrawableCurveDisplay.h"

/** The CLIP window: amount, threshold, knee, drive and mix of the clipper,
    and its transfer curve, whose point the user drags to set AMOUNT
    (left/right) and KNEE (up/down). The curve follows the sliders and shows
    the output level. */
class ClipDetailWindow : public DetailWindow
{
public:
    explicit ClipDetailWindow (MasteringDSP&);

    DrawableCurveDisplay& getCurveDisplay() noexcept { return curve; }

    /** The curve's threshold for an AMOUNT (0..100): the mapping the stage uses. */
    static float thresholdForAmount (double amountPercent) noexcept;

private:
    void refreshDisplay() override;

    juce::Slider *amount = nullptr, *knee = nullptr;
    DrawableCurveDisplay curve;
    juce::Label hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipDetailWindow)
};
