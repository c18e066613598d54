#pragma once

#include "update/AutoUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Offers a newer release and then shows its download and installation as
    they happen: "Download & Install" (later "Retry"), "Remind Me Later"
    (absent for a forced update), a progress bar and a status line. 450 by
    350, on a dark background; launched as the owned content of the "TORVELIN
    Update" dialog window.

    It holds the updater weakly, so it may outlive it: it then only says so.
    Message thread only. */
class UpdateDialog : public juce::Component,
                     private juce::Button::Listener,
                     public AutoUpdaterListener
{
public:
    UpdateDialog (AutoUpdater* updater, const UpdateInfo& info);
    ~UpdateDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Byte counts in base 1024: "512 B", "1.5 KB", "3.0 MB", "1.25 GB". */
    static juce::String formatBytes (juce::int64 bytes);

    /** The progress bar's text for a fraction and byte counts. */
    static juce::String progressText (float progress, juce::int64 received, juce::int64 total);

    const UpdateInfo& getInfo() const noexcept { return info; }
    double getProgress() const noexcept { return progress; }
    const juce::String& getProgressBarText() const noexcept { return barText; }

    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::TextEditor releaseNotesEditor;
    juce::TextButton downloadButton { "Download & Install" };
    juce::TextButton remindButton { "Remind Me Later" };
    juce::Label statusLabel;

private:
    double progress = 0.0; // before the bar, which holds a reference to it

public:
    juce::ProgressBar progressBar { progress };

    // What the updater reports; the other notifications change nothing here.
    void downloadProgress (float progress, juce::int64 bytesDownloaded, juce::int64 totalBytes) override;
    void downloadComplete (bool success, const juce::String& error) override;
    void installComplete (bool success, const juce::String& error) override;

private:
    void buttonClicked (juce::Button*) override;

    void offerRetry (const juce::String& status);
    void setBarText (const juce::String&);

    juce::WeakReference<AutoUpdater> updater;
    const UpdateInfo info;
    juce::String barText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
