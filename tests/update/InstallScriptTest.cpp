/*
 * Checks the Windows batch scripts that InstallScript builds to replace a running app, either by
 * copying an extracted archive over its folder or by running an installer, comparing each output
 * with the exact expected text. Both scripts share one opening part that waits for the app's
 * process to end, and each then differs only in how it installs and recovers. The tests also pin
 * how paths are quoted (percent signs doubled, double quotes and control characters refused), that
 * lines end in CRLF, that unusable paths give an empty script, and that `write` stores UTF-8
 * without a byte order mark.
 */
#include "update/InstallScript.h"

#include <gtest/gtest.h>

namespace
{
    // Expected texts are written with LF in raw strings; this turns each LF into CRLF so they
    // match the script byte for byte.
    juce::String crlf (const char* text)
    {
        return juce::String::fromUTF8 (text).replace ("\n", "\r\n");
    }

    // Spaces, an ampersand, a percent sign and a non-ASCII letter: each would
    // change what cmd runs if it were not quoted and escaped.
    InstallScript::Paths awkwardPaths (const juce::String& package)
    {
        return { juce::String::fromUTF8 ("C:\\Program Files\\Ré & Co 100%"),
                 juce::String::fromUTF8 ("C:\\Program Files\\Ré & Co 100%\\TORVELIN.exe"),
                 package };
    }

    // The opening part shared by both scripts, for process id 4242: it polls tasklist once a
    // second and gives up with exit code 1 after 60 tries. `chcp 65001` switches cmd to UTF-8 so
    // the non-ASCII paths later in the script read correctly.
    const char* const waitPart = R"(@echo off
chcp 65001 >NUL
echo TORVELIN Updater
echo Waiting for TORVELIN to close...
set WAITED=0
:wait_loop
tasklist /FI "PID eq 4242" /FI "IMAGENAME eq TORVELIN.exe" 2>NUL | find /I "TORVELIN.exe" >NUL
if errorlevel 1 goto closed
set /a WAITED+=1
if %WAITED% GEQ 60 goto still_running
timeout /t 1 /nobreak >NUL
goto wait_loop
:still_running
echo TORVELIN did not close. The update was not installed.
exit /b 1
:closed
)";
} // namespace

TEST (InstallScript, ArchiveScriptBacksUpCopiesAndRestoresOnFailure)
{
    // The package here is an extracted folder, and the user name holds a non-ASCII letter, so the
    // copy source needs UTF-8 as well.
    const auto text = InstallScript::forArchive (awkwardPaths (juce::String::fromUTF8 ("C:\\Users\\Zoë\\AppData\\Roaming\\TORVELIN\\updates\\extracted")), 4242);

    // Each path's `%` becomes `%%`, while the `&`, the spaces and the accented letters stay inside
    // double quotes. A failed backup restarts the old app without touching it, and a failed copy
    // restores from the `_backup` folder before restarting.
    const auto expected = crlf (waitPart) + crlf (R"(echo Backing up current installation...
if exist "C:\Program Files\Ré & Co 100%%_backup" rmdir /s /q "C:\Program Files\Ré & Co 100%%_backup"
mkdir "C:\Program Files\Ré & Co 100%%_backup"
xcopy "C:\Program Files\Ré & Co 100%%\*" "C:\Program Files\Ré & Co 100%%_backup\" /E /H /Y >NUL
if errorlevel 1 goto backup_failed
echo Installing update...
xcopy "C:\Users\Zoë\AppData\Roaming\TORVELIN\updates\extracted\*" "C:\Program Files\Ré & Co 100%%\" /E /H /Y >NUL
if errorlevel 1 goto install_failed
echo Starting TORVELIN...
start "" "C:\Program Files\Ré & Co 100%%\TORVELIN.exe"
echo Update complete!
exit /b 0
:backup_failed
echo The current installation could not be backed up. TORVELIN was not updated.
start "" "C:\Program Files\Ré & Co 100%%\TORVELIN.exe"
exit /b 1
:install_failed
echo The update could not be copied. Restoring the previous installation...
xcopy "C:\Program Files\Ré & Co 100%%_backup\*" "C:\Program Files\Ré & Co 100%%\" /E /H /Y >NUL
start "" "C:\Program Files\Ré & Co 100%%\TORVELIN.exe"
exit /b 1
)");

    EXPECT_EQ (text, expected);
}

TEST (InstallScript, InstallerScriptRunsTheInstallerSilentlyAndRestarts)
{
    // The package path has an `&` but no `%`, so only quoting changes it. A nonzero exit code from
    // the installer skips the restart message and reports failure.
    const auto text = InstallScript::forInstaller (awkwardPaths ("C:\\Users\\a&b\\updates\\torvelin_update.exe"), 4242);

    const auto expected = crlf (waitPart) + crlf (R"(echo Running installer...
"C:\Users\a&b\updates\torvelin_update.exe" /SILENT /SUPPRESSMSGBOXES /NORESTART
if errorlevel 1 goto install_failed
echo Waiting for installer to finish...
timeout /t 2 /nobreak >NUL
echo Starting TORVELIN...
start "" "C:\Program Files\Ré & Co 100%%\TORVELIN.exe"
echo Update complete!
exit /b 0
:install_failed
echo The installer failed. TORVELIN was not updated.
start "" "C:\Program Files\Ré & Co 100%%\TORVELIN.exe"
exit /b 1
)");

    EXPECT_EQ (text, expected);
}

TEST (InstallScript, EveryLineEndsInCrLfAndThePercentsOfTheWaitLoopStayLive)
{
    // The plain paths and process id 7 isolate line endings and the wait loop from the quoting
    // rules.
    const auto text = InstallScript::forArchive ({ "C:\\App", "C:\\App\\TORVELIN.exe", "C:\\Data\\extracted" }, 7);
    ASSERT_TRUE (text.endsWith ("\r\n"));
    // Removing every CRLF pair must leave no CR or LF behind; otherwise a line ended some other
    // way.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "no bare CR or LF";
    // Doubling applies only to inserted paths; the script's own `%WAITED%` must keep single
    // percents or cmd would not expand it.
    EXPECT_TRUE (text.contains ("if %WAITED% GEQ 60 goto still_running\r\n"));
    EXPECT_TRUE (text.contains ("tasklist /FI \"PID eq 7\" /FI \"IMAGENAME eq TORVELIN.exe\""));
}

TEST (InstallScript, RefusesPathsThatCannotBeQuotedOrAreADriveRoot)
{
    struct Case
    {
        const char* name;
        InstallScript::Paths paths;
    };
    // Each path here either cannot be put safely inside double quotes (a quote, a line break) or
    // names no usable folder or file (empty, a bare drive, a trailing backslash that would make
    // `_backup` land inside the folder). Either builder must then return an empty string rather
    // than a script.
    const Case cases[] = {
        { "quote in the package path", { "C:\\App", "C:\\App\\TORVELIN.exe", "C:\\x\" & del /q C:\\*" } },
        { "line break in the app folder", { "C:\\App\r\ndel x", "C:\\App\\TORVELIN.exe", "C:\\x" } },
        { "empty app folder", { "", "C:\\TORVELIN.exe", "C:\\x" } },
        { "drive root", { "C:", "C:\\TORVELIN.exe", "C:\\x" } },
        { "trailing separator", { "C:\\App\\", "C:\\App\\TORVELIN.exe", "C:\\x" } },
        { "empty package", { "C:\\App", "C:\\App\\TORVELIN.exe", "" } },
        { "empty executable", { "C:\\App", "", "C:\\x" } },
    };

    for (auto& c : cases)
    {
        // The process id does not matter here; the paths alone decide refusal.
        EXPECT_EQ (InstallScript::forArchive (c.paths, 1), juce::String()) << c.name;
        EXPECT_EQ (InstallScript::forInstaller (c.paths, 1), juce::String()) << c.name;
    }
}

TEST (InstallScript, QuoteDoublesPercentSigns)
{
    // `%PATH%` becomes `%%PATH%%`, so cmd prints it literally instead of expanding the variable.
    EXPECT_EQ (InstallScript::quote ("C:\\%PATH%\\a"), "\"C:\\%%PATH%%\\a\"");
    // A double quote would end the quoting early, and a tab is refused as well; both give an empty
    // string.
    EXPECT_EQ (InstallScript::quote ("a\"b"), juce::String());
    EXPECT_EQ (InstallScript::quote (juce::String ("a\tb")), juce::String());
}

TEST (InstallScript, IsWrittenAsUtf8WithoutAByteOrderMark)
{
    juce::TemporaryFile temp (".bat");
    const auto text = InstallScript::forArchive (awkwardPaths ("C:\\x"), 1);
    // A `.bat` temporary file receives the script with its non-ASCII paths.
    ASSERT_TRUE (InstallScript::write (temp.getFile(), text));

    juce::MemoryBlock bytes;
    temp.getFile().loadFileAsData (bytes);
    // An equal byte count and equal bytes show the file is the plain UTF-8 text, with no
    // three-byte mark in front that cmd would read as part of `@echo off`.
    EXPECT_EQ (bytes.getSize(), text.getNumBytesAsUTF8());
    EXPECT_EQ (std::memcmp (bytes.getData(), text.toRawUTF8(), bytes.getSize()), 0);
    // An empty string, which the builders return on refusal, makes `write` fail instead of leaving
    // an empty script on disk.
    EXPECT_FALSE (InstallScript::write (temp.getFile(), {})) << "an empty script is never written";
}
