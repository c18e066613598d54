#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A top-level window showing the editor of one hosted plug-in, titled with the
    plug-in's name, sized to the editor and resizable exactly when the editor
    is. Closing it only hides it: its owner keeps it and shows it again, and
    deletes it (with the editor) before the plug-in is destroyed.

    Message thread only. */
class PluginWindow : public juce::DocumentWindow
{
public:
    /** Creates the plug-in's editor (unless it already has an active one, in
        which case the window stays empty), then shows the window centred on
        the screen and brings it to the front. */
    explicit PluginWindow (juce::AudioProcessor& plugin);

    /** Deletes the editor first, so the plug-in has no active editor afterwards. */
    ~PluginWindow() override;

    /** Hides the window; the window and its editor stay. */
    void closeButtonPressed() override;

    /** Shown again, the window is where it was when hidden, whole on a screen. */
    void setVisible (bool shouldBeVisible) override;

    /** The editor shown, or null when none could be made. */
    juce::AudioProcessorEditor* getEditor() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
