/*
 * Exposes the installed simulated machine as a JUCE device type. Device names are read from the
 * machine on every call, so scanForDevices has nothing to cache. Inputs list at most the cable's
 * capture name and outputs list every active playback endpoint. createDevice checks each non-empty
 * name against those lists and then builds a wasapi-kind SimAudioDevice on the installed machine.
 */
#include "platform/sim/SimWasapiDeviceType.h"

#include "platform/sim/SimAudioDevice.h"

namespace platform::sim
{
    SimWasapiDeviceType::SimWasapiDeviceType (const juce::String& typeName)
        : juce::AudioIODeviceType (typeName)
    {
    }

    void SimWasapiDeviceType::scanForDevices() {}

    juce::StringArray SimWasapiDeviceType::getDeviceNames (bool wantInputNames) const
    {
        auto machine = installedMachine();
        return wantInputNames ? machine->activeCaptureNames() : machine->activeEndpointNames();
    }

    int SimWasapiDeviceType::getDefaultDeviceIndex (bool forInput) const
    {
        // The input default is always index 0, which is the only capture entry whenever an active
        // cable exists.
        if (forInput)
            return 0;
        auto machine = installedMachine();
        // The output default is the console role's endpoint, found by name; when it is missing or
        // inactive, indexOf gives -1, which jmax turns into 0, the first active endpoint.
        return juce::jmax (0, getDeviceNames (false).indexOf (machine->endpointName (machine->defaultEndpointId (DeviceRole::console))));
    }

    int SimWasapiDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
    {
        // Any device that is not a SimAudioDevice gives -1, as does one whose name is no longer in
        // the live list.
        if (auto* d = dynamic_cast<SimAudioDevice*> (device))
            return getDeviceNames (asInput).indexOf (asInput ? d->getInputName() : d->getOutputName());
        return -1;
    }

    bool SimWasapiDeviceType::hasSeparateInputsAndOutputs() const { return true; }

    juce::AudioIODevice* SimWasapiDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
    {
        const auto inputs = getDeviceNames (true);
        const auto outputs = getDeviceNames (false);
        if ((outputDeviceName.isNotEmpty() && ! outputs.contains (outputDeviceName))
            || (inputDeviceName.isNotEmpty() && ! inputs.contains (inputDeviceName)))
            return nullptr;

        // The output name wins when both are given; if both are empty the check passes and the
        // device gets empty names.
        const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
        return new SimAudioDevice (installedMachine(), SimAudioDevice::Kind::wasapi, getTypeName(), name, inputDeviceName, outputDeviceName);
    }
} // namespace platform::sim
