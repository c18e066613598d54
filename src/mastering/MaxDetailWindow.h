#pragma once

#include "mastering/DetailWindow.h"

/** The LIMITER window. Ceiling and input gain are shown in dB and held by the
    processor as linear gains. */
class MaxDetailWindow : public DetailWindow
{
public:
    explicit MaxDetailWindow (MasteringDSP&);

    /** 20 log10 (gain), and -100 for a gain of 0 or below -100 dB. */
    static double gainToDb (float gain);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxDetailWindow)
};
