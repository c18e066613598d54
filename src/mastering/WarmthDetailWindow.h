#pragma once

#include "mastering/DetailWindow.h"

/** The WARMTH window: the saturation stage's drive, mix, tone, smoothing and asymmetry. */
class WarmthDetailWindow : public DetailWindow
{
public:
    explicit WarmthDetailWindow (MasteringDSP&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarmthDetailWindow)
};
