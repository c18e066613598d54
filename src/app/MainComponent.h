#pragma once

#include "app/ProcessorViewBackend.h"
#include "app/SimpleView.h"
#include "mastering/MasteringLookAndFeel.h"
#include "mastering/PluginDisplayInfo.h"
#include "plugins/Vst3FileChooser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class MainWindow;
class MasteringEditor;

/** The content of the main window, in one of two views: the simple view
    (280 by 420: the knob, the blend control and "ADVANCED", with the busy
    overlay shown while a plug-in loads or a plug-in file is scanned) or the
    advanced view (520 by 950: the mastering editor, made on the first switch
    and kept, hidden, while the simple view shows). Both are bound to the
    engine's processor and plug-in chain. It also holds the plug-in menu
    through which plug-ins are found and loaded, and keeps the plug-in windows
    opened from the editor's list.

    Message thread only. */
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (MainWindow& owner);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Raises (with a status text) or lowers the busy overlay. */
    void setStatus (bool isBusy, const juce::String& text);
    bool isBusy() const noexcept { return simpleView.isBusy(); }

    SimpleView& getSimpleView() noexcept { return simpleView; }

    static constexpr int advancedWidth = 520;
    static constexpr int advancedHeight = 950;

    /** "ADVANCED": embeds the mastering editor and widens the window. */
    void showAdvancedView();
    /** The editor's "SIMPLE VIEW": back to the knob, at 280 by 420. */
    void showSimpleView();
    bool isSimpleMode() const noexcept { return simpleMode; }
    /** Null until the advanced view was first shown. */
    MasteringEditor* getMasteringEditor() const noexcept { return masteringEditor.get(); }

    /** The editor's "Driver Setup": the audio settings dialog. */
    void showSettings();
    /** The editor's "CHECK FOR UPDATES": a check the user asked for, reaching
        the application's updater (nothing when there is none). */
    static void requestManualUpdateCheck();

    /** The chain's plug-ins in slot order. Slots that hold no plug-in are left
        out, and every entry keeps its slot position as its index. */
    std::vector<PluginDisplayInfo> getPluginList() const;

    /** Shows the window of the plug-in in a chain slot: the one already made
        for it, or a new one when the plug-in has an editor. */
    void openPluginWindow (int slotIndex);

    /** The plug-in windows, at most one per hosted plug-in. Every window must be
        gone before its plug-in is destroyed: the main window closes them all
        before it stops the audio and releases the chain. */
    juce::DocumentWindow* findPluginWindow (const juce::AudioProcessor&) const;
    void keepPluginWindow (const juce::AudioProcessor&, std::unique_ptr<juce::DocumentWindow>);
    void closePluginWindows();
    int getNumPluginWindows() const noexcept { return (int) pluginWindows.size(); }

    //==============================================================================
    /** The editor's "Plugins", the plug-in menu: "Search Plugins...", the known
        plug-ins in one sub-menu per manufacturer, and "Browse for VST3...",
        shown above the anchor (this component when it is null). Returns at once. */
    void showPluginMenu (juce::Component* anchor);

    /** The menu with these plug-ins: ids -3 (search), -2 (browse), and list
        index + 1 for each plug-in. */
    static juce::PopupMenu createPluginMenu (const juce::Array<juce::PluginDescription>& types);

    /** What the menu's result does. The plug-ins are those the menu was built
        from, so a list that changed meanwhile never loads another plug-in than
        the one chosen. */
    void onPluginMenuResult (int result, const juce::Array<juce::PluginDescription>& menuTypes);

    /** The file chooser for a .vst3 plug-in; a chosen one goes to loadPluginFromFile. */
    void browseForVst3Plugin();
    Vst3FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    /** Finds the plug-ins in the file on a worker, with the busy overlay up, then
        goes on with onScanFileResult. */
    void loadPluginFromFile (const juce::String& path);

    /** Adds what was found to the known list and plugins.xml, then loads the one
        plug-in, or offers a menu of them when there are several. "Plugin Error"
        when there is none. */
    void onScanFileResult (juce::OwnedArray<juce::PluginDescription>& found, const juce::String& path);

    /** The menu of several plug-ins found in one file. */
    void showScanSelectionMenu (const juce::OwnedArray<juce::PluginDescription>& found);

    /** Test seam: how a menu is shown (by default showMenuAsync with the options). */
    using MenuPresenter = std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)>;
    void setMenuPresenter (MenuPresenter);

    MainWindow& owner;

private:
    void presentMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>);

    ProcessorViewBackend viewBackend;
    SimpleView simpleView;
    bool simpleMode = true;
    MasteringLookAndFeel lookAndFeel;
    std::unique_ptr<Vst3FileChooser> fileChooser;
    MenuPresenter menuPresenter;
    std::map<const juce::AudioProcessor*, std::unique_ptr<juce::DocumentWindow>> pluginWindows;
    std::unique_ptr<MasteringEditor> masteringEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
