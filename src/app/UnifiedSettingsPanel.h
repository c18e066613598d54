#pragma once

#include "engine/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The content of the "Driver Setup" dialog: the driver type, buffer size,
    sample rate and latency of the engine's audio device, the signal chain, a
    button that opens the ASIO driver's own control panel, and "Close".

    Changes act at once on the engine's device and are not stored. A 2-second
    timer keeps the latency current and fills the lists once an ASIO device
    reports its sizes.

    The driver's control panel may stay open for as long as the user likes, so
    it runs on a worker thread, which holds a lease on the engine's device (see
    DeviceLease) while it is inside the driver: the device is neither switched
    nor closed under it, and the device controls here are disabled meanwhile.
    The worker posts its outcome back; a posted call finds the panel through a
    safe pointer and does nothing once the panel is gone. Everything else runs
    on the message thread. */
class UnifiedSettingsPanel : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener,
                             public juce::Timer
{
public:
    explicit UnifiedSettingsPanel (AudioEngine&);
    ~UnifiedSettingsPanel() override;

    /** Opens the panel in a modal "TORVELIN Settings" dialog of its own, which
        owns the panel and deletes itself when closed. Every call opens another. */
    static juce::DialogWindow* launch (AudioEngine&);

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void updateBufferSizeList();
    void updateSampleRateList();
    void updateLatencyLabel();

    /** The worker's outcomes, posted to the message thread. */
    void onAsioPanelClosed();
    void showAsioPanelError();

    /** Green below 10 ms, yellow below 20 ms, else red. */
    static juce::Colour latencyColour (double ms);

    juce::Label titleLabel;
    juce::Label driverLabel;
    juce::Label bufferSizeLabel;
    juce::Label sampleRateLabel;
    juce::Label latencyLabel;
    juce::Label latencyValueLabel;
    juce::Label signalChainLabel;
    juce::Label signalChainValueLabel;
    juce::ComboBox driverCombo;
    juce::ComboBox bufferSizeCombo;
    juce::ComboBox sampleRateCombo;
    juce::TextButton asioPanelButton;
    juce::TextButton closeButton;

private:
    struct ControlPanelJob;

    /** [worker thread] Opens the driver's control panel, gives the lease back,
        then posts the outcome to the panel. */
    static void openAsioControlPanelThread (std::shared_ptr<ControlPanelJob>);

    bool currentTypeIsAsio() const;
    void selectCurrentDriverType();
    /** The items (or the placeholder when there are none), one selected. */
    void refillList (juce::ComboBox&, const juce::StringArray& items, int selectedIndex) const;
    /** The device controls work only while no worker is inside the device. */
    void updateDeviceControlsEnabled();
    void setDeviceControlsEnabled (bool);

    juce::WeakReference<AudioEngine> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnifiedSettingsPanel)
};
