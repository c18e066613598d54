#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace platform::sim
{
    /** The "ASIO" device type: one device per installed ASIO driver (the subkeys of
        HKLM\SOFTWARE\ASIO, read afresh on every scan); the same names for input
        and output, as ASIO drivers are both. */
    class SimAsioDeviceType : public juce::AudioIODeviceType
    {
    public:
        SimAsioDeviceType();

        void scanForDevices() override;
        juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
        int getDefaultDeviceIndex (bool forInput) const override;
        int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override;
        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    private:
        juce::StringArray names;
    };
} // namespace platform::sim
