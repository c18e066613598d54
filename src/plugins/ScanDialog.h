#pragma once

#include "plugins/PluginScanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Runs a full scan of the plug-in folders and shows its progress: which file of
    how many is examined, how long the current one has taken, a progress bar,
    "Cancel" and "Skip This Plugin". Asks whether to skip a file that takes too
    long, and closes its window when the scan has ended (a cancelled scan only
    once it has reported its end, so the cache it saves is written first).

    The cancel and skip flags live in a record shared with the scan thread, so
    they stay valid after the dialog is gone; the scan's callbacks reach the
    dialog through a weak reference. The dialog is never closed while its
    time-out question is open.

    Message thread only. */
class ScanDialog : public juce::Component,
                   private juce::Timer
{
public:
    explicit ScanDialog (PluginScanner&);

    /** Stops the timer and sets the cancel flag, so a scan still running stops
        at its next check. */
    ~ScanDialog() override;

    /** The "Plugin Scanner" window with a new dialog for the scanner, modal and
        deleted when it closes, with its scan started. */
    static juce::DialogWindow* launch (PluginScanner&);

    /** The "Plugin Scanner" window (modal, deleted when it closes) around a dialog,
        without starting its scan. */
    static juce::DialogWindow* openWindow (ScanDialog*);

    void startScan();

    /** What the scan calls on the message thread. */
    void onScanProgress (int current, int total, const juce::String& fileName);
    void onScanComplete();
    /** Asks the time-out question in a modal box and waits for the answer: true
        for "Skip". */
    bool onScanTimeout (const juce::String& fileName);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isQuestionOpen() const noexcept { return questionOpen; }
    bool isScanning() const noexcept { return scanning; }
    bool isFinished() const noexcept { return finished; }
    double getProgress() const noexcept { return progress; }

    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getCurrentPluginLabel() noexcept { return currentPluginLabel; }
    juce::Label& getDetailLabel() noexcept { return detailLabel; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getSkipButton() noexcept { return skipButton; }

    /** Test seams: the clock the elapsed time is read from (milliseconds), and
        one tick of the 100 ms timer. */
    void setClock (std::function<double()> millisecondClock);
    void tick() { timerCallback(); }

    static constexpr int timerIntervalMs = 100;
    static const juce::Colour greyText, yellowText, orangeText;

private:
    /** The flags handed to the scan; they outlive the dialog. */
    struct SharedFlags
    {
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>> (false);
        std::shared_ptr<std::atomic<bool>> skip = std::make_shared<std::atomic<bool>> (false);
    };

    void timerCallback() override;
    void closeWithResult (int);
    double now() const { return clock(); }

    PluginScanner* scanner;

    juce::Label titleLabel { {}, "Scanning for VST3 Plugins" };
    juce::Label statusLabel { {}, "Preparing to scan..." };
    juce::Label currentPluginLabel;
    juce::Label detailLabel;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton skipButton { "Skip This Plugin" };

    int currentIndex = 0, totalCount = 0;
    juce::String currentPluginName;
    double pluginStartTimeMs = 0.0;
    SharedFlags flags;
    bool scanning = false, finished = false, cancelRequested = false;
    bool questionOpen = false;

    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanDialog)
};
