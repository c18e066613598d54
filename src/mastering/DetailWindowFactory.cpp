#include "mastering/DetailWindowFactory.h"

#include "mastering/BassDetailWindow.h"
#include "mastering/ClipDetailWindow.h"
#include "mastering/EQDetailWindow.h"
#include "mastering/ExciterDetailWindow.h"
#include "mastering/LouderDetailWindow.h"
#include "mastering/MaxDetailWindow.h"
#include "mastering/PunchDetailWindow.h"
#include "mastering/WarmthDetailWindow.h"

std::unique_ptr<juce::DocumentWindow> createDetailWindow (DetailModule module, MasteringDSP& dsp)
{
    switch (module)
    {
        case DetailModule::eq:      return std::make_unique<EQDetailWindow> (dsp);
        case DetailModule::warmth:  return std::make_unique<WarmthDetailWindow> (dsp);
        case DetailModule::bass:    return std::make_unique<BassDetailWindow> (dsp);
        case DetailModule::louder:  return std::make_unique<LouderDetailWindow> (dsp);
        case DetailModule::punch:   return std::make_unique<PunchDetailWindow> (dsp);
        case DetailModule::exciter: return std::make_unique<ExciterDetailWindow> (dsp);
        case DetailModule::limiter: return std::make_unique<MaxDetailWindow> (dsp);
        case DetailModule::clip:    return std::make_unique<ClipDetailWindow> (dsp);
    }
    return nullptr;
}
