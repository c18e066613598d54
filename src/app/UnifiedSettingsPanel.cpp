/*
 * Builds the audio settings dialog: driver, buffer-size and sample-rate lists bound to an
 * AudioEngine, a latency readout and a button for the ASIO driver's control panel. A user's pick
 * in a list goes straight to the engine, after which the lists are rebuilt from what the engine
 * reports, always without notification, so a refill never applies a value by itself. Showing the
 * control panel runs on a detached thread that holds a device lease taken on the message thread;
 * the outcome is posted back through a SafePointer, and the device controls stay disabled while
 * any lease is out. A two-second timer refreshes the latency and the enabled state and refills the
 * lists once an ASIO device begins to report buffer sizes.
 */
#include "app/UnifiedSettingsPanel.h"

#include "engine/DetachedThread.h"

namespace
{
    constexpr int panelWidth = 350;
    // The 40 extra pixels hold the 30-pixel panel button and its 8-pixel gap in resized, plus 2.
    constexpr int heightWithAsioButton = 380;
    constexpr int heightWithoutAsioButton = 340;
    const juce::Colour background (0xff2d2d30);

    bool countsAsAsio (const juce::String& typeName)
    {
        // Case-insensitive substring test: any type whose name contains "asio" counts.
        return typeName.containsIgnoreCase ("ASIO");
    }

    enum class PanelOutcome
    {
        // A panel was shown and the call has returned.
        closed,
        // No ASIO type, no device names, or no device with a panel: the user is warned.
        error,
        // No FlexASIO device: nothing is shown and no warning follows.
        nothing
    };

    /** Without an open device that has a control panel: a FlexASIO device made
        for the panel alone, as the driver is installed even when it is not open. */
    PanelOutcome showStandaloneControlPanel (juce::AudioDeviceManager& manager)
    {
        juce::AudioIODeviceType* asioType = nullptr;
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            if (countsAsAsio (type->getTypeName()))
            {
                asioType = type;
                break;
            }
        }
        if (asioType == nullptr)
            return PanelOutcome::error;

        // Output device names only.
        const auto names = asioType->getDeviceNames (false);
        if (names.isEmpty())
            return PanelOutcome::error;

        juce::String flexAsioName;
        for (auto& name : names)
        {
            if (name.containsIgnoreCase ("FlexASIO"))
            {
                flexAsioName = name;
                break;
            }
        }
        if (flexAsioName.isEmpty())
            return PanelOutcome::nothing;

        // Made only to reach its panel; it is never opened and is destroyed on return.
        std::unique_ptr<juce::AudioIODevice> device (asioType->createDevice (flexAsioName, flexAsioName));
        if (device == nullptr || ! device->hasControlPanel())
            return PanelOutcome::error;

        device->showControlPanel();
        return PanelOutcome::closed;
    }

    void selectWithoutNotification (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::dontSendNotification);
    }
} // namespace

// Shared with the worker's lambda: the lease keeps the engine off the device while the driver is
// in use, and the SafePointer is null if the panel is gone before the post.
struct UnifiedSettingsPanel::ControlPanelJob
{
    std::unique_ptr<DeviceLease> lease;
    juce::Component::SafePointer<UnifiedSettingsPanel> panel;
};

//==============================================================================
UnifiedSettingsPanel::UnifiedSettingsPanel (AudioEngine& e)
    : engine (&e)
{
    // Ticks only arrive on the message thread once the constructor has returned, so the controls
    // below exist by then.
    startTimer (2000);

    titleLabel.setText ("Audio Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    driverLabel.setText ("Driver:", juce::dontSendNotification);
    addAndMakeVisible (driverLabel);

    const auto types = e.getAvailableDriverTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types[i].isNotEmpty())
            driverCombo.addItem (types[i], i + 1);
    // Selected without notification, so building the panel never switches the driver.
    selectCurrentDriverType();
    driverCombo.addListener (this);
    addAndMakeVisible (driverCombo);

    asioPanelButton.setButtonText ("Open ASIO Control Panel");
    asioPanelButton.addListener (this);
    addChildComponent (asioPanelButton);
    asioPanelButton.setVisible (currentTypeIsAsio());

    bufferSizeLabel.setText ("Buffer Size:", juce::dontSendNotification);
    addAndMakeVisible (bufferSizeLabel);
    updateBufferSizeList();
    bufferSizeCombo.addListener (this);
    addAndMakeVisible (bufferSizeCombo);

    sampleRateLabel.setText ("Sample Rate:", juce::dontSendNotification);
    addAndMakeVisible (sampleRateLabel);
    updateSampleRateList();
    sampleRateCombo.addListener (this);
    addAndMakeVisible (sampleRateCombo);

    latencyLabel.setText ("Latency:", juce::dontSendNotification);
    addAndMakeVisible (latencyLabel);
    latencyValueLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    updateLatencyLabel(); // coloured for the latency from the start, not only from the first tick
    addAndMakeVisible (latencyValueLabel);

    signalChainLabel.setText ("Signal Chain:", juce::dontSendNotification);
    signalChainLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (signalChainLabel);
    signalChainValueLabel.setText ("Apps -> CABLE Input -> TORVELIN -> Speakers", juce::dontSendNotification);
    signalChainValueLabel.setJustificationType (juce::Justification::centred);
    signalChainValueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffadd8e6));
    addAndMakeVisible (signalChainValueLabel);

    closeButton.setButtonText ("Close");
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    updateDeviceControlsEnabled();
    // Same height rule as comboBoxChanged uses after a driver change.
    setSize (panelWidth, asioPanelButton.isVisible() ? heightWithAsioButton : heightWithoutAsioButton);
}

UnifiedSettingsPanel::~UnifiedSettingsPanel()
{
    stopTimer();
}

juce::DialogWindow* UnifiedSettingsPanel::launch (AudioEngine& audioEngine)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "TORVELIN Settings";
    options.dialogBackgroundColour = background;
    options.content.setOwned (new UnifiedSettingsPanel (audioEngine));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;
    return options.launchAsync();
}

//==============================================================================
bool UnifiedSettingsPanel::currentTypeIsAsio() const
{
    return engine != nullptr && countsAsAsio (engine->getCurrentDriverType());
}

void UnifiedSettingsPanel::selectCurrentDriverType()
{
    const auto current = engine != nullptr ? engine->getCurrentDriverType() : juce::String();
    // Matched by text; with no match the list stays unselected.
    for (int i = 0; i < driverCombo.getNumItems(); ++i)
        if (driverCombo.getItemText (i) == current)
            selectWithoutNotification (driverCombo, driverCombo.getItemId (i));
}

void UnifiedSettingsPanel::updateDeviceControlsEnabled()
{
    // Disabled while a lease is out, as the engine leaves the device alone until it comes back.
    setDeviceControlsEnabled (engine != nullptr && ! engine->isDeviceLeased());
}

void UnifiedSettingsPanel::setDeviceControlsEnabled (bool enabled)
{
    for (auto* c : std::initializer_list<juce::Component*> { &driverCombo, &bufferSizeCombo, &sampleRateCombo, &asioPanelButton })
        c->setEnabled (enabled);
}

// The lists are refilled without notification: a refill must never apply a
// value by itself (the first item, when the device runs at a value the list
// lacks), only the user's choice does.
void UnifiedSettingsPanel::refillList (juce::ComboBox& box, const juce::StringArray& items, int selectedIndex) const
{
    box.clear (juce::dontSendNotification);

    if (items.isEmpty())
    {
        // The placeholder takes ID 1, which the change handlers reject because the engine's list
        // is empty.
        box.addItem (currentTypeIsAsio() ? "(Open ASIO Panel)" : "(no device)", 1);
        selectWithoutNotification (box, 1);
        return;
    }

    for (int i = 0; i < items.size(); ++i)
        box.addItem (items[i], i + 1);
    // An index of -1 (current value not in the list) shows the first item without applying it.
    selectWithoutNotification (box, juce::jmax (0, selectedIndex) + 1);
}

void UnifiedSettingsPanel::updateBufferSizeList()
{
    if (engine == nullptr)
        return;

    const auto sizes = engine->getAvailableBufferSizes();
    const auto rate = engine->getCurrentSampleRate();
    juce::StringArray items;
    for (auto size : sizes)
        items.add (juce::String (size) + " samples" + (rate > 0.0 ? " (" + juce::String (size / rate * 1000.0, 1) + "ms)" : juce::String()));

    refillList (bufferSizeCombo, items, sizes.indexOf (engine->getCurrentBufferSize()));
}

void UnifiedSettingsPanel::updateSampleRateList()
{
    if (engine == nullptr)
        return;

    const auto rates = engine->getAvailableSampleRates();
    const auto current = engine->getCurrentSampleRate();
    juce::StringArray items;
    auto selected = 0;
    for (int i = 0; i < rates.size(); ++i)
    {
        // 44100 is shown as "44.1 kHz".
        items.add (juce::String (rates[i] / 1000.0, 1) + " kHz");
        // Rates within 1 Hz match; with no match the first item is selected.
        if (std::abs (rates[i] - current) <= 1.0)
            selected = i; // the last one that matches
    }

    refillList (sampleRateCombo, items, selected);
}

juce::Colour UnifiedSettingsPanel::latencyColour (double ms)
{
    // Below 10 ms green, below 20 ms yellow, otherwise red: 9.9 is green, 10.0 yellow, 20.0 red.
    if (ms < 10.0)
        return juce::Colour (0xff32cd32);
    if (ms < 20.0)
        return juce::Colour (0xffffff00);
    return juce::Colour (0xffff0000);
}

void UnifiedSettingsPanel::updateLatencyLabel()
{
    // Without an engine the readout shows 0.0 ms in green.
    const auto ms = engine != nullptr ? engine->getLatencyMs() : 0.0;
    latencyValueLabel.setColour (juce::Label::textColourId, latencyColour (ms));
    latencyValueLabel.setText (juce::String (ms, 1) + " ms", juce::dontSendNotification);
}

//==============================================================================
void UnifiedSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (engine == nullptr)
        return;

    if (engine->isDeviceLeased())
    {
        // The engine leaves the device alone meanwhile: show what it still runs.
        selectCurrentDriverType();
        // These refills put the engine's values back over the user's pick without applying it.
        updateBufferSizeList();
        updateSampleRateList();
        updateLatencyLabel();
        updateDeviceControlsEnabled();
        return;
    }

    if (box == &driverCombo)
    {
        // The text of the picked item is the driver type name itself.
        const auto type = driverCombo.getText();
        const auto asio = countsAsAsio (type);
        asioPanelButton.setVisible (asio);
        setSize (panelWidth, asio ? heightWithAsioButton : heightWithoutAsioButton);

        engine->switchDriverType (type);
        updateBufferSizeList();
        updateSampleRateList();
        updateLatencyLabel();
        // Called directly because setSize does nothing when the height stays the same, as between
        // two types that are not ASIO.
        resized();
    }
    else if (box == &bufferSizeCombo)
    {
        const auto id = bufferSizeCombo.getSelectedId();
        const auto sizes = engine->getAvailableBufferSizes();
        // IDs are re-checked against a fresh list: the placeholder's ID 1 against an empty list is
        // ignored.
        if (id >= 1 && id <= sizes.size())
        {
            engine->setBufferSize (sizes[id - 1]);
            updateLatencyLabel();
        }
    }
    else if (box == &sampleRateCombo)
    {
        const auto id = sampleRateCombo.getSelectedId();
        const auto rates = engine->getAvailableSampleRates();
        if (id >= 1 && id <= rates.size())
        {
            engine->setSampleRate (rates[id - 1]);
            updateLatencyLabel();
        }
    }
}

void UnifiedSettingsPanel::buttonClicked (juce::Button* button)
{
    if (button == &asioPanelButton)
    {
        if (! currentTypeIsAsio())
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "ASIO Control Panel",
                                                    "Please select ASIO as the driver first.");
            return;
        }

        // Taken here, on the message thread, so the engine cannot change the
        // device (or go) before the worker is inside it.
        auto lease = engine->leaseDevice();
        if (lease == nullptr)
            return; // another panel's worker is in the driver

        // Shared, so the worker's lambda keeps the job alive on its own.
        auto job = std::make_shared<ControlPanelJob>();
        job->lease = std::move (lease);
        job->panel = this;
        // Off until the worker's post: it may already have given the lease back.
        if (launchDetachedThread ([job] { openAsioControlPanelThread (job); }))
            setDeviceControlsEnabled (false);
        else
            updateDeviceControlsEnabled();
    }
    else if (button == &closeButton)
    {
        // Closes as the title bar's close button would, letting the dialog remove itself.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();
    }
}

// Runs on the worker thread; the device manager is reached only through the lease.
void UnifiedSettingsPanel::openAsioControlPanelThread (std::shared_ptr<ControlPanelJob> job)
{
    auto outcome = PanelOutcome::nothing;
    {
        auto& manager = job->lease->deviceManager();
        auto* device = manager.getCurrentAudioDevice();
        if (device != nullptr && device->hasControlPanel())
        {
            device->showControlPanel();
            outcome = PanelOutcome::closed;
        }
        else
        {
            outcome = showStandaloneControlPanel (manager);
        }
    }

    // Given back before the outcome is posted: the posted reopen must find the
    // device free. From here on nothing of the engine is touched.
    job->lease.reset();

    // Only the SafePointer and the outcome cross to the message thread, not the job.
    juce::MessageManager::callAsync ([panel = job->panel, outcome]
                                     {
                                         auto* p = panel.getComponent();
                                         if (p == nullptr)
                                             return;

                                         if (outcome == PanelOutcome::closed)
                                             p->onAsioPanelClosed();
                                         else if (outcome == PanelOutcome::error)
                                             p->showAsioPanelError();
                                         // Runs for every outcome, including nothing, so the
                                         // controls come back on.
                                         p->updateDeviceControlsEnabled();
                                     });
}

void UnifiedSettingsPanel::onAsioPanelClosed()
{
    if (engine == nullptr)
        return;

    // Switches the engine to the type "ASIO" once the panel has returned, then rebuilds the lists
    // from the engine's values.
    engine->switchDriverType ("ASIO");
    updateBufferSizeList();
    updateSampleRateList();
    updateLatencyLabel();
}

void UnifiedSettingsPanel::showAsioPanelError()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ASIO Control Panel",
                                            "Could not open ASIO control panel. Make sure an ASIO driver is installed.");
}

void UnifiedSettingsPanel::timerCallback()
{
    updateLatencyLabel();
    updateDeviceControlsEnabled();

    // A single item while the engine now reports sizes means the placeholder is still shown, as
    // when an ASIO device had no sizes until its panel was used.
    if (engine != nullptr && currentTypeIsAsio() && ! engine->getAvailableBufferSizes().isEmpty()
        && bufferSizeCombo.getNumItems() == 1)
    {
        updateBufferSizeList();
        updateSampleRateList();
        updateLatencyLabel();
    }
}

//==============================================================================
void UnifiedSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const auto right = (float) (getWidth() - 10);
    // Guards against widths of 20 or less, where the line would have no length.
    if (right > 10.0f)
    {
        g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x4c));
        g.drawHorizontalLine (55, 10.0f, right);
        // At 55 the line sits between title and driver row; at 200 it falls in the gap before the
        // latency row with the ASIO button, or before "Signal Chain" without it.
        g.drawHorizontalLine (200, 10.0f, right);
    }
}

void UnifiedSettingsPanel::resized()
{
    // A 15-pixel margin on every side; rows are then taken from the top in order.
    auto area = getLocalBounds().reduced (15);

    const auto labelledRow = [&area] (juce::Component& label, juce::Component& control)
    {
        auto row = area.removeFromTop (28);
        // Every labelled row is 28 pixels high with a 100-pixel label column.
        label.setBounds (row.removeFromLeft (100));
        control.setBounds (row);
    };

    titleLabel.setBounds (area.removeFromTop (35));
    area.removeFromTop (10);
    labelledRow (driverLabel, driverCombo);
    area.removeFromTop (8);

    if (asioPanelButton.isVisible())
    {
        asioPanelButton.setBounds (area.removeFromTop (30).reduced (20, 0));
        area.removeFromTop (8);
    }

    labelledRow (bufferSizeLabel, bufferSizeCombo);
    area.removeFromTop (8);
    labelledRow (sampleRateLabel, sampleRateCombo);
    area.removeFromTop (8);
    labelledRow (latencyLabel, latencyValueLabel);
    area.removeFromTop (15);
    signalChainLabel.setBounds (area.removeFromTop (25));
    signalChainValueLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (15);
    // Taken from the bottom, so the close button stays at the foot whatever the rows above used.
    closeButton.setBounds (area.removeFromBottom (35).reduced (50, 0));
}
