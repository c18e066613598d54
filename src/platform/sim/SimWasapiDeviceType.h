#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace platform::sim
{
    /** A "Windows Audio" device type: inputs are the capture endpoints (the
        cable's output side), outputs the active playback endpoints. */
    class SimWasapiDeviceType : public juce::AudioIODeviceType
    {
    public:
        explicit SimWasapiDeviceType (const juce::String& typeName);

        void scanForDevices() override;
        juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
        int getDefaultDeviceIndex (bool forInput) const override;
        int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override;
        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;
    };
} // namespace platform::sim
