#pragma once

#include "dsp/MasteringDSP.h"

namespace editor_testing
{
    /** The editor's values as the CRISP preset leaves them: LOUDER and EXCITER
        at 100 but with a make-up and an amount of their own, below what their
        macros would derive. Written straight into the processor and saved. */
    inline void leaveAsCrispDoes (MasteringDSP& p)
    {
        p.blend = 0.67f;
        p.eqHighPassFreq = 102.0f;
        p.saturationEnabled = false;
        p.warmthSlider = 90.0f;
        p.bassAmount = 0.51f;
        p.louderSlider = 100.0f;
        p.compMakeup = 6.0f;
        p.densityEnabled = false;
        p.punchSlider = 100.0f;
        p.exciterSlider = 100.0f;
        p.exciterAmount = 0.76f;
        p.maxSlider = 100.0f;
        p.clipSlider = 0.0f;
        p.clipEnabled = false;
        p.saveSettings();
    }
} // namespace editor_testing
