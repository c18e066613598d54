#pragma once

#include "engine/AudioEngine.h"
#include "plugins/PluginScanner.h"
#include "plugins/SessionFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

/** The system's one top-level window and the owner of its audio and plug-in
    machinery: the audio engine (started while the window is built) and the
    plug-in scanner. Its content is the MainComponent. Closing it only hides
    it; the plug-in chain is restored from default_session.sbs at construction
    and written back at destruction. Message thread only. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    /** Hides the window; the system keeps running in the notification area. */
    void closeButtonPressed() override;

    /** Shows or hides the window. A hidden window gives up its native window,
        which would otherwise keep waking the message thread at every frame of
        the display for as long as the app runs; showing it makes a new one at
        the same place. */
    void setVisible (bool shouldBeVisible) override;

    /** Creates the plug-in asynchronously and appends it to the chain, with the
        busy overlay up meanwhile; returns at once. A plug-in that cannot be
        created shows "Plugin Error". */
    void loadPlugin (const juce::PluginDescription&);

    /** Lays out and repaints the content after the chain changed. */
    void refreshMainComponent();

    /** The session file's reader and writer (default_session.sbs). */
    bool loadDefaultSession();
    void saveSession();
    static juce::File getDefaultSessionFile() { return SessionFile::getDefaultSessionFile(); }

    MainComponent* getMainComponent() const;

    juce::File currentSessionFile;

private:
    // Declared before the engine: destroyed after it, and it only keeps node IDs.
    SessionFile session;

public:
    AudioEngine audioEngine;
    PluginScanner pluginScanner;

private:
    void setWindowIcon();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
