/*
 * Runs one full plug-in scan from the message thread and mirrors its state in a small panel.
 * startScan hands the scanner three callbacks, each holding a weak reference to the dialog, plus
 * the shared cancel and skip flags. The callbacks only record progress, mark completion or ask the
 * time-out question. A 100 ms timer turns the recorded index, file name and start time into labels
 * and a progress fraction, and decides when to close: result 1 after a normal finish, 0 after a
 * cancel once scanning has ended. The buttons set the atomic flags the scan thread reads and
 * update the status text.
 */
#include "plugins/ScanDialog.h"

#include "base/ConsoleLine.h"
#include "plugins/NativeDialogWindow.h"

#include <chrono>

namespace
{
    // Milliseconds from a monotonic clock, so elapsed times are not disturbed by changes to the
    // wall clock; only differences between two readings are used.
    double steadyMilliseconds()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }
} // namespace

// Grey is used for the current file name, yellow for the ordinary elapsed time, and orange for the
// WaveShell note.
const juce::Colour ScanDialog::greyText { 0xff808080 };
const juce::Colour ScanDialog::yellowText { 0xffffff00 };
const juce::Colour ScanDialog::orangeText { 0xffffa500 };

//==============================================================================
ScanDialog::ScanDialog (PluginScanner& s)
    : scanner (&s),
      clock (steadyMilliseconds)
{
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    currentPluginLabel.setColour (juce::Label::textColourId, greyText);
    detailLabel.setColour (juce::Label::textColourId, yellowText);

    // Every label is centred and shown; the title keeps the bold 18-point font set above.
    for (auto* label : { &titleLabel, &statusLabel, &currentPluginLabel, &detailLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    addAndMakeVisible (progressBar);

    // Cancel sets the shared atomic flag, which the scan thread polls, and also the local
    // cancelRequested, which the timer reads. The window stays open until onScanComplete clears
    // scanning.
    cancelButton.onClick = [this]
    {
        writeConsoleLine ("Cancel button clicked");
        flags.cancel->store (true);
        cancelRequested = true;
        statusLabel.setText ("Cancelling...", juce::dontSendNotification);
    };
    addAndMakeVisible (cancelButton);

    // Skip only raises the shared flag. onScanProgress lowers it again as soon as a different file
    // name is reported, so a raised flag does not carry over to the next file.
    skipButton.onClick = [this]
    {
        writeConsoleLine ("Skip button clicked - skipping current plugin");
        flags.skip->store (true);
        statusLabel.setText ("Skipping " + currentPluginName + "...", juce::dontSendNotification);
    };
    addAndMakeVisible (skipButton);

    setSize (450, 220);
    // The timer starts at construction, before any scan. While totalCount is still 0, each tick
    // only checks the close conditions and repaints.
    startTimer (timerIntervalMs);
}

ScanDialog::~ScanDialog()
{
    // Stopping the timer first keeps timerCallback from running on a dialog being destroyed. The
    // flag object itself stays alive for the scan through the shared pointer handed to
    // startFullScan.
    stopTimer();
    flags.cancel->store (true);
}

juce::DialogWindow* ScanDialog::openWindow (ScanDialog* dialog)
{
    auto* window = new NativeDialogWindow ("Plugin Scanner", juce::Colour (0xff555555), dialog, nullptr, false, false);

    // The close button cancels the scan (the dialog's destructor sets the flag),
    // except while the time-out question is open: its loop runs inside a call
    // on the dialog.
    SafePointer<ScanDialog> content (dialog);
    window->canClose = [content] { return content == nullptr || ! content->isQuestionOpen(); };
    return window->launchAsync();
}

juce::DialogWindow* ScanDialog::launch (PluginScanner& scanner)
{
    // The dialog is placed in its window before the scan starts. This means the first callbacks
    // find it on screen, with the parent DialogWindow that closeWithResult looks for.
    auto* dialog = new ScanDialog (scanner);
    auto* window = openWindow (dialog);
    dialog->startScan();
    return window;
}

void ScanDialog::setClock (std::function<double()> millisecondClock)
{
    // A null function falls back to the steady clock, so now() never calls an empty function.
    clock = millisecondClock != nullptr ? std::move (millisecondClock) : std::function<double()> (steadyMilliseconds);
}

void ScanDialog::startScan()
{
    // All state is reset so a dialog can run a second scan. The skip flag is cleared too, or a
    // click left over from before would skip the first file.
    scanning = true;
    finished = false;
    cancelRequested = false;
    flags.cancel->store (false);
    flags.skip->store (false);
    // Gives the elapsed time a base before the first progress report arrives.
    pluginStartTimeMs = now();

    statusLabel.setText ("Collecting VST3 files...", juce::dontSendNotification);

    SafePointer<ScanDialog> self (this);
    scanner->startFullScan (
        [self] (int current, int total, juce::String fileName)
        {
            // Each callback checks the weak reference, so a report arriving after the window has
            // deleted the dialog is dropped.
            if (self != nullptr)
                self->onScanProgress (current, total, fileName);
        },
        [self]
        {
            if (self != nullptr)
                self->onScanComplete();
        },
        [self] (juce::String fileName)
        {
            // A dialog that is gone cannot ask: the scan keeps waiting.
            return self != nullptr && self->onScanTimeout (fileName);
        },
        flags.cancel,
        flags.skip);
}

void ScanDialog::onScanProgress (int current, int total, const juce::String& fileName)
{
    // These fields are only stored here; the timer reads them later. If several reports arrive
    // between ticks, only the last one is shown.
    currentIndex = current;
    totalCount = total;

    // Only a new file name restarts the elapsed time and clears skip. Repeated reports for the
    // same file, such as 3 of 10 twice, keep the time running.
    if (fileName != currentPluginName)
    {
        currentPluginName = fileName;
        pluginStartTimeMs = now();
        flags.skip->store (false);
    }
}

void ScanDialog::onScanComplete()
{
    writeConsoleLine ("Scan completed!");
    // Clearing scanning is what lets a cancelled dialog close on the next tick. Setting finished,
    // without a cancel, closes the dialog with result 1.
    scanning = false;
    finished = true;
    statusLabel.setText ("Scan complete!", juce::dontSendNotification);
    detailLabel.setText ({}, juce::dontSendNotification);
}

bool ScanDialog::onScanTimeout (const juce::String& fileName)
{
    // The question is a warning box with two buttons, Skip and Wait.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Plugin Scan Timeout")
                             .withMessage (fileName
                                           + " is taking a very long time to scan.\n\n"
                                             "Click 'Skip' to skip this plugin and continue with the next one,\n"
                                             "or click 'Wait' to keep waiting.")
                             .withButton ("Skip")
                             .withButton ("Wait")
                             .withAssociatedComponent (this);

    // The box runs a modal loop in which anything may happen, even the end of
    // this dialog: look at the dialog again only through a weak reference.
    SafePointer<ScanDialog> self (this);
    questionOpen = true;
    const auto result = juce::AlertWindow::show (options);

    // questionOpen is cleared only on a dialog that survived the box. It blocks closing both here
    // in the timer and in the window's canClose.
    if (self != nullptr)
        self->questionOpen = false;

    // Only result 1 counts as Skip; every other value, a dismissed box included, means keep
    // waiting.
    return result == 1;
}

void ScanDialog::closeWithResult (int result)
{
    // Stops the timer before leaving the modal state, so no further tick runs on a dialog its
    // window deletes on closing. A dialog without a DialogWindow parent only stops its timer.
    stopTimer();
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void ScanDialog::timerCallback()
{
    // Labels keep their initial texts until the scan has reported a total.
    if (totalCount > 0)
    {
        // For example, 3 of 12 gives 0.25, which the progress bar reads through its reference to
        // progress.
        progress = (double) currentIndex / (double) totalCount;
        statusLabel.setText ("Scanning " + juce::String (currentIndex) + " of " + juce::String (totalCount) + " plugins...",
                             juce::dontSendNotification);
        currentPluginLabel.setText (currentPluginName, juce::dontSendNotification);

        // Whole seconds, truncated, so 5.9 s reads as 5.
        const auto seconds = (juce::int64) ((now() - pluginStartTimeMs) / 1000.0);

        // A WaveShell file gets its note from the first tick. Any other file shows nothing up to 5
        // s, then shows the elapsed time in yellow from 6 s on.
        if (currentPluginName.containsIgnoreCase ("WaveShell"))
        {
            detailLabel.setText ("WaveShell scanning: " + juce::String (seconds) + "s (may take several minutes)", juce::dontSendNotification);
            detailLabel.setColour (juce::Label::textColourId, orangeText);
        }
        else if (seconds <= 5)
        {
            detailLabel.setText ({}, juce::dontSendNotification);
        }
        else
        {
            detailLabel.setText ("Elapsed: " + juce::String (seconds) + "s", juce::dontSendNotification);
            detailLabel.setColour (juce::Label::textColourId, yellowText);
        }
    }

    // Never while the question is open: the box's modal loop still runs inside
    // a call on this dialog.
    if (! questionOpen)
    {
        // A finished scan closes with 1 unless cancel was pressed. A cancelled scan waits until
        // scanning drops to false, so the scan's end comes first, then closes with 0.
        if (finished && ! cancelRequested)
        {
            closeWithResult (1);
            return;
        }

        if (cancelRequested && ! scanning)
        {
            closeWithResult (0);
            return;
        }
    }

    repaint();
}

void ScanDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRect (getLocalBounds(), 1);
}

void ScanDialog::resized()
{
    // Rows are stacked from the top inside a 20-pixel margin. They use 30+10+25+5+20+5+20+10+25+15
    // = 165 of the 180 inner pixels, which leaves 15 for the buttons.
    auto area = getLocalBounds().reduced (20);

    titleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    statusLabel.setBounds (area.removeFromTop (25));
    area.removeFromTop (5);
    currentPluginLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (5);
    detailLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (10);
    progressBar.setBounds (area.removeFromTop (25));
    area.removeFromTop (15);

    // The buttons keep their 30 pixels and reach into the bottom margin.
    const auto skipX = area.getX() + (area.getWidth() - 280) / 2;
    skipButton.setBounds (skipX, area.getY(), 130, 30);
    cancelButton.setBounds (skipX + 150, area.getY(), 130, 30);
}
