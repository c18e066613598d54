#pragma once

#include "update/AutoUpdaterListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutoUpdater;
class MainWindow;
class QuitSignalWatcher;
class TorvelinTrayIcon;

namespace platform
{
    class SingleInstance;
}

/** The JUCE application object and the owner of the long-lived top-level
    objects. Start-up routes Windows playback to the virtual cable before any
    window exists, then builds the main window; quit restores the playback
    device that was the default before, then tears the window down. It turns
    the update checker's answers into the update dialog or a message box.
    Message thread, except systemRequestedQuit. */
class TorvelinApplication : public juce::JUCEApplication,
                            private AutoUpdaterListener
{
public:
    TorvelinApplication();
    ~TorvelinApplication() override;

    const juce::String getApplicationName() override { return "TORVELIN"; }
    const juce::String getApplicationVersion() override;
    /** False where JUCE's own mechanism hands a second launch over (Windows).
        On Linux that mechanism is one lock file for the whole machine, which
        would keep a second user out: there the per-user hand-over in main does it. */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** A later launch: brings the main window to the front without changing
        whether it is shown, so a hidden window stays hidden. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** [any thread] Posts the quit request to the message loop. */
    void systemRequestedQuit() override;

    /** "--minimized" anywhere in the command line, in exactly that case. */
    static bool commandLineAsksToStartMinimized (const juce::String& commandLine);

    /** The name under which a later launch finds the running instance: one per
        user and data folder. [any thread] */
    static juce::String getSingleInstanceKey();

    /** The first-run offer to scan for VST3 plug-ins, and what its answer does. */
    void showFirstRunScanPrompt();
    void startFirstRunScan (int result);

    /** The answer to a check for updates that the user asked for and that found none. */
    void showNoUpdateMessage();

    /** The answer to a check that the user asked for and that got no usable reply. */
    void showCheckFailedMessage (const juce::String& reason);

    /** Offers the release in the update dialog; an offer already open is
        brought to the front instead of opening a second one. Does nothing
        without a main window or an updater. */
    void showUpdateAvailableDialog (UpdateInfo info);

    /** The running application's update checker, or nullptr before it is made
        or after it is gone (also when the running application is not this
        class). */
    static AutoUpdater* getAutoUpdater();

    juce::DialogWindow* getUpdateDialogWindow() const noexcept { return updateDialogWindow.getComponent(); }

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    /** The window of the first-run scan, while it is open. */
    juce::DialogWindow* getScanWindow() const noexcept { return scanWindow.getComponent(); }
    TorvelinTrayIcon* getTrayIcon() const noexcept { return trayIcon.get(); }
    bool isStartMinimized() const noexcept { return startMinimized; }

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<TorvelinTrayIcon> trayIcon;
    std::unique_ptr<AutoUpdater> autoUpdater;
    bool startMinimized = false;
    juce::Component::SafePointer<juce::DialogWindow> scanWindow;
    std::unique_ptr<platform::SingleInstance> singleInstance;
    std::unique_ptr<QuitSignalWatcher> quitSignals;
    juce::Component::SafePointer<juce::DialogWindow> updateDialogWindow;

    void updateCheckComplete (bool updateAvailable, const UpdateInfo&) override;
    void closeUpdateDialog();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TorvelinApplication)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvelinApplication)
};
