#pragma once

#include "app/ProcessorViewBackend.h"
#include "app/SimpleView.h"
#include "mastering/MasteringLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class MainWindow;

/** The content of the main window: the simple view (280 by 420: the knob,
    the blend control and "ADVANCED", with the busy overlay shown while a
    plug-in loads) bound to the engine's processor and plug-in chain, and the
    plug-in windows opened from the editor's plug-in list.

    The advanced view joins here. Message thread only. */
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

    /** The plug-in windows, at most one per hosted plug-in. Every window must be
        gone before its plug-in is destroyed: the main window closes them all
        before it stops the audio and releases the chain. */
    juce::DocumentWindow* findPluginWindow (const juce::AudioProcessor&) const;
    void keepPluginWindow (const juce::AudioProcessor&, std::unique_ptr<juce::DocumentWindow>);
    void closePluginWindows();
    int getNumPluginWindows() const noexcept { return (int) pluginWindows.size(); }

    /** A check for updates that the user asked for ("CHECK FOR UPDATES"): its
        answer is shown whatever it is. Does nothing when the application has
        no update checker. */
    void requestManualUpdateCheck();

    MainWindow& owner;

private:
    ProcessorViewBackend viewBackend;
    SimpleView simpleView;
    bool simpleMode = true;
    MasteringLookAndFeel lookAndFeel;
    std::map<const juce::AudioProcessor*, std::unique_ptr<juce::DocumentWindow>> pluginWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
