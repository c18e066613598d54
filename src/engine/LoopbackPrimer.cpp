#include "engine/LoopbackPrimer.h"

// Placeholder until the primer's stream is built: the engine already calls it
// at the right points of the open sequence.
bool startLoopbackPrimer()
{
    return false;
}

void stopLoopbackPrimer()
{
}
