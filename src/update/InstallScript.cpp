#include "update/InstallScript.h"

namespace
{
    juce::String lines (std::initializer_list<juce::String> list)
    {
        juce::String text;
        for (auto& line : list)
            text << line << "\r\n";
        return text;
    }

    // The task list is asked for this very process (its name and its
    // identifier), so another copy of the program, or a later process that
    // reuses the identifier under another name, cannot keep the script waiting;
    // and the wait ends after maxWaitSeconds whatever happens.
    juce::String waitForExit (const juce::String& imageName, juce::uint32 processId)
    {
        const auto pid = juce::String (processId);
        return lines ({
            "@echo off",
            "chcp 65001 >NUL",
            "echo TORVELIN Updater",
            "echo Waiting for TORVELIN to close...",
            "set WAITED=0",
            ":wait_loop",
            "tasklist /FI \"PID eq " + pid + "\" /FI \"IMAGENAME eq " + imageName + "\" 2>NUL | find /I \"" + imageName + "\" >NUL",
            "if errorlevel 1 goto closed",
            "set /a WAITED+=1",
            "if %WAITED% GEQ " + juce::String (InstallScript::maxWaitSeconds) + " goto still_running",
            "timeout /t 1 /nobreak >NUL",
            "goto wait_loop",
            ":still_running",
            "echo TORVELIN did not close. The update was not installed.",
            "exit /b 1",
            ":closed",
        });
    }

    bool isSafe (const juce::String& path)
    {
        if (path.isEmpty() || path.containsChar ('"'))
            return false;

        for (auto c : path)
            if (c < 0x20 || c == 0x7f)
                return false;

        return true;
    }

    // A drive's root would make the backup "C:_backup" and copy the whole drive.
    bool isInstallFolder (const juce::String& folder)
    {
        return isSafe (folder) && ! folder.endsWithChar (':') && ! folder.endsWithChar ('\\') && ! folder.endsWithChar ('/');
    }

    // The name as the task list shows it: the last part of the path.
    juce::String imageNameOf (const juce::String& executable)
    {
        return executable.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    }
} // namespace

juce::String InstallScript::quote (const juce::String& path)
{
    return isSafe (path) ? "\"" + path.replace ("%", "%%") + "\"" : juce::String();
}

juce::String InstallScript::forInstaller (const Paths& p, juce::uint32 processId)
{
    const auto installer = quote (p.package);
    const auto restart = quote (p.appFolder + "\\TORVELIN.exe");
    const auto previous = quote (p.executable);
    const auto image = imageNameOf (p.executable);

    if (installer.isEmpty() || ! isInstallFolder (p.appFolder) || previous.isEmpty() || ! isSafe (image))
        return {};

    return waitForExit (image.replace ("%", "%%"), processId)
           + lines ({
               "echo Running installer...",
               installer + " /SILENT /SUPPRESSMSGBOXES /NORESTART",
               "if errorlevel 1 goto install_failed",
               "echo Waiting for installer to finish...",
               "timeout /t 2 /nobreak >NUL",
               "echo Starting TORVELIN...",
               "start \"\" " + restart,
               "echo Update complete!",
               "exit /b 0",
               ":install_failed",
               "echo The installer failed. TORVELIN was not updated.",
               "start \"\" " + previous,
               "exit /b 1",
           });
}

juce::String InstallScript::forArchive (const Paths& p, juce::uint32 processId)
{
    const auto appFiles = quote (p.appFolder + "\\*");
    const auto appTarget = quote (p.appFolder + "\\");
    const auto backup = quote (p.appFolder + "_backup");
    const auto backupFiles = quote (p.appFolder + "_backup\\*");
    const auto backupTarget = quote (p.appFolder + "_backup\\");
    const auto newFiles = quote (p.package + "\\*");
    const auto exe = quote (p.executable);
    const auto image = imageNameOf (p.executable);

    if (! isInstallFolder (p.appFolder) || ! isSafe (p.package) || exe.isEmpty() || ! isSafe (image))
        return {};

    // xcopy's own messages are hidden, so every copy is followed by a test of
    // its exit code: a failed backup installs nothing, and a failed install
    // puts the backup back before the old version starts again.
    return waitForExit (image.replace ("%", "%%"), processId)
           + lines ({
               "echo Backing up current installation...",
               "if exist " + backup + " rmdir /s /q " + backup,
               "mkdir " + backup,
               "xcopy " + appFiles + " " + backupTarget + " /E /H /Y >NUL",
               "if errorlevel 1 goto backup_failed",
               "echo Installing update...",
               "xcopy " + newFiles + " " + appTarget + " /E /H /Y >NUL",
               "if errorlevel 1 goto install_failed",
               "echo Starting TORVELIN...",
               "start \"\" " + exe,
               "echo Update complete!",
               "exit /b 0",
               ":backup_failed",
               "echo The current installation could not be backed up. TORVELIN was not updated.",
               "start \"\" " + exe,
               "exit /b 1",
               ":install_failed",
               "echo The update could not be copied. Restoring the previous installation...",
               "xcopy " + backupFiles + " " + appTarget + " /E /H /Y >NUL",
               "start \"\" " + exe,
               "exit /b 1",
           });
}

bool InstallScript::write (const juce::File& file, const juce::String& text)
{
    return text.isNotEmpty() && file.replaceWithText (text, false, false, nullptr);
}
