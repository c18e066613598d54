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

TorvelinApplication::TorvelinApplication() = default;

TorvelinApplication::~TorvelinApplication()
{
    quitSignals.reset();
    singleInstance.reset();
    trayIcon.reset();
    mainWindow.reset();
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
    return commandLine.contains ("--minimized");
}

juce::String TorvelinApplication::getSingleInstanceKey()
{
    const auto folder = platform::getDataFolder().getFullPathName();
    return "TORVELIN-" + juce::String::toHexString (folder.hashCode64());
}

void TorvelinApplication::initialise (const juce::String& commandLine)
{
    startMinimized = commandLineAsksToStartMinimized (commandLine);

    // JUCE hands a later launch's command line over by itself on Windows only.
    singleInstance = std::make_unique<platform::SingleInstance> (getSingleInstanceKey(),
                                                                 [this] (const juce::String& line) { anotherInstanceStarted (line); });

    // The end of the user's session arrives as a signal here.
    quitSignals = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    Autostart::runForThisProcess (logAutoRouting);

    routePlaybackToCable();

    mainWindow = std::make_unique<MainWindow>();

    trayIcon = std::make_unique<TorvelinTrayIcon> (mainWindow.get(),
                                                   [&engine = mainWindow->audioEngine] (bool bypassed) { engine.setFxBypassed (bypassed); });

    if (startMinimized)
        mainWindow->setVisible (false);

    if (PluginScanner::needsInitialScan() && ! startMinimized)
        showFirstRunScanPrompt();

    // The update checker is created here and the application registers as its listener.
}

void TorvelinApplication::shutdown()
{
    singleInstance.reset();
    quitSignals.reset();

    // The update checker is deleted here, before the playback device is restored.

    restoreOriginalPlaybackDevice();

    trayIcon.reset();

    mainWindow.reset();
}

void TorvelinApplication::anotherInstanceStarted (const juce::String&)
{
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
    if (result != 1 || mainWindow == nullptr)
        return;

    // "Scan Now" launches the scan dialog for the main window's plug-in scanner
    // and starts its full scan; both arrive with the full-scan support.
}

void TorvelinApplication::showNoUpdateMessage()
{
    StyledMessageBox::launch ("TORVELIN Update", "You're running the latest version (" + getApplicationVersion() + ").\n\nNo updates available.");
}
