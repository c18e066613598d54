/*
 * Both accessors dereference the pointer that installedMachine returns at the moment of the call.
 */
#include "platform/Platform.h"

#include "platform/sim/SimulatedMachine.h"

namespace platform
{
    AudioSystem& audioSystem() { return *sim::installedMachine(); }
    Registry& registry() { return *sim::installedMachine(); }
} // namespace platform
