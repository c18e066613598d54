/*
 * Tests the step that keeps the application's run-key value in line with a setting file in the
 * data folder. The in-memory run key counts writes and can refuse them. A table of cases sets the
 * file's text, a value already present and writability, runs the step once, and checks the value,
 * the setting file and the log lines left behind. The table shows the rules. A missing file, or
 * one holding "1" even with a line end, means on; anything else, "01", "off" or an empty file,
 * means off. A present value is left unchanged. A refused add is tried twice, and after a refusal
 * the setting file is written with "1".
 */
#include "app/Autostart.h"
#include "platform/Platform.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

namespace
{
    // A map from value name to command. With writable false, setString and deleteValue change
    // nothing and return false.
    struct FakeRunKey : Autostart::RunKey
    {
        std::map<juce::String, juce::String> values;
        bool writable = true;
        int writes = 0;

        bool hasValue (const juce::String& name) override { return values.count (name) > 0; }

        bool setString (const juce::String& name, const juce::String& data) override
        {
            // Counted before the writable check, so refused attempts show up in writes too.
            ++writes;
            if (! writable)
                return false;
            values[name] = data;
            return true;
        }

        bool deleteValue (const juce::String& name) override
        {
            if (! writable)
                return false;
            values.erase (name);
            return true;
        }
    };

    // The path holds a space, so the expected run value quotes it and appends --minimized.
    const juce::File exe ("/opt/Program Files/TORVELIN/TORVELIN.exe");
    const juce::String expectedCommand = "\"/opt/Program Files/TORVELIN/TORVELIN.exe\" --minimized";

    // One table row: the setting file's text before the run, a value already in the key, whether
    // the key takes writes, and the value, setting text and log lines the run must leave.
    struct Case
    {
        const char* name;
        std::optional<const char*> settingText; // nullopt: no file
        std::optional<const char*> existingValue;
        bool writable;
        std::optional<juce::String> expectedValue; // nullopt: no value afterwards
        std::optional<const char*> expectedSetting;
        std::vector<std::string> expectedLog;
    };

    // Test listings and failures name the case rather than dump its bytes.
    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    // For example, OffButRemovalDenied reads "0" as off, the key refuses the delete, so the old
    // command stays, the file is untouched and one failure line is logged.
    const Case cases[] = {
        { "NoFileNoValue", std::nullopt, std::nullopt, true, expectedCommand, std::nullopt, { "TORVELIN added to Windows startup" } },
        { "NoFileValuePresentKeepsOldPath", std::nullopt, "\"C:\\old\\TORVELIN.exe\" --minimized", true, juce::String ("\"C:\\old\\TORVELIN.exe\" --minimized"), std::nullopt, {} },
        { "OneWithLineEndCountsAsOne", "1\r\n", std::nullopt, true, expectedCommand, "1\r\n", { "TORVELIN added to Windows startup" } },
        { "KeyNotWritableRetriesAndWritesSetting", std::nullopt, std::nullopt, false, std::nullopt, "1", { "Failed to add TORVELIN to Windows startup", "Failed to add TORVELIN to Windows startup" } },
        { "LeadingZeroIsOffAndRemoves", "01", expectedCommand.toRawUTF8(), true, std::nullopt, "01", { "TORVELIN removed from Windows startup" } },
        { "WordIsOffNothingToRemove", "off", std::nullopt, true, std::nullopt, "off", {} },
        { "EmptyFileIsOff", "", expectedCommand.toRawUTF8(), true, std::nullopt, "", { "TORVELIN removed from Windows startup" } },
        { "OffButRemovalDenied", "0", expectedCommand.toRawUTF8(), false, expectedCommand, "0", { "Failed to remove TORVELIN from Windows startup" } },
    };

    class AutostartStep : public ::testing::TestWithParam<Case>
    {
    protected:
        testing_support::ScopedTempFolders folders;
        FakeRunKey runKey;
        std::vector<std::string> logLines;

        // Every Autostart built here shares the fixture's run key, executable path and log
        // collector, so only the data folder varies.
        Autostart makeAutostart (juce::File dataFolder)
        {
            return Autostart (runKey, dataFolder, exe, [this] (const std::string& s) { logLines.push_back (s); });
        }
    };

    TEST_P (AutostartStep, LeavesValueFileAndLogAsExpected)
    {
        const auto& c = GetParam();
        auto setting = folders.dataFolder().getChildFile ("autostart_setting.txt");
        // The data folder is created only for cases with a setting file, so the no-file cases run
        // without any folder at all.
        if (c.settingText)
        {
            folders.dataFolder().createDirectory();
            ASSERT_TRUE (setting.replaceWithText (*c.settingText));
        }
        if (c.existingValue)
            runKey.values["TORVELIN"] = *c.existingValue;
        runKey.writable = c.writable;

        makeAutostart (folders.dataFolder()).run();

        if (c.expectedValue)
            EXPECT_EQ (runKey.values["TORVELIN"], *c.expectedValue);
        else
            EXPECT_EQ (runKey.values.count ("TORVELIN"), 0u);

        if (c.expectedSetting)
            EXPECT_EQ (setting.loadFileAsString(), juce::String (*c.expectedSetting));
        else
            EXPECT_FALSE (setting.exists());

        EXPECT_EQ (logLines, c.expectedLog);
        EXPECT_EQ (runKey.values.size(), c.expectedValue ? 1u : 0u) << "no other value is touched";
    }

    // Each generated test is named by the case's name field.
    INSTANTIATE_TEST_SUITE_P (Table, AutostartStep, ::testing::ValuesIn (cases), [] (const auto& info) { return std::string (info.param.name); });

    TEST_F (AutostartStep, UnknownDataFolderCountsAsOnAndWritesNothing)
    {
        runKey.writable = false;
        // An empty juce::File as the data folder: the setting counts as on and the add is
        // attempted twice (writes is 2), but no setting file is written, neither in the fixture's
        // folder nor at the file-system root.
        makeAutostart ({}).run();

        EXPECT_EQ (runKey.writes, 2);
        EXPECT_FALSE (folders.dataFolder().exists());
        EXPECT_FALSE (juce::File ("/autostart_setting.txt").exists());
    }

    TEST_F (AutostartStep, SecondAttemptThatSucceedsStillWritesSetting)
    {
        // Refuses only the first setString: writes is 0 on the first call, so writable becomes
        // false and the base refuses; on the second call writes is 1, so the write goes through.
        struct FailsOnce : FakeRunKey
        {
            bool setString (const juce::String& name, const juce::String& data) override
            {
                writable = writes > 0;
                return FakeRunKey::setString (name, data);
            }
        } flaky;

        Autostart (flaky, folders.dataFolder(), exe, [this] (const std::string& s) { logLines.push_back (s); }).run();

        EXPECT_EQ (flaky.values["TORVELIN"], expectedCommand);
        EXPECT_EQ (folders.dataFolder().getChildFile ("autostart_setting.txt").loadFileAsString(), "1");
        EXPECT_EQ (logLines, (std::vector<std::string> { "Failed to add TORVELIN to Windows startup", "TORVELIN added to Windows startup" }));
    }

    // The same step against the platform's registry, as the application runs it.
    TEST (AutostartOnThisMachine, WritesTheRunValueForThisExecutable)
    {
        testing_support::ScopedTempFolders folders;
        // The simulated machine supplies the registry that runForThisProcess reads and writes.
        platform::sim::ScopedSimulatedMachine machine;
        std::vector<std::string> log;
        const auto logLine = [&log] (const std::string& s) { log.push_back (s); };
        const auto run = juce::String (platform::keys::run);
        auto& registry = platform::registry();

        // No setting file and no value yet, so this run adds the quoted path of the running test
        // executable.
        Autostart::runForThisProcess (logLine);

        juce::String value;
        ASSERT_TRUE (platform::succeeded (registry.queryString (platform::RegistryHive::currentUser, run, "TORVELIN", &value)));
        EXPECT_EQ (value, "\"" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() + "\" --minimized");
        EXPECT_EQ (log, std::vector<std::string> { "TORVELIN added to Windows startup" });
        // A first add that succeeds leaves no setting file behind.
        EXPECT_FALSE (folders.dataFolder().getChildFile ("autostart_setting.txt").exists());

        Autostart::runForThisProcess (logLine);
        EXPECT_EQ (log.size(), 1u) << "a present value is left alone";

        // Another setting removes it; a second removal finds nothing to do.
        folders.dataFolder().createDirectory();
        // "0" means off, so this run deletes the value, and a later query reports it as not found.
        folders.dataFolder().getChildFile ("autostart_setting.txt").replaceWithText ("0");
        Autostart::runForThisProcess (logLine);
        EXPECT_EQ (registry.queryString (platform::RegistryHive::currentUser, run, "TORVELIN", nullptr), platform::hr::fileNotFound);
        EXPECT_EQ (log.back(), "TORVELIN removed from Windows startup");

        folders.dataFolder().getChildFile ("autostart_setting.txt").deleteFile();
        // With the file deleted the setting is on again, but denied writes make both add attempts
        // fail, and the setting file then records "1".
        machine->denyRegistryWrites (true);
        log.clear();
        Autostart::runForThisProcess (logLine);
        EXPECT_EQ (log, (std::vector<std::string> { "Failed to add TORVELIN to Windows startup", "Failed to add TORVELIN to Windows startup" }));
        EXPECT_EQ (folders.dataFolder().getChildFile ("autostart_setting.txt").loadFileAsString(), "1");
    }
} // namespace
