#pragma once

#include "mastering/DetailWindow.h"

/** The PUNCH window: density amount, its envelope times, saturation, mix and
    transient shaping. */
class PunchDetailWindow : public DetailWindow
{
public:
    explicit PunchDetailWindow (MasteringDSP&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PunchDetailWindow)
};
