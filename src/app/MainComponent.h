#pragma once

#include "app/ProcessorViewBackend.h"
#include "app/SimpleView.h"
#include "mastering/MasteringLookAndFeel.h"
#include "mastering/PluginDisplayInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class MainWindow;
class MasteringEditor;

/** The content of the main window, in one of two views: the simple view
    (280 by 420: the knob, the blend control and "ADVANCED", with the busy
    overlay shown while a plug-in loads) or the advanced view (520 by 950: the
    mastering editor, made on the first switch and kept, hidden, while the
    simple view shows). Both are bound to the engine's processor and plug-in
    chain. It also keeps the plug-in windows opened from the editor's list.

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
    /** The editor's "Plugins": the plug-in menu, shown at the anchor. */
    void showPluginMenu (juce::Component* anchor);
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

    MainWindow& owner;

private:
    std::unique_ptr<juce::DocumentWindow> createPluginWindow (juce::AudioProcessor&);

    ProcessorViewBackend viewBackend;
    SimpleView simpleView;
    bool simpleMode = true;
    MasteringLookAndFeel lookAndFeel;
    std::map<const juce::AudioProcessor*, std::unique_ptr<juce::DocumentWindow>> pluginWindows;
    std::unique_ptr<MasteringEditor> masteringEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
