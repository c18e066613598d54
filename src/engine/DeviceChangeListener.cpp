#include "engine/DeviceChangeListener.h"

#include "engine/AudioEngine.h"
#include "engine/EngineLog.h"
#include "platform/Com.h"
#include "platform/Platform.h"

using engine_log::log;

namespace
{
    bool isVirtualForPoll (const juce::String& name)
    {
        for (auto* word : { "Hi-Fi Cable", "VB-Audio", "Virtual", "NVIDIA" })
            if (name.containsIgnoreCase (word))
                return true;

        return false;
    }

    juce::String firstHeadphoneName (const juce::StringArray& names)
    {
        for (auto& name : names)
            if (DeviceChangeListener::isHeadphoneName (name))
                return name;

        return {};
    }

    const char* yesNo (bool b) { return b ? "YES" : "NO"; }
} // namespace

DeviceChangeListener::DeviceChangeListener (AudioEngine* engineToNotify)
    : engine (engineToNotify)
{
    log ("DeviceChangeListener: Starting device monitoring (headphone detection)");

    lastDevices = getPhysicalOutputDeviceNames();
    headphonesConnected = firstHeadphoneName (lastDevices).isNotEmpty();

    log ("DeviceChangeListener: Initial devices:");
    for (auto& name : lastDevices)
        log ("  - " + name);

    log (juce::String ("DeviceChangeListener: Headphones connected: ") + yesNo (headphonesConnected));

    startTimer (pollIntervalMs);
}

DeviceChangeListener::~DeviceChangeListener()
{
    stopTimer();
}

bool DeviceChangeListener::isHeadphoneName (const juce::String& name)
{
    return name.containsIgnoreCase ("Headphone");
}

juce::StringArray DeviceChangeListener::getPhysicalOutputDeviceNames()
{
    platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);

    std::vector<platform::AudioEndpoint> endpoints;
    if (platform::failed (platform::audioSystem().getActivePlaybackEndpoints (endpoints)))
        return {};

    juce::StringArray names;
    for (auto& endpoint : endpoints)
        if (endpoint.nameReadable && ! isVirtualForPoll (endpoint.friendlyName))
            names.add (endpoint.friendlyName);

    return names;
}

void DeviceChangeListener::timerCallback()
{
    ++pollCount;

    const auto devices = getPhysicalOutputDeviceNames();
    const auto headphone = firstHeadphoneName (devices);
    const bool headphones = headphone.isNotEmpty();

    if (pollCount % 20 == 0)
        log ("DeviceChangeListener: Poll #" + juce::String (pollCount) + " - Headphones: " + yesNo (headphones)
             + " - Devices: " + juce::String (devices.size()));

    if (headphones != headphonesConnected)
    {
        if (headphones)
        {
            log ("DeviceChangeListener: *** HEADPHONES CONNECTED! ***");
            log ("  Headphone device: " + headphone);
        }
        else
        {
            log ("DeviceChangeListener: *** HEADPHONES DISCONNECTED! ***");
        }

        headphonesConnected = headphones;
        lastDevices = devices;

        if (engine != nullptr)
            engine->onDefaultDeviceChanged();

        return;
    }

    if (devices != lastDevices)
    {
        log ("DeviceChangeListener: Device list changed");

        for (auto& name : devices)
            if (! lastDevices.contains (name))
                log ("  + Added: " + name);

        for (auto& name : lastDevices)
            if (! devices.contains (name))
                log ("  - Removed: " + name);

        lastDevices = devices;
    }
}
