#pragma once

#include "mastering/DetailWindow.h"

/** The EXCITER window: amount, the frequency above which harmonics are
    generated, their richness and the mix. It leaves the stage's on flag alone. */
class ExciterDetailWindow : public DetailWindow
{
public:
    explicit ExciterDetailWindow (MasteringDSP&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExciterDetailWindow)
};
