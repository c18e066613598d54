#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/** Keeps the system registered to start with Windows, in the background: the
    per-user Run value "TORVELIN" holds the quoted path of the executable
    followed by " --minimized". The text file autostart_setting.txt in the data
    folder records the user's choice: no file, or the text "1", means on.

    Message thread only. */
class Autostart
{
public:
    /** The registry calls the step needs, on
        HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run. */
    class RunKey
    {
    public:
        virtual ~RunKey() = default;

        /** True when the key opens for reading and holds a value of this name. */
        virtual bool hasValue (const juce::String& name) = 0;

        /** Opens the key for writing and stores a string value; false when the
            key does not open or the write fails. */
        virtual bool setString (const juce::String& name, const juce::String& data) = 0;

        /** Opens the key for writing and deletes the value; true when it is gone
            afterwards (a value that was not there counts as removed). */
        virtual bool deleteValue (const juce::String& name) = 0;
    };

    using LogFunction = std::function<void (const std::string&)>;

    /** dataFolder may be empty (unknown): the setting then counts as on and is
        never written. The log function gets each line without prefix. */
    Autostart (RunKey& runKey, juce::File dataFolder, juce::File executable, LogFunction log);

    static constexpr const char* valueName = "TORVELIN";
    static constexpr const char* settingFileName = "autostart_setting.txt";

    /** The Run value's data for an executable: "\"<path>\" --minimized". */
    static juce::String runCommandFor (const juce::File& executable);

    bool isInWindowsStartup();
    bool addToWindowsStartup();
    bool removeFromWindowsStartup();
    void saveAutostartSetting();

    /** True when there is no setting file (or no data folder), or its trimmed
        text is exactly "1". */
    bool isAutostartWanted() const;

    /** The start-up step for this process: the registry in use, the data
        folder and the running executable. */
    static void runForThisProcess (LogFunction log);

    /** The start-up step: ensures the Run value when autostart is wanted (one
        retry, then the setting file is written), removes it otherwise. */
    void run();

private:
    juce::File settingFile() const;

    RunKey& runKey;
    const juce::File dataFolder;
    const juce::File executable;
    LogFunction log;
};
