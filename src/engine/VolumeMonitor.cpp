#include "engine/VolumeMonitor.h"

// Placeholder until the endpoint-volume mirror is built: start succeeds and
// the level stays at full scale unless onVolumeChanged is called.
VolumeMonitor::~VolumeMonitor()
{
    stop();
}

bool VolumeMonitor::start (const juce::String&, const juce::String& target)
{
    if (running)
        return true;

    targetName = target;
    running = true;
    return true;
}

void VolumeMonitor::stop()
{
    running = false;
}

void VolumeMonitor::onVolumeChanged (float level, bool isMutedNow)
{
    if (! running)
        return;

    volume.store (level);
    muted.store (isMutedNow);
}
