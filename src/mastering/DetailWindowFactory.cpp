#include "mastering/DetailWindowFactory.h"

// The detail windows join here; until then a module name opens nothing.
std::unique_ptr<juce::DocumentWindow> createDetailWindow (DetailModule, MasteringDSP&)
{
    return nullptr;
}
