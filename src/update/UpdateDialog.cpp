/*
 * Builds the offer window's children, lays them out from the top down, and turns clicks and the
 * updater's notifications into changes of the status line, the bar and the download button. A
 * click on the download button calls downloadAndInstall on the weakly held updater. From then on
 * the updater drives the dialog through downloadProgress, downloadComplete and installComplete.
 * Any failure, whether reported at once or later, goes through offerRetry, which re-enables the
 * same button, so a second click takes the same path again.
 */
#include "update/UpdateDialog.h"

#include "mastering/Palette.h"
#include "update/CurrentVersion.h"

UpdateDialog::UpdateDialog (AutoUpdater* u, const UpdateInfo& offered)
    : updater (u)
    , info (offered)
{
    titleLabel.setText ("TORVELIN Update Available", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    versionLabel.setText ("Version " + info.version + " is now available!\nYou are currently using version " + current_version::text,
                          juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);

    releaseNotesEditor.setMultiLine (true, true);
    releaseNotesEditor.setReadOnly (true);
    releaseNotesEditor.setText (info.releaseNotes.isNotEmpty() ? info.releaseNotes : "No release notes available.", false);
    addAndMakeVisible (releaseNotesEditor);

    setBarText ("Ready to download");
    // JUCE's own fill is almost the colour of the track: the system's accent
    // keeps the progress readable.
    progressBar.setColour (juce::ProgressBar::foregroundColourId, Palette::goldDark.darker (0.5f));
    addChildComponent (progressBar);

    downloadButton.addListener (this);
    addAndMakeVisible (downloadButton);

    remindButton.addListener (this);
    addChildComponent (remindButton);
    // Hidden for a forced update, and resized then gives the download button the right-hand edge.
    remindButton.setVisible (! info.forceUpdate);

    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    // The updater reaches the dialog only through this registration; the destructor removes it
    // only while the weak reference still points at a live updater.
    if (updater != nullptr)
        updater->addListener (this);

    setSize (450, 350);
}

UpdateDialog::~UpdateDialog()
{
    if (auto* u = updater.get())
        u->removeListener (this);
}

void UpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0d0d));
}

void UpdateDialog::resized()
{
    // At 450 by 350 this leaves 410 by 310. Title 40, version 50 and buttons 40 leave 180; status
    // 25, bar 25 and a 10 gap then leave 120 for the notes.
    auto area = getLocalBounds().reduced (20);

    titleLabel.setBounds (area.removeFromTop (40));
    versionLabel.setBounds (area.removeFromTop (50));

    auto buttons = area.removeFromBottom (40);
    if (remindButton.isVisible())
    {
        remindButton.setBounds (buttons.removeFromRight (120));
        buttons.removeFromRight (10);
    }
    downloadButton.setBounds (buttons.removeFromRight (150));

    statusLabel.setBounds (area.removeFromBottom (25));
    progressBar.setBounds (area.removeFromBottom (25));
    area.removeFromBottom (10);
    releaseNotesEditor.setBounds (area);
}

juce::String UpdateDialog::formatBytes (juce::int64 bytes)
{
    constexpr juce::int64 kb = 1024, mb = kb * 1024, gb = mb * 1024;

    if (bytes < kb)
        return juce::String (bytes) + " B";
    // 1536 bytes is below 1 MB, so it shows as 1536 / 1024 = "1.5 KB"; exactly 1024 already takes
    // this branch.
    if (bytes < mb)
        return juce::String ((double) bytes / (double) kb, 1) + " KB";
    if (bytes < gb)
        return juce::String ((double) bytes / (double) mb, 1) + " MB";
    return juce::String ((double) bytes / (double) gb, 2) + " GB";
}

juce::String UpdateDialog::progressText (float p, juce::int64 received, juce::int64 total)
{
    // The percentage is truncated, not rounded: 0.999 shows 99%. 0.5 with 1536 of 3145728 bytes
    // gives "50% - 1.5 KB / 3.0 MB".
    return juce::String ((int) (p * 100.0f)) + "% - " + formatBytes (received) + " / " + formatBytes (total);
}

void UpdateDialog::buttonClicked (juce::Button* button)
{
    if (button == &remindButton)
    {
        // Nothing is remembered: the same release is offered after the next check.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->closeButtonPressed();
        return;
    }

    if (button != &downloadButton)
        return;

    // Only offerRetry enables the button again, so a second click cannot start another download
    // before a failure is reported.
    downloadButton.setEnabled (false);
    remindButton.setVisible (false);
    progressBar.setVisible (true);
    statusLabel.setText ("Downloading update...", juce::dontSendNotification);

    auto* u = updater.get();
    if (u == nullptr)
        return offerRetry ("The updater is no longer running.");

    // Only a failure to start is handled here; progress and results arrive later through the
    // listener methods.
    const auto started = u->downloadAndInstall();
    if (started.failed())
        offerRetry (started.getErrorMessage());
}

void UpdateDialog::offerRetry (const juce::String& status)
{
    // The bar stays visible with its last progress, and the click handler treats a retry exactly
    // like a first attempt.
    statusLabel.setText (status, juce::dontSendNotification);
    downloadButton.setButtonText ("Retry");
    downloadButton.setEnabled (true);
}

void UpdateDialog::downloadProgress (float p, juce::int64 received, juce::int64 total)
{
    // progress is the value the bar reads by reference, so storing it here is what moves the bar.
    progress = p;
    setBarText (progressText (p, received, total));
    repaint();
}

void UpdateDialog::setBarText (const juce::String& text)
{
    // A copy kept so that getProgressBarText can report what the bar shows.
    barText = text;
    progressBar.setTextToDisplay (text);
}

void UpdateDialog::downloadComplete (bool success, const juce::String& error)
{
    // Success here only ends the download; installComplete reports the install afterwards.
    if (success)
        statusLabel.setText ("Installing update...", juce::dontSendNotification);
    else
        offerRetry ("Download failed: " + error);
}

void UpdateDialog::installComplete (bool success, const juce::String& error)
{
    if (success)
        statusLabel.setText ("Update installed! Restarting...", juce::dontSendNotification);
    else
        offerRetry ("Installation failed: " + error);
}
