#include "engine/DeviceChangeListener.h"

// Placeholder until the headphone poll is built: the engine already owns the
// listener for the span the poll will run.
DeviceChangeListener::DeviceChangeListener (AudioEngine* engineToNotify)
    : engine (engineToNotify)
{
}

DeviceChangeListener::~DeviceChangeListener()
{
    stopTimer();
}

void DeviceChangeListener::timerCallback()
{
    ++pollCount;
}
