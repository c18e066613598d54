/*
 * Builds the advanced mastering view. It has one table-driven row per processing stage (name
 * button, slider, on toggle, info button), a master blend, a limiter gain-reduction readout and
 * meter, preset buttons, a settings menu, a master button fed with the processor's waveform trace,
 * and an optional list of plug-ins. Control events write straight into the shared processor and
 * mostly save its settings, while updateControlsFromDSP pulls its state back with notifications
 * off. refresh, run from the timer while showing, polls the limiter gain, waveform, on flag and
 * plug-in list, and resized lays everything out top to bottom.
 */
#include "mastering/MasteringEditor.h"

#include "dsp/MasteringDSP.h"
#include "mastering/Palette.h"
#include "mastering/Presets.h"

namespace
{
    /** What one module row shows and which parameters it writes. */
    struct ModuleDefinition
    {
        const char* name;
        const char* nameTooltip;
        const char* sliderTooltip;
        const char* toggleTooltip;
        const char* help;
        double minimum, maximum;
        const char* suffix;
        // This points at the stage's on flag and is applied to the processor with .*, which works
        // because MasteringDSP is a MasteringParameters.
        bool MasteringParameters::*enabledFlag;
        // read gives the value the row's slider shows, and write applies a slider value to the
        // processor. Captureless lambdas in the table convert to these plain function pointers.
        float (*read) (const MasteringDSP&);
        void (*write) (MasteringDSP&, float);
    };

    // Entry i drives rows[i] and is opened as DetailModule i from its name button, so this order
    // must match that enum's.
    const ModuleDefinition modules[MasteringEditor::numModules] = {
        { "EQ",
          "PRE-EQ: Clean up your mix with high-pass filter and tonal shaping",
          "High-Pass Filter: Removes rumble and sub-bass mud below this frequency",
          "Enable/disable Pre-EQ processing",
          "Removes deep bass that muddies your sound. Small speakers can't play it anyway - cutting it makes everything cleaner and louder.",
          20.0, 300.0, " Hz", &MasteringParameters::eqEnabled,
          [] (const MasteringDSP& p) { return p.eqHighPassFreq; },
          [] (MasteringDSP& p, float v) { p.setEqHighPassFreq (v); } },
        { "WARMTH",
          "WARMTH: Adds analog tube-style saturation and harmonic richness",
          "Saturation Amount: 0% = clean, 100% = heavily saturated with harmonics",
          "Enable/disable saturation processing",
          "Makes digital audio sound warmer, like vinyl or tape. Fills out thin, cold sounds and adds pleasant richness.",
          0.0, 100.0, "", &MasteringParameters::saturationEnabled,
          [] (const MasteringDSP& p) { return p.warmthSlider; },
          [] (MasteringDSP& p, float v) { p.setWarmth (v); } },
        { "BASS",
          "BASS: Psychoacoustic bass enhancement - adds harmonics that make bass sound deeper on small speakers",
          "Bass Enhancement: Generates harmonics above the crossover frequency for perceived bass boost",
          "Enable/disable bass enhancement",
          "Makes bass hit harder. Adds overtones so you hear bass even on phone speakers or earbuds that can't play deep notes.",
          0.0, 100.0, "", &MasteringParameters::bassEnabled,
          [] (const MasteringDSP& p) { return p.bassAmount * 100.0f; },
          [] (MasteringDSP& p, float v)
          {
              // BASS has no setter: the percent becomes the 0..1 field, clamped (150 becomes 1),
              // and is saved here directly.
              p.bassAmount = juce::jlimit (0.0f, 1.0f, v / 100.0f);
              p.saveSettings();
          } },
        { "LOUDER",
          "LOUDER: Mastering compressor - reduces dynamic range to increase perceived loudness",
          "Compression Amount: Controls threshold and makeup gain together for easy loudness control",
          "Enable/disable compression",
          "Evens out volume - quiet parts get louder, loud parts get controlled. Everything becomes more consistent and punchy.",
          0.0, 100.0, "", &MasteringParameters::compressorEnabled,
          [] (const MasteringDSP& p) { return p.louderSlider; },
          [] (MasteringDSP& p, float v) { p.setLouder (v); } },
        { "PUNCH",
          "PUNCH: Transient enhancer - adds attack and density to drums and percussion",
          "Punch Amount: Increases transient attack and adds density to your mix",
          "Enable/disable transient enhancement",
          "Makes drums and beats snap harder. Brings out the attack so transients cut through the mix with more energy.",
          0.0, 100.0, "", &MasteringParameters::densityEnabled,
          [] (const MasteringDSP& p) { return p.punchSlider; },
          [] (MasteringDSP& p, float v) { p.setPunch (v); } },
        { "EXCITER",
          "EXCITER: High frequency saturation - adds sparkle and air to your mix",
          "Exciter Amount: Adds harmonics to high frequencies for brightness and presence",
          "Enable/disable high frequency exciter",
          "Adds sparkle and 'air' to highs. Makes dull audio sound more alive and present without being harsh.",
          0.0, 100.0, "", &MasteringParameters::exciterEnabled,
          [] (const MasteringDSP& p) { return p.exciterSlider; },
          [] (MasteringDSP& p, float v) { p.setExciter (v); } },
        { "LIMITER",
          "LIMITER: Brickwall limiter - prevents clipping while maximizing loudness",
          "Limiter Intensity: Higher values = more gain reduction for maximum loudness",
          "Enable/disable brickwall limiting",
          "Catches peaks before they distort. Lets you push volume to maximum while keeping everything clean and controlled.",
          0.0, 100.0, "", &MasteringParameters::limiterEnabled,
          [] (const MasteringDSP& p) { return p.maxSlider; },
          [] (MasteringDSP& p, float v) { p.setMax (v); } },
        { "CLIP",
          "CLIP: Soft clipper - adds color and prevents harsh digital clipping",
          "Clip Amount: Soft clips peaks for analog-style saturation and loudness",
          "Enable/disable soft clipping",
          "Shaves off peaks with some crunch. More aggressive than limiter - for maximum loudness with a bit of edge.",
          0.0, 100.0, "", &MasteringParameters::clipEnabled,
          [] (const MasteringDSP& p) { return p.clipSlider; },
          [] (MasteringDSP& p, float v) { p.setClip (v); } },
    };

    constexpr const char* blendHelp = "Mix processed sound with original. 100% = full effect, lower = more natural. Find your perfect balance.";

    struct PresetDefinition
    {
        const char* name;
        const char* tooltip;
    };
    // Button i applies built-in preset i, so this order is the order Presets::applyBuiltIn
    // indexes. Each entry also names a button.
    const PresetDefinition presets[] = {
        { "MAX LOUD", "Maximum loudness - aggressive limiting and compression for loudness wars" },
        { "MAX BASS", "Maximum bass enhancement - great for EDM, hip-hop, or small speakers" },
        { "CRISP", "Loud and crisp - balanced loudness with clarity and punch" },
        { "CRANKED", "Distorted and cranked - heavy saturation and clipping for aggressive sound" },
    };

    enum SettingsMenuItem
    {
        // Ids start at 1 because a popup menu reports 0 when dismissed, which falls to the default
        // case.
        driverSetupItem = 1,
        pluginsItem,
        savePresetItem,
        loadPresetItem
    };

    juce::Font boldFont (float height, float kerning = 0.0f)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }

    void setUpLabel (juce::Label& label, juce::Font font, juce::Justification justification, juce::Colour colour)
    {
        label.setFont (font);
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, colour);
    }

    void setUpSlider (juce::Slider& slider, double minimum, double maximum, const char* suffix, const char* tooltip)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 55, 20);
        // An interval of 1 keeps every main slider and the blend on whole numbers.
        slider.setRange (minimum, maximum, 1.0);
        slider.setTextValueSuffix (suffix);
        slider.setTooltip (tooltip);
    }

    // Row layout: the natural pitch of a module row, and the closest rows may get.
    constexpr int naturalRowPitch = 65;
    constexpr int tightestRowPitch = 49;
    constexpr int rowControlsHeight = 45;
    // The height of everything but the rows' pitches and the list, margins included.
    constexpr int heightAroundRowsAndList = 444;
    constexpr int rowGap = 3;
    constexpr int maximumListHeight = 100;
} // namespace

//==============================================================================
MasteringEditor::MasteringEditor (MasteringDSP& p,
                                  Action driverSetup,
                                  Action plugins,
                                  Action simpleView,
                                  PluginListSource pluginList,
                                  PluginClickAction pluginClicked,
                                  Action checkForUpdates)
    : processor (p)
    , onDriverSetup (std::move (driverSetup))
    , onPlugins (std::move (plugins))
    , onSimpleView (std::move (simpleView))
    , getPluginList (std::move (pluginList))
    , onPluginClicked (std::move (pluginClicked))
    , onCheckForUpdates (std::move (checkForUpdates))
{
    // The rows and preset buttons must exist before setUpControls dereferences them, and the
    // controls must be set up before setSize triggers resized. Preset button i takes its name from
    // presets[i], so there must be no more buttons than presets.
    for (auto& row : rows)
        row = std::make_unique<ModuleRow>();
    for (size_t i = 0; i < presetButtons.size(); ++i)
        presetButtons[i] = std::make_unique<juce::TextButton> (presets[i].name);

    setLookAndFeel (&lookAndFeel);
    setUpControls();
    // The processor's state is loaded with notifications off, so construction writes nothing back.
    updateControlsFromDSP();

    setSize (defaultWidth, defaultHeight);
}

MasteringEditor::~MasteringEditor()
{
    // Teardown order: the timer stops first, so refresh never runs on a half-destroyed editor. The
    // look-and-feel is detached before the lookAndFeel member goes, the detail windows close, and
    // the viewport lets go of pluginListContent, which it shows without owning.
    stopTimer();
    setLookAndFeel (nullptr);
    for (auto& window : detailWindows)
        window.reset();
    pluginListViewport.setViewedComponent (nullptr, false);
}

void MasteringEditor::setUpControls()
{
    setUpLabel (title, boldFont (28.0f, 0.25f), juce::Justification::centred, Palette::gold);
    addAndMakeVisible (title);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        const auto& definition = modules[i];

        row.nameButton.setButtonText (definition.name);
        row.nameButton.setTooltip (definition.nameTooltip);
        setUpSlider (row.slider, definition.minimum, definition.maximum, definition.suffix, definition.sliderTooltip);
        row.onToggle.setTooltip (definition.toggleTooltip);

        // Each row's buttons and slider report to this editor, which tells them apart by pointer
        // in buttonClicked and sliderValueChanged.
        for (auto* c : std::initializer_list<juce::Component*> { &row.nameButton, &row.slider, &row.onToggle, &row.infoButton })
            addAndMakeVisible (c);
        for (auto* b : std::initializer_list<juce::Button*> { &row.nameButton, &row.onToggle, &row.infoButton })
            b->addListener (this);
        row.slider.addListener (this);
    }

    setUpLabel (blendLabel, boldFont (14.0f), juce::Justification::centred, Palette::gold);
    setUpSlider (blendSlider, 0.0, 100.0, " %", "Master Blend: 0% = Bypass (dry), 100% = Full processing (wet)");
    blendSlider.addListener (this);
    blendInfoButton.addListener (this);
    addAndMakeVisible (blendLabel);
    addAndMakeVisible (blendSlider);
    addAndMakeVisible (blendInfoButton);

    // gainCaption keeps its own font; only its justification and colour change.
    setUpLabel (gainCaption, gainCaption.getFont(), juce::Justification::centredRight, Palette::textGrey);
    setUpLabel (gainValueLabel, boldFont (14.0f), juce::Justification::centredLeft, Palette::green);
    setUpLabel (presetsLabel, boldFont (12.0f), juce::Justification::centred, Palette::textGrey);
    addAndMakeVisible (gainCaption);
    addAndMakeVisible (gainValueLabel);
    addAndMakeVisible (meter);
    addAndMakeVisible (presetsLabel);

    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        presetButtons[i]->setTooltip (presets[i].tooltip);
        presetButtons[i]->addListener (this);
        addAndMakeVisible (*presetButtons[i]);
    }

    // The master button uses onClick rather than the listener, so buttonClicked never sees it.
    masterButton.onClick = [this] { onMasterButtonClicked(); };
    addAndMakeVisible (masterButton);

    simpleViewButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff7ee8b8));
    simpleViewButton.setTooltip ("Return to simple mode");
    backButton.setTooltip ("Return to simple mode");
    settingsButton.setTooltip ("Settings: Driver Setup, Plugins, Save/Load Presets");
    updatesButton.setTooltip ("Check for TORVELIN updates");
    for (auto* b : { &simpleViewButton, &backButton, &settingsButton, &updatesButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    setUpLabel (pluginListLabel, boldFont (12.0f), juce::Justification::centred, Palette::gold);
    addAndMakeVisible (pluginListLabel);
    // The false means the viewport shows pluginListContent without owning it.
    pluginListViewport.setViewedComponent (&pluginListContent, false);
    pluginListViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (pluginListViewport);
}

//==============================================================================
void MasteringEditor::updateControlsFromDSP()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // With notifications off, loading values here never calls the write functions or saves
        // anything.
        rows[i]->slider.setValue (modules[i].read (processor), juce::dontSendNotification);
        rows[i]->onToggle.setToggleState (processor.*modules[i].enabledFlag, juce::dontSendNotification);
    }
    blendSlider.setValue (processor.blend * 100.0f, juce::dontSendNotification);
    masterButton.setOn (processor.enabled);
}

// The preset operations join here.
void MasteringEditor::applyBuiltInPreset (int index)
{
    // The preset changes the processor directly, and the controls are then read back from it.
    Presets::applyBuiltIn (processor, index);
    updateControlsFromDSP();
}

void MasteringEditor::savePreset()
{
    Presets::launchSaveChooser (processor, *this);
}

void MasteringEditor::loadPreset()
{
    // The controls are reread in the callback handed to the chooser, not here.
    Presets::launchLoadChooser (processor, *this, [this] { updateControlsFromDSP(); });
}

void MasteringEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &blendSlider)
    {
        applyBlendSlider();
        return;
    }

    // A slider that is neither blend nor a row's slider is ignored.
    for (size_t i = 0; i < rows.size(); ++i)
        if (slider == &rows[i]->slider)
            applyModuleSlider (i);
}

void MasteringEditor::applyModuleSlider (size_t i)
{
    modules[i].write (processor, (float) rows[i]->slider.getValue());

    // A macro may switch its stage on or off (EXCITER at 0 does): keep "ON" truthful.
    rows[i]->onToggle.setToggleState (processor.*modules[i].enabledFlag, juce::dontSendNotification);
}

void MasteringEditor::applyBlendSlider()
{
    const auto value = (float) blendSlider.getValue() / 100.0f;
    // The blend is stored clamped to 0..1, and anything above 0.1 % switches processing on: 0 %
    // bypasses, and 1 % (0.01) is on.
    processor.blend = juce::jlimit (0.0f, 1.0f, value);
    processor.enabled = value > 0.001f;
    processor.saveSettings(); // also hands the on flag to the audio thread
    masterButton.setOn (processor.enabled);
}

void MasteringEditor::buttonClicked (juce::Button* button)
{
    // Row name buttons open detail windows and row toggles set their stage. After that come
    // settings, simple view, updates, the presets, and finally the info buttons.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        if (button == &row.nameButton)
        {
            openDetailWindow ((DetailModule) i);
            return;
        }

        if (button == &row.onToggle)
        {
            // The toggle has already flipped when this runs, so its state is copied straight into
            // the stage's flag and saved.
            processor.*modules[i].enabledFlag = row.onToggle.getToggleState();
            processor.saveSettings();
            return;
        }
    }

    if (button == &settingsButton)
    {
        showSettingsMenu();
        return;
    }

    if (button == &simpleViewButton || button == &backButton)
    {
        // The top-left back button and SIMPLE VIEW leave through the same callback, which may be
        // empty.
        if (onSimpleView)
            onSimpleView();
        return;
    }

    if (button == &updatesButton)
    {
        if (onCheckForUpdates)
            onCheckForUpdates();
        return;
    }

    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        if (button == presetButtons[i].get())
        {
            applyBuiltInPreset ((int) i);
            return;
        }
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (button == &rows[i]->infoButton)
        {
            showInfoPopup (modules[i].name, modules[i].help, button);
            return;
        }
    }

    if (button == &blendInfoButton)
        showInfoPopup ("BLEND", blendHelp, button);
}

void MasteringEditor::onMasterButtonClicked()
{
    // The on flag is not part of the settings file: hand it over unsaved.
    processor.enabled = ! processor.enabled;
    processor.publishParameters();
    masterButton.setOn (processor.enabled);
}

void MasteringEditor::openDetailWindow (DetailModule module)
{
    // Each module's window is created on first open and then reused. If createDetailWindow returns
    // null, nothing opens and the next click tries again.
    auto& window = detailWindows[(size_t) module];
    if (window == nullptr)
        window = createDetailWindow (module, processor);

    if (window != nullptr)
    {
        window->setVisible (true);
        // The true asks the window to take keyboard focus as well as come to the front.
        window->toFront (true);
    }
}

juce::DocumentWindow* MasteringEditor::getDetailWindow (DetailModule module) const
{
    return detailWindows[(size_t) module].get();
}

//==============================================================================
juce::PopupMenu MasteringEditor::createSettingsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (driverSetupItem, "Driver Setup");
    menu.addItem (pluginsItem, "Plugins");
    menu.addSeparator();
    menu.addItem (savePresetItem, "Save Preset");
    menu.addItem (loadPresetItem, "Load Preset");
    return menu;
}

void MasteringEditor::showSettingsMenu()
{
    // The menu answers later, possibly after this editor has been deleted; the SafePointer turns
    // that answer into a no-op.
    const juce::Component::SafePointer<MasteringEditor> safeThis (this);
    // The menu is anchored on the settings button's screen area and prefers to open upwards.
    createSettingsMenu().showMenuAsync (juce::PopupMenu::Options()
                                            .withTargetScreenArea (settingsButton.getScreenBounds())
                                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards),
                                        [safeThis] (int result)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->onSettingsMenuResult (result);
                                        });
}

void MasteringEditor::onSettingsMenuResult (int result)
{
    // Each action callback may be empty and is checked before use. Save and load go through the
    // Presets choosers.
    switch (result)
    {
        case driverSetupItem:
            if (onDriverSetup)
                onDriverSetup();
            break;
        case pluginsItem:
            if (onPlugins)
                onPlugins();
            break;
        case savePresetItem:
            savePreset();
            break;
        case loadPresetItem:
            loadPreset();
            break;
        default: // dismissed
            break;
    }
}

//==============================================================================
void MasteringEditor::showInfoPopup (const juce::String& popupTitle, const juce::String& text, juce::Component* anchor)
{
    // Only one popup exists at a time: any open one is removed first.
    closeInfoPopup();

    infoPopup = std::make_unique<InfoPopup> (popupTitle, text);
    infoPopup->onDismiss = [this] { closeInfoPopup(); };

    constexpr int popupWidth = 220, popupHeight = 100;
    const int w = getWidth(), h = getHeight();
    // Without an anchor, the popup is centred in the editor.
    int x = (w - popupWidth) / 2, y = (h - popupHeight) / 2;
    if (anchor != nullptr)
    {
        // The anchor's bounds are converted from its parent's coordinates to the editor's. The
        // popup goes 5 pixels right of the anchor, or 225 to its left (its 220 width plus 5) if it
        // would pass the right edge. E.g. an anchor from x 380 to 402 in a 500-wide editor gives
        // 407, which overflows, so x becomes 155. Vertically it centres on the anchor, kept 5
        // pixels inside the top and bottom.
        const auto b = getLocalArea (anchor->getParentComponent(), anchor->getBounds());
        x = b.getRight() + 5;
        if (x + popupWidth > w)
            x = b.getX() - 225;
        y = b.getY() + b.getHeight() / 2 - 50;
        if (y < 0)
            y = 5;
        if (y + popupHeight > h)
            y = h - 105;
    }

    infoPopup->setBounds (x, y, popupWidth, popupHeight);
    addAndMakeVisible (*infoPopup);
    // Passing false raises the popup above its siblings without taking focus.
    infoPopup->toFront (false);
}

void MasteringEditor::closeInfoPopup()
{
    if (infoPopup != nullptr)
    {
        removeChildComponent (infoPopup.get());
        infoPopup.reset();
    }
}

//==============================================================================
MasteringEditor::Readout MasteringEditor::gainReductionReadout (float limiterGain)
{
    // A gain of 0 becomes the -100 dB floor rather than minus infinity. Reductions shallower than
    // 0.1 dB read OK in green. Deeper ones show one decimal, gold below -3 dB and red below -6;
    // e.g. a gain of 0.5 is about -6.02 dB and shows "-6.0 dB" in red.
    const auto db = juce::Decibels::gainToDecibels (limiterGain, -100.0f);
    if (! (db < -0.1f))
        return { "OK", Palette::green };

    const auto colour = db < -6.0f ? Palette::red : db < -3.0f ? Palette::gold : Palette::green;
    return { juce::String (db, 1) + " dB", colour };
}

void MasteringEditor::timerCallback()
{
    // Minimising a window hides it without telling its components.
    if (isShowing())
        refresh();
}

juce::Rectangle<int> MasteringEditor::refresh()
{
    // Collects the areas of controls whose look this pass changed, or the whole editor when the
    // list appears or disappears. It stays empty when nothing changed.
    juce::Rectangle<int> redrawn;

    // A relaxed load is enough: only the newest value is read, and nothing else is ordered against
    // it.
    const auto gain = processor.limiterGain.load (std::memory_order_relaxed);
    // The meter is given every reading; its own timer eases and repaints the bar.
    meter.setLevel (juce::Decibels::gainToDecibels (gain, -100.0f));

    const auto readout = gainReductionReadout (gain);
    // A steady reading matches both text and colour, so nothing is set and no area is added.
    if (gainValueLabel.getText() != readout.text || gainValueLabel.findColour (juce::Label::textColourId) != readout.colour)
    {
        gainValueLabel.setText (readout.text, juce::dontSendNotification);
        gainValueLabel.setColour (juce::Label::textColourId, readout.colour);
        redrawn = gainValueLabel.getBounds();
    }

    // The newest 128 values of the processor's trace, oldest first; the button keeps every 16th.
    const auto count = processor.getWaveformData (waveformScratch.data());
    // count is the number of values the processor wrote into the scratch buffer.
    masterButton.pushSamples (waveformScratch.data(), count);

    // The on flag is also switched by BLEND, the simple view and restarts.
    if (masterButton.isOn() != processor.enabled)
    {
        masterButton.setOn (processor.enabled);
        redrawn = redrawn.getUnion (masterButton.getBounds());
    }

    // The plug-in list is read once every refreshesPerListRead calls, not on every tick.
    if (++refreshCount >= refreshesPerListRead)
    {
        refreshCount = 0;
        // These snapshots let the pass tell whether reading the list changed what is shown.
        const auto listBefore = shownPlugins;
        const bool shownBefore = pluginListViewport.isVisible();
        readPluginList();
        // Showing or hiding the list lays out the rows and "SIMPLE VIEW" anew.
        if (pluginListViewport.isVisible() != shownBefore)
            redrawn = getLocalBounds();
        else if (shownPlugins != listBefore)
            redrawn = redrawn.getUnion (pluginListLabel.getBounds()).getUnion (pluginListViewport.getBounds());
    }

    return redrawn;
}

void MasteringEditor::readPluginList()
{
    // No list source and an empty list both hide the list.
    if (! getPluginList)
    {
        hidePluginList();
        return;
    }

    const auto entries = getPluginList();
    if (entries.empty())
        hidePluginList();
    else
        showPluginList (entries);
}

void MasteringEditor::hidePluginList()
{
    // The editor first lays itself out with the list, before anything was read:
    // closing the list's room must not wait for the next resize.
    const bool wasShown = pluginListLabel.isVisible();
    pluginListLabel.setVisible (false);
    pluginListViewport.setVisible (false);
    // The buttons and the remembered entries go too, so the next nonempty list is built from
    // scratch.
    pluginButtons.clear();
    shownPlugins.clear();
    pluginListRead = true;

    // resized runs only when the list actually gave up its room.
    if (wasShown)
        resized();
}

void MasteringEditor::showPluginList (const std::vector<PluginDisplayInfo>& entries)
{
    pluginListLabel.setVisible (true);
    pluginListViewport.setVisible (true);

    // The same list as shown: keep the buttons (and whatever the mouse is doing on them).
    if (pluginListRead && entries == shownPlugins)
        return;

    // A different list rebuilds every button. Entries are numbered from 1, bypassed ones are
    // marked (OFF), and a click reports the entry's index field rather than its position.
    pluginButtons.clear();
    shownPlugins = entries;
    pluginListRead = true;

    // The content is 12 pixels narrower than the viewport, as in resized. The viewport may still
    // be 0 wide here, so the resized call below sets the real widths.
    const int contentWidth = std::max (0, pluginListViewport.getWidth() - 12);
    pluginListContent.setSize (contentWidth, (int) entries.size() * listEntryPitch);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto text = juce::String ((int) i + 1) + ". " + entry.name;
        if (entry.bypassed)
            text << " (OFF)";

        auto button = std::make_unique<juce::TextButton> (text);
        // Each button is 28 pixels tall, spaced listEntryPitch apart, and inset 5 pixels on each
        // side.
        button->setBounds (5, (int) i * listEntryPitch, std::max (0, contentWidth - 10), 28);
        button->onClick = [this, slot = entry.index]
        {
            if (onPluginClicked)
                onPluginClicked (slot);
        };
        pluginListContent.addAndMakeVisible (*button);
        pluginButtons.push_back (std::move (button));
    }

    // The list may have just become visible, so the whole layout is redone.
    resized();
}

//==============================================================================
void MasteringEditor::layoutModuleRows (juce::Rectangle<int>& area, bool withPluginList)
{
    // Rows move closer together before the plug-in list loses its two entries;
    // without a list they keep their natural pitch.
    const int pitch = withPluginList
                        ? juce::jlimit (tightestRowPitch, naturalRowPitch, (getHeight() - heightAroundRowsAndList - minimumListHeight) / numModules)
                        : naturalRowPitch;

    // Each row takes pitch pixels with its 45-pixel controls centred in them, then a 3-pixel gap.
    // E.g. if the height less heightAroundRowsAndList and minimumListHeight, divided by
    // numModules, is 40, the pitch is clamped up to 49; at 70 it is clamped down to 65.
    for (auto& r : rows)
    {
        // Left to right: a 90-pixel name button and a 12-pixel gap. From the right: the info
        // button, 8 pixels shorter top and bottom, a 4-pixel gap, the 70-pixel toggle and an
        // 8-pixel gap. The slider takes what is left.
        auto strip = area.removeFromTop (pitch).withSizeKeepingCentre (area.getWidth(), rowControlsHeight);

        r->nameButton.setBounds (strip.removeFromLeft (90));
        strip.removeFromLeft (12);
        r->infoButton.setBounds (strip.removeFromRight (22).reduced (0, 8));
        strip.removeFromRight (4);
        r->onToggle.setBounds (strip.removeFromRight (70));
        strip.removeFromRight (8);
        r->slider.setBounds (strip);

        area.removeFromTop (rowGap);
    }
}

void MasteringEditor::resized()
{
    // The back button sits in the top-left corner, outside the 15-pixel margin the rest uses.
    backButton.setBounds (0, 5, 30, 30);

    auto area = getLocalBounds().reduced (15);
    title.setBounds (area.removeFromTop (40));
    area.removeFromTop (10);

    // Label visibility is set by hidePluginList and showPluginList before they call resized, so it
    // decides whether the list gets room.
    const bool withPluginList = pluginListLabel.isVisible();
    layoutModuleRows (area, withPluginList);

    area.removeFromTop (8);
    auto blendRow = area.removeFromTop (40).reduced (0, 5);
    blendLabel.setBounds (blendRow.removeFromLeft (70));
    blendRow.removeFromLeft (10);
    blendInfoButton.setBounds (blendRow.removeFromRight (22).withSizeKeepingCentre (20, 20));
    blendRow.removeFromRight (5);
    blendSlider.setBounds (blendRow);

    area.removeFromTop (10);
    auto gainRow = area.removeFromTop (22);
    gainCaption.setBounds (gainRow.removeFromLeft (110));
    gainRow.removeFromLeft (5);
    gainValueLabel.setBounds (gainRow.removeFromLeft (60));

    area.removeFromTop (5);
    meter.setBounds (area.removeFromTop (20));

    area.removeFromTop (10);
    presetsLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (4);
    auto presetRow = area.removeFromTop (35);
    // Four buttons share the row with three 10-pixel gaps, and the last takes the remainder. E.g.
    // a 471-pixel row gives 110 each and 111 for the last.
    const int presetWidth = (presetRow.getWidth() - 30) / 4;
    for (size_t i = 0; i < presetButtons.size(); ++i)
    {
        presetButtons[i]->setBounds (i + 1 < presetButtons.size() ? presetRow.removeFromLeft (presetWidth) : presetRow);
        presetRow.removeFromLeft (10);
    }

    area.removeFromTop (12);
    auto settingsRow = area.removeFromTop (28);
    settingsButton.setBounds (settingsRow.removeFromRight (80));
    settingsRow.removeFromRight (10);
    updatesButton.setBounds (settingsRow);

    area.removeFromTop (8);
    masterButton.setBounds (area.removeFromTop (50).reduced (20, 5));

    // A hidden list takes no room: "SIMPLE VIEW" follows the master button.
    area.removeFromTop (8);
    if (withPluginList)
    {
        pluginListLabel.setBounds (area.removeFromTop (18));
        area.removeFromTop (4);
        // The list leaves 40 pixels below it for the gap and SIMPLE VIEW and is at most 100 tall.
        // E.g. 150 pixels left give 100, 90 give 50, and under 40 give 0.
        const int listHeight = juce::jlimit (0, maximumListHeight, area.getHeight() - 40);
        pluginListViewport.setBounds (area.removeFromTop (listHeight).reduced (10, 0));
        area.removeFromTop (8);
    }

    simpleViewButton.setBounds (area.removeFromTop (28).reduced (100, 0));

    // The list content and its buttons follow the viewport's new width and keep their heights.
    const int contentWidth = std::max (0, pluginListViewport.getWidth() - 12);
    pluginListContent.setSize (contentWidth, pluginListContent.getHeight());
    for (auto& b : pluginButtons)
        b->setSize (std::max (0, contentWidth - 10), b->getHeight());
}

//==============================================================================
void MasteringEditor::paint (juce::Graphics& g)
{
    // The backdrop is rendered once into an image at physical pixel size and is redone only when
    // that size changes. E.g. 500×700 at scale 2 gives a 1000×1400 image, drawn back at 1/scale.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int imageWidth = juce::roundToInt ((float) getWidth() * scale), imageHeight = juce::roundToInt ((float) getHeight() * scale);

    if (! background.isValid() || background.getWidth() != imageWidth || background.getHeight() != imageHeight)
    {
        // The image is RGB with no alpha because the backdrop covers every pixel. It is at least
        // 1×1, since a zero-sized image is not valid.
        background = juce::Image (juce::Image::RGB, std::max (1, imageWidth), std::max (1, imageHeight), false);
        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (scale));

        const auto w = (float) getWidth(), h = (float) getHeight();

        juce::ColourGradient base (juce::Colour (0xff101012), 0.0f, 0.0f, juce::Colour (0xff080809), 0.0f, h, false);
        base.addColour (0.4, Palette::background);
        bg.setGradientFill (base);
        bg.fillRect (0.0f, 0.0f, w, h);

        // This is a thin gold strip along the top edge.
        juce::ColourGradient accent (Palette::gold.withAlpha (0.7f), 0.2f * w, 0.0f, Palette::gold.withAlpha (0.0f), 0.0f, 0.0f, false);
        accent.addColour (0.5, Palette::yellow.withAlpha (0.8f));
        bg.setGradientFill (accent);
        bg.fillRect (0.0f, 0.0f, w, 3.0f);

        // A radial shade, clear at (0.5·w, 0.35·h), darkens to 25 % black at the distance of the
        // top-left corner.
        bg.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.5f * w, 0.35f * h, juce::Colours::black.withAlpha (0.25f), 0.0f, 0.0f, true));
        bg.fillRect (0.0f, 0.0f, w, h);

        // The rule fades in towards the middle and stops there.
        juce::ColourGradient titleRule (Palette::goldDark.withAlpha (0.0f), 30.0f, 52.0f, Palette::gold.withAlpha (0.4f), 0.5f * w, 52.0f, false);
        bg.setGradientFill (titleRule);
        bg.fillRect (30.0f, 52.0f, 0.5f * w - 30.0f, 1.0f);

        bg.setColour (Palette::textGrey.withAlpha (0.35f));
        bg.setFont (boldFont (9.0f, 0.3f));
        bg.drawText ("TORVELIN PRO", juce::Rectangle<float> (10.0f, h - 22.0f, w - 20.0f, 15.0f), juce::Justification::centred, true);

        // The bottom 50 pixels shade down to 30 % black.
        bg.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.0f, h - 50.0f, juce::Colours::black.withAlpha (0.3f), 0.0f, h, false));
        bg.fillRect (0.0f, h - 50.0f, w, 50.0f);
    }

    g.setOpacity (1.0f); // images are drawn at the current colour's opacity
    g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));
}

//==============================================================================
MasteringEditor::InfoPopup::InfoPopup (const juce::String& t, const juce::String& body)
    : title (t)
    , text (body)
{
    setOpaque (false);
    // Always on top, so the popup stays above the controls it explains.
    setAlwaysOnTop (true);
}

void MasteringEditor::InfoPopup::mouseDown (const juce::MouseEvent&)
{
    // The press is still being delivered to this component: dismiss it once
    // that is over, and only if it is still there.
    setVisible (false);
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<InfoPopup> (this)]
                                     {
                                         // The handler is called through a copy, because
                                         // closeInfoPopup deletes the popup, and with it
                                         // onDismiss, while the call is still running.
                                         if (safeThis != nullptr && safeThis->onDismiss)
                                             std::function<void()> (safeThis->onDismiss)();
                                     });
}

void MasteringEditor::InfoPopup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto rw = std::max (0.0f, w - 8.0f), rh = std::max (0.0f, h - 8.0f);

    g.setColour (juce::Colour (0xff1f1f24));
    g.fillRoundedRectangle (4.0f, 4.0f, rw, rh, 8.0f);
    g.setColour (Palette::gold);
    g.drawRoundedRectangle (4.0f, 4.0f, rw, rh, 8.0f, 2.0f);

    // The cross is only drawn; a press anywhere on the popup dismisses it.
    g.drawLine (w - 24.0f, 14.0f, w - 14.0f, 24.0f, 2.0f);
    g.drawLine (w - 14.0f, 14.0f, w - 24.0f, 24.0f, 2.0f);

    const auto t = std::max (0.0f, rw - 24.0f);
    const auto textHeight = std::max (0.0f, rh - 24.0f);
    g.setFont (boldFont (14.0f));
    // The title starts 16 pixels in, is at most 22 tall, and is 48 narrower than the panel so it
    // clears the cross. At 220 wide that is 164 pixels.
    g.drawText (title, juce::Rectangle<float> (16.0f, 16.0f, t - std::min (t, 24.0f), std::min (textHeight, 22.0f)), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xfff5f5f5));
    g.setFont (juce::Font (12.0f));
    // The body starts at y 40, and its height is the panel's less 48: 44 pixels in a 100-tall
    // popup. The text is fitted into at most 5 lines.
    g.drawFittedText (text, 16, 40, juce::roundToInt (t), juce::roundToInt (std::max (0.0f, textHeight + 16.0f - 40.0f)), juce::Justification::topLeft, 5);
}
