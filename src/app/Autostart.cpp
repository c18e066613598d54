/*
 * Keeps the per-user Run value in step with the user's autostart choice. RegistryRunKey adapts the
 * platform registry to the RunKey calls, opening the Run key before every read, write or delete.
 * Autostart only goes through a RunKey reference, so run() reads the setting file and then checks,
 * adds or removes the value through whichever key it was given. runForThisProcess wires in the
 * live registry, the data folder and the running executable, and runs the step once.
 */
#include "app/Autostart.h"

#include "platform/Platform.h"
#include "platform/ShellFolders.h"

namespace
{
    // HKEY_CURRENT_USER\...\Run through the platform's registry.
    class RegistryRunKey : public Autostart::RunKey
    {
    public:
        explicit RegistryRunKey (platform::Registry& r) : registry (r) {}

        // The && stops at a key that does not open, so the query never runs then; a null output
        // buffer only tests whether the value exists.
        bool hasValue (const juce::String& name) override
        {
            return platform::succeeded (registry.openKey (hive, platform::keys::run, platform::RegistryAccess::read))
                   && platform::succeeded (registry.queryString (hive, platform::keys::run, name, nullptr));
        }

        bool setString (const juce::String& name, const juce::String& data) override
        {
            return platform::succeeded (registry.openKey (hive, platform::keys::run, platform::RegistryAccess::write))
                   && platform::succeeded (registry.setString (hive, platform::keys::run, name, data));
        }

        bool deleteValue (const juce::String& name) override
        {
            if (platform::failed (registry.openKey (hive, platform::keys::run, platform::RegistryAccess::write)))
                return false;

            const auto result = registry.deleteValue (hive, platform::keys::run, name);
            // A missing value counts as success, so removing it twice, or removing it when it was
            // never added, still returns true.
            return platform::succeeded (result) || result == platform::hr::fileNotFound;
        }

    private:
        static constexpr auto hive = platform::RegistryHive::currentUser;
        platform::Registry& registry;
    };
} // namespace

Autostart::Autostart (RunKey& key, juce::File folder, juce::File exe, LogFunction logFunction)
    : runKey (key)
    , dataFolder (std::move (folder))
    , executable (std::move (exe))
    , log (std::move (logFunction))
{
}

void Autostart::runForThisProcess (LogFunction logFunction)
{
    // The temporary Autostart holds a reference to this key and is destroyed at the end of the
    // statement, after run(), so the key outlives it.
    RegistryRunKey runKey (platform::registry());
    Autostart (runKey,
               platform::getDataFolder(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile),
               std::move (logFunction))
        .run();
}

// For an executable at C:\Apps\My App\app.exe the result is "C:\Apps\My App\app.exe" in quotes,
// followed by --minimized.
juce::String Autostart::runCommandFor (const juce::File& exe)
{
    // Quoted, so that a path with spaces cannot be read as a different program
    // followed by arguments.
    return "\"" + exe.getFullPathName() + "\" --minimized";
}

bool Autostart::isInWindowsStartup()
{
    return runKey.hasValue (valueName);
}

bool Autostart::addToWindowsStartup()
{
    if (runKey.setString (valueName, runCommandFor (executable)))
    {
        log ("TORVELIN added to Windows startup");
        return true;
    }

    log ("Failed to add TORVELIN to Windows startup");
    return false;
}

bool Autostart::removeFromWindowsStartup()
{
    if (runKey.deleteValue (valueName))
    {
        log ("TORVELIN removed from Windows startup");
        return true;
    }

    log ("Failed to remove TORVELIN from Windows startup");
    return false;
}

juce::File Autostart::settingFile() const
{
    // With no data folder the result is an empty File, which both callers treat as "no setting".
    return dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile (settingFileName);
}

void Autostart::saveAutostartSetting()
{
    auto file = settingFile();
    if (file == juce::File())
        return;

    // The folder is created first so the write has somewhere to go.
    platform::createFolder (dataFolder);
    file.replaceWithText ("1");
}

bool Autostart::isAutostartWanted() const
{
    auto file = settingFile();
    // A missing file, or an unknown folder, means autostart is on.
    if (file == juce::File() || ! file.existsAsFile())
        return true;

    // An unreadable file reads as empty text, which is a choice other than "1".
    return file.loadFileAsString().trim() == "1";
}

void Autostart::run()
{
    if (! isAutostartWanted())
    {
        // Any other text keeps the system out of Windows startup until the
        // user puts "1" back (or deletes the file).
        if (isInWindowsStartup())
            removeFromWindowsStartup();
        return;
    }

    // Adds the value only when it is not already present, so an existing value is not written
    // again.
    if (! isInWindowsStartup())
        addToWindowsStartup();

    // Checked again after the first add. If the value still does not read back, it is added once
    // more and the setting file is written with "1".
    if (! isInWindowsStartup())
    {
        addToWindowsStartup();
        saveAutostartSetting();
    }
}
