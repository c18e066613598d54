/*
 * Lists ASIO drivers from the subkeys of the installed simulated machine's registry and makes a
 * `SimAudioDevice` for a listed name. "FlexASIO" gets the simulated driver and any other name gets
 * a kind that never opens.
 */
#include "platform/sim/SimAsioDeviceType.h"

#include "platform/Platform.h"
#include "platform/sim/SimAudioDevice.h"

namespace platform::sim
{
    SimAsioDeviceType::SimAsioDeviceType()
        : juce::AudioIODeviceType ("ASIO")
    {
    }

    void SimAsioDeviceType::scanForDevices()
    {
        installedMachine()->getSubkeyNames (RegistryHive::localMachine, keys::asioDrivers, names);
    }

    juce::StringArray SimAsioDeviceType::getDeviceNames (bool) const
    {
        // Live, so that installing or removing a driver shows without a rescan.
        juce::StringArray current;
        // Read again on each call, so a driver removed since the last scan drops out of the list
        // at once.
        installedMachine()->getSubkeyNames (RegistryHive::localMachine, keys::asioDrivers, current);
        return current;
    }

    int SimAsioDeviceType::getDefaultDeviceIndex (bool) const { return 0; }

    int SimAsioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
    {
        // The index is looked up in the live list, so a device whose driver has since gone yields
        // -1.
        return device == nullptr ? -1 : getDeviceNames().indexOf (device->getName());
    }

    bool SimAsioDeviceType::hasSeparateInputsAndOutputs() const { return false; }

    juce::AudioIODevice* SimAsioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
    {
        // Inputs and outputs share one name list, so either argument names the driver; the output
        // name wins when both are set.
        const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
        const auto index = getDeviceNames().indexOf (name);
        // A name missing from the registry gives nullptr instead of a device.
        if (index < 0)
            return nullptr;

        const auto kind = name == "FlexASIO" ? SimAudioDevice::Kind::flexAsio : SimAudioDevice::Kind::otherAsio;
        return new SimAudioDevice (installedMachine(), kind, getTypeName(), name, name, name);
    }
} // namespace platform::sim
