#pragma once

#include "gui/ShowingWatcher.h"
#include "mastering/DetailWindowFactory.h"
#include "mastering/GainReductionMeter.h"
#include "mastering/MasteringLookAndFeel.h"
#include "mastering/PluginDisplayInfo.h"
#include "mastering/WaveformButton.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class MasteringDSP;

/** The advanced view of the mastering processor: eight module rows (a name
    that opens the module's detail window, a macro slider, "ON" and a help
    button), BLEND, the limiter's gain-reduction readout and meter, the
    built-in presets, the settings menu, the master on/off button, the list
    of hosted plug-ins and the way back to the simple view.

    Every control writes the one processor directly, and each change of a
    saved parameter rewrites its settings file at once. Building the editor
    (or showing the processor's values in it again) writes nothing.

    A 33 ms refresh, running only while the editor is showing, carries the
    processor's meters into the readout, the meter and the master button, and
    every tenth one reads the plug-in list again. Only what changed is redrawn.

    The rest of the system is reached through the six callbacks given at
    construction; any of them may be empty, and an empty one is never called.
    Message thread only. */
class MasteringEditor : public juce::Component
    , public juce::Slider::Listener
    , public juce::Button::Listener
    , public juce::Timer
{
public:
    using Action = std::function<void()>;
    using PluginListSource = std::function<std::vector<PluginDisplayInfo>()>;
    using PluginClickAction = std::function<void (int slotIndex)>;

    MasteringEditor (MasteringDSP&,
                     Action onDriverSetup,
                     Action onPlugins,
                     Action onSimpleView,
                     PluginListSource getPluginList,
                     PluginClickAction onPluginClicked,
                     Action onCheckForUpdates);
    ~MasteringEditor() override;

    static constexpr int defaultWidth = 520;
    static constexpr int defaultHeight = 1000;
    static constexpr int refreshIntervalMs = 33;
    static constexpr int refreshesPerListRead = 10;
    static constexpr int numModules = 8;
    static constexpr int listEntryPitch = 32;
    /** While shown, the plug-in list has room for two entries (it scrolls for
        more) down to an editor 900 px tall: below 1064 px the module rows move
        closer together rather than the list giving up its height. A hidden
        list takes no room at all. */
    static constexpr int minimumListHeight = 2 * listEntryPitch;

    /** A help bubble: a title and a few lines of text; a press anywhere on it
        dismisses it. */
    class InfoPopup : public juce::Component
    {
    public:
        InfoPopup (const juce::String& title, const juce::String& text);

        /** Called after the press that dismisses the bubble has been handled,
            never from inside it: the owner may then destroy the bubble. */
        std::function<void()> onDismiss;

        const juce::String& getTitle() const noexcept { return title; }
        const juce::String& getText() const noexcept { return text; }

        void paint (juce::Graphics&) override;
        void resized() override {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        const juce::String title, text;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPopup)
    };

    /** One module's controls. */
    struct ModuleRow
    {
        juce::TextButton nameButton;
        juce::Slider slider;
        juce::ToggleButton onToggle { "ON" };
        juce::TextButton infoButton { "i" };
    };

    /** What the gain-reduction readout shows for a limiter gain (linear). */
    struct Readout
    {
        juce::String text;
        juce::Colour colour;
    };
    static Readout gainReductionReadout (float limiterGain);

    //==============================================================================
    /** Shows the processor's values in every slider, toggle and the master
        button, without running any change handler. */
    void updateControlsFromDSP();

    /** The preset buttons (0 MAX LOUD, 1 MAX BASS, 2 CRISP, 3 CRANKED) and the
        settings menu's preset items. */
    void applyBuiltInPreset (int index);
    void savePreset();
    void loadPreset();

    /** Opens a help bubble beside the anchor (or centred without one),
        replacing any bubble already open. */
    void showInfoPopup (const juce::String& title, const juce::String& text, juce::Component* anchor);
    void closeInfoPopup();
    InfoPopup* getInfoPopup() const noexcept { return infoPopup.get(); }

    /** The menu of "SETTINGS", shown above the button; its choice goes to onSettingsMenuResult. */
    static juce::PopupMenu createSettingsMenu();
    void showSettingsMenu();
    void onSettingsMenuResult (int result);

    /** The master button: inverts the processor's on flag (not saved). */
    void onMasterButtonClicked();

    /** Shows the module's detail window, creating it on first use. */
    void openDetailWindow (DetailModule);
    juce::DocumentWindow* getDetailWindow (DetailModule) const;

    /** One refresh of the meters, the master button and, every tenth time,
        the plug-in list. Returns the part of the editor it asked to redraw
        (the meter and the master button redraw on their own frames). */
    juce::Rectangle<int> refresh();

    //==============================================================================
    ModuleRow& getRow (DetailModule m) noexcept { return *rows[(size_t) m]; }
    juce::Slider& getBlendSlider() noexcept { return blendSlider; }
    juce::TextButton& getBlendInfoButton() noexcept { return blendInfoButton; }
    juce::Label& getGainReductionLabel() noexcept { return gainValueLabel; }
    GainReductionMeter& getMeter() noexcept { return meter; }
    WaveformButton& getMasterButton() noexcept { return masterButton; }
    juce::TextButton& getPresetButton (int index) noexcept { return *presetButtons[(size_t) index]; }
    juce::TextButton& getSimpleViewButton() noexcept { return simpleViewButton; }
    juce::TextButton& getBackButton() noexcept { return backButton; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    juce::TextButton& getCheckForUpdatesButton() noexcept { return updatesButton; }
    juce::Label& getPluginListLabel() noexcept { return pluginListLabel; }
    juce::Viewport& getPluginListViewport() noexcept { return pluginListViewport; }
    const std::vector<std::unique_ptr<juce::TextButton>>& getPluginListButtons() const noexcept { return pluginButtons; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

private:
    void setUpControls();
    void applyModuleSlider (size_t row);
    void applyBlendSlider();
    void readPluginList();
    void showPluginList (const std::vector<PluginDisplayInfo>&);
    void hidePluginList();
    void layoutModuleRows (juce::Rectangle<int>& area, bool withPluginList);

    MasteringDSP& processor;

    juce::Label title { {}, "TORVELIN" };
    std::array<std::unique_ptr<ModuleRow>, numModules> rows;
    std::unique_ptr<InfoPopup> infoPopup;

    juce::Label blendLabel { {}, "BLEND" };
    juce::Slider blendSlider;
    juce::TextButton blendInfoButton { "i" };

    juce::Label gainCaption { {}, "GAIN REDUCTION:" };
    juce::Label gainValueLabel { {}, "OK" };
    GainReductionMeter meter;
    juce::Label presetsLabel { {}, "PRESETS" };
    std::array<std::unique_ptr<juce::TextButton>, 4> presetButtons;

    WaveformButton masterButton;
    juce::TextButton simpleViewButton { "SIMPLE VIEW" };
    juce::TextButton backButton { "<" };
    juce::TextButton settingsButton { "SETTINGS" };
    juce::TextButton updatesButton { "CHECK FOR UPDATES" };

    Action onDriverSetup, onPlugins, onSimpleView;
    PluginListSource getPluginList;
    PluginClickAction onPluginClicked;
    Action onCheckForUpdates;

    juce::Label pluginListLabel { {}, "VST PLUGINS" };
    juce::Viewport pluginListViewport;
    juce::Component pluginListContent;
    std::vector<std::unique_ptr<juce::TextButton>> pluginButtons;
    std::vector<PluginDisplayInfo> shownPlugins;
    bool pluginListRead = false;
    int refreshCount = 0;

    MasteringLookAndFeel lookAndFeel;
    std::array<std::unique_ptr<juce::DocumentWindow>, numModules> detailWindows;

    juce::Image background; // the still picture behind the controls, drawn once per size
    std::array<float, 128> waveformScratch {};

    ShowingWatcher refreshTimer { *this, ShowingWatcher::runs (*this, refreshIntervalMs) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringEditor)
};
