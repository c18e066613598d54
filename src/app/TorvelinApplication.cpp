/*
 * Runs the application's life cycle and owns the top-level objects. initialise sets up, in order,
 * the single-instance hand-over, the quit-signal watcher, autostart handling and the playback
 * routing, then the main window, the tray icon, the first-run scan offer and the update checker.
 * Update results reach updateCheckComplete, which posts them back to the message loop behind a
 * weak reference, so a dialog or message box opens only after the notification has returned.
 * shutdown and the destructor tear down in dependency order: callbacks from outside first, then
 * the update dialog before its updater, the tray icon before the window it points into, and the
 * scan dialog before the window that holds its scanner.
 */
#include "app/TorvelinApplication.h"

#include "app/AutoRoutingLog.h"
#include "app/Autostart.h"
#include "app/MainWindow.h"
#include "app/PlaybackRouting.h"
#include "app/QuitSignalWatcher.h"
#include "app/StyledMessageBox.h"
#include "app/TorvelinTrayIcon.h"
#include "platform/SingleInstance.h"
#include "platform/ShellFolders.h"
#include "plugins/ScanDialog.h"
#include "update/AutoUpdater.h"
#include "update/CurrentVersion.h"
#include "update/UpdateDialog.h"

TorvelinApplication::TorvelinApplication() = default;

// Same order as shutdown, minus the playback restore; after shutdown every pointer is already
// null, so each step here then does nothing.
TorvelinApplication::~TorvelinApplication()
{
    closeUpdateDialog();
    autoUpdater.reset();
    quitSignals.reset();
    singleInstance.reset();
    trayIcon.reset();
    if (scanWindow != nullptr)
        delete scanWindow.getComponent();
    mainWindow.reset();
}

const juce::String TorvelinApplication::getApplicationVersion()
{
    return current_version::text;
}

bool TorvelinApplication::moreThanOneInstanceAllowed()
{
   #if JUCE_LINUX || JUCE_BSD
    return true;
   #else
    return false;
   #endif
}

bool TorvelinApplication::commandLineAsksToStartMinimized (const juce::String& commandLine)
{
    // A plain, case-sensitive substring test, so a path or argument that merely contains
    // "--minimized" also counts.
    return commandLine.contains ("--minimized");
}

juce::String TorvelinApplication::getSingleInstanceKey()
{
    const auto folder = platform::getDataFolder().getFullPathName();
    // The 64-bit hash of the full data-folder path, written in hex, gives one key per data folder,
    // for example "TORVELIN-" followed by up to 16 hex digits.
    return "TORVELIN-" + juce::String::toHexString (folder.hashCode64());
}

void TorvelinApplication::initialise (const juce::String& commandLine)
{
    // Read first, because the window and the scan offer below both depend on it.
    startMinimized = commandLineAsksToStartMinimized (commandLine);

    // JUCE hands a later launch's command line over by itself on Windows only.
    singleInstance = std::make_unique<platform::SingleInstance> (getSingleInstanceKey(),
                                                                 [this] (const juce::String& line) { anotherInstanceStarted (line); });

    // The end of the user's session arrives as a signal here.
    quitSignals = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    Autostart::runForThisProcess (logAutoRouting);

    // Stays ahead of the window's creation; shutdown undoes it with restoreOriginalPlaybackDevice.
    routePlaybackToCable();

    mainWindow = std::make_unique<MainWindow>();

    // The lambda holds a reference into the main window's engine, which holds only because the
    // tray icon is always destroyed before mainWindow.
    trayIcon = std::make_unique<TorvelinTrayIcon> (mainWindow.get(),
                                                   [&engine = mainWindow->audioEngine] (bool bypassed) { engine.setFxBypassed (bypassed); });

    if (startMinimized)
        mainWindow->setVisible (false);

    // A minimised start never offers the scan, so no prompt appears without its window.
    if (PluginScanner::needsInitialScan() && ! startMinimized)
        showFirstRunScanPrompt();

    // Made last, so its notifications find a main window; updateCheckComplete still checks both
    // pointers.
    autoUpdater = std::make_unique<AutoUpdater>();
    autoUpdater->addListener (this);
}

void TorvelinApplication::shutdown()
{
    // These two go first so that no new launch or quit signal calls back in while the rest is
    // being dismantled.
    singleInstance.reset();
    quitSignals.reset();

    // An open offer must not outlive the updater it would download with.
    closeUpdateDialog();
    if (autoUpdater != nullptr)
    {
        autoUpdater->removeListener (this);
        autoUpdater.reset();
    }

    restoreOriginalPlaybackDevice();

    trayIcon.reset();

    // A scan still running stops with its dialog, before its scanner goes.
    if (scanWindow != nullptr)
        delete scanWindow.getComponent();

    mainWindow.reset();
}

void TorvelinApplication::anotherInstanceStarted (const juce::String&)
{
    // A second launch can arrive before the window exists, since the hand-over is set up before
    // it.
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void TorvelinApplication::systemRequestedQuit()
{
    quit();
}

void TorvelinApplication::showFirstRunScanPrompt()
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle ("Welcome to TORVELIN")
                       .withMessage ("This appears to be your first time running TORVELIN.\n\n"
                                     "Would you like to scan your system for VST3 plugins now?\n\n"
                                     "Note: Scanning Waves WaveShell plugins can take several minutes.")
                       .withButton ("Scan Now")
                       .withButton ("Skip");

    juce::AlertWindow::showAsync (options, [this] (int result) { startFirstRunScan (result); });
}

void TorvelinApplication::startFirstRunScan (int result)
{
    // 1 is the first button, "Scan Now"; "Skip" or dismissal gives another value. A gone window
    // also ends it, as the scan uses the window's scanner.
    if (result != 1 || mainWindow == nullptr)
        return;

    // The SafePointer turns null by itself once the dialog deletes itself.
    scanWindow = ScanDialog::launch (mainWindow->pluginScanner);
}

void TorvelinApplication::showNoUpdateMessage()
{
    StyledMessageBox::launch ("TORVELIN Update", "You're running the latest version (" + getApplicationVersion() + ").\n\nNo updates available.");
}

void TorvelinApplication::showCheckFailedMessage (const juce::String& reason)
{
    StyledMessageBox::launch ("TORVELIN Update", "Could not check for updates.\n\n" + reason);
}

AutoUpdater* TorvelinApplication::getAutoUpdater()
{
    // Null when there is no running application or it is another JUCEApplicationBase subclass.
    auto* app = dynamic_cast<TorvelinApplication*> (juce::JUCEApplicationBase::getInstance());
    return app != nullptr ? app->autoUpdater.get() : nullptr;
}

void TorvelinApplication::updateCheckComplete (bool updateAvailable, const UpdateInfo& info)
{
    if (mainWindow == nullptr || autoUpdater == nullptr)
        return;

    // Posted once more, so that the dialog opens after this notification has
    // returned; it is dropped if the application is gone by then.
    juce::WeakReference<TorvelinApplication> weakApp (this);

    if (updateAvailable)
    {
        juce::MessageManager::callAsync ([weakApp, info]
                                         {
                                             if (auto* app = weakApp.get())
                                                 app->showUpdateAvailableDialog (info);
                                         });
        return;
    }

    // Automatic checks that found nothing, or failed, stay silent.
    if (! autoUpdater->isManualCheck())
        return;

    // Copied now, while the updater exists; empty means the check worked and found no release.
    const auto error = autoUpdater->getLastCheckError();
    juce::MessageManager::callAsync ([weakApp, error]
                                     {
                                         if (auto* app = weakApp.get())
                                         {
                                             if (error.isEmpty())
                                                 app->showNoUpdateMessage();
                                             else
                                                 app->showCheckFailedMessage (error);
                                         }
                                     });
}

void TorvelinApplication::showUpdateAvailableDialog (UpdateInfo info)
{
    if (mainWindow == nullptr || autoUpdater == nullptr)
        return;

    // Non-null only while an earlier offer is still open.
    if (auto* open = updateDialogWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "TORVELIN Update";
    options.dialogBackgroundColour = juce::Colour (0xff0d0d0d);
    options.content.setOwned (new UpdateDialog (autoUpdater.get(), info));
    options.componentToCentreAround = nullptr;
    // A forced update cannot be dismissed with Escape.
    options.escapeKeyTriggersCloseButton = ! info.forceUpdate;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // The window belongs to the desktop; only a SafePointer is kept, so closing it needs no
    // bookkeeping here.
    updateDialogWindow = options.launchAsync();
}

void TorvelinApplication::closeUpdateDialog()
{
    // The modal manager lets go of a window that is deleted while modal.
    delete updateDialogWindow.getComponent();
}
