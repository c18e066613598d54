/*
 * Checks how damaged data files are handled, for each pair of reader and kind of damage. The
 * damaged file is written, then its reader runs the read and the write that follows it. The test
 * expects the bytes moved aside under a timestamped name, one log line naming the copy, and a
 * fresh file with the reader's root tag. Reading the good file again must move nothing. A second
 * test checks the copy's name format and that copies made within one second stay apart.
 */
#include "base/DamagedFile.h"
#include "dsp/MasteringDSP.h"
#include "engine/PluginChain.h"
#include "plugins/PluginScanner.h"
#include "plugins/SessionFile.h"

#include "engine/AudioEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    /** One reader of a file in the data folder: read it, then do what the
        system does next that writes the file again. */
    struct Reader
    {
        const char* name;
        const char* fileName;
        const char* rootTag;
        std::function<void()> readThenWrite;
    };

    const Reader readers[] = {
        { "MasteringSettings", "mastering_settings.xml", "MasteringSettings",
          []
          {
              MasteringDSP dsp;
              // The setter is the write that follows the read for the mastering settings.
              dsp.setWarmth (50.0f);
          } },
        { "PluginCache", "plugins.xml", "KNOWNPLUGINS",
          [] { PluginScanner scanner; } },
        { "Session", "default_session.sbs", "TorvelinSession",
          []
          {
              PluginChain chain;
              juce::AudioPluginFormatManager formats;
              juce::AudioDeviceManager devices;
              SessionFile session;
              session.load (SessionFile::getDefaultSessionFile(), chain, formats, devices);
              // The save must succeed, or no new session file exists for the checks below.
              EXPECT_TRUE (session.save (SessionFile::getDefaultSessionFile(), chain, devices));
          } },
    };

    struct Damage
    {
        const char* name;
        const char* text;
    };

    const Damage damages[] = {
        { "NotXml", "<<< half a file" },
        { "WrongRoot", "<?xml version=\"1.0\"?><SomethingElse answer=\"42\"/>" },
        { "Empty", "" },
    };

    // Lets gtest print a parameter by its name instead of its bytes.
    void PrintTo (const Reader& r, std::ostream* os) { *os << r.name; }
    void PrintTo (const Damage& d, std::ostream* os) { *os << d.name; }

    using Case = std::tuple<Reader, Damage>;

    class DamagedFile : public ::testing::TestWithParam<Case>
    {
    };

    juce::Array<juce::File> damagedCopies (const juce::File& folder)
    {
        // Not recursive; matches every set-aside copy in the folder, whatever its stamp.
        return folder.findChildFiles (juce::File::findFiles, false, "*.damaged-*");
    }
} // namespace

TEST_P (DamagedFile, IsMovedAsideWithOneLogLineBeforeTheNextSaveAndThenTreatedAsMissing)
{
    const auto& [reader, damage] = GetParam();
    engine_test::EngineTestEnvironment env;
    const auto folder = env.folders.dataFolder();
    const auto file = folder.getChildFile (reader.fileName);
    folder.createDirectory();
    ASSERT_TRUE (file.replaceWithText (damage.text));

    // Captured so the log's copy on standard output stays out of the test output.
    testing::internal::CaptureStdout();
    reader.readThenWrite();
    // Flushed so the log file holds the line before it is read.
    flushDebugLog();
    testing::internal::GetCapturedStdout();

    // The user's bytes are kept, under a name that says what happened and when.
    const auto copies = damagedCopies (folder);
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (copies[0].loadFileAsString(), damage.text);
    const auto stem = file.getFileNameWithoutExtension() + ".damaged-";
    EXPECT_TRUE (copies[0].getFileName().startsWith (stem)) << copies[0].getFileName();
    EXPECT_EQ (copies[0].getFileExtension(), file.getFileExtension());
    const auto stamp = copies[0].getFileNameWithoutExtension().fromFirstOccurrenceOf (stem, false, false);
    // A stamp such as "20240131-094512" is 15 characters with a dash at index 8 and digits
    // elsewhere.
    EXPECT_TRUE (stamp.length() == 15 && stamp[8] == '-' && stamp.removeCharacters ("-").containsOnly ("0123456789")) << stamp;

    const auto log = engine_test::readDebugLog (env.folders);
    int mentions = 0;
    for (auto& line : log)
        mentions += juce::String (line).contains (reader.fileName) ? 1 : 0;
    // Exactly one log line may mention the file name.
    EXPECT_EQ (mentions, 1);
    EXPECT_NE (engine_test::indexOf (log, juce::String (reader.fileName).toStdString() + " could not be read and was moved aside to "
                                                + copies[0].getFullPathName().toStdString() + "; starting without it"),
               -1);

    // What was written in its place is a whole new file of the reader's own.
    const auto rewritten = juce::parseXML (file);
    ASSERT_NE (rewritten, nullptr);
    EXPECT_TRUE (rewritten->hasTagName (reader.rootTag));

    // A good file is read, not moved.
    testing::internal::CaptureStdout();
    // The rewritten file is read again; the copy count must stay at 1.
    reader.readThenWrite();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (damagedCopies (folder).size(), 1);
}

// Three readers times three damages give nine cases, named like "PluginCacheEmpty".
INSTANTIATE_TEST_SUITE_P (Readers, DamagedFile, ::testing::Combine (::testing::ValuesIn (readers), ::testing::ValuesIn (damages)), [] (const auto& info)
                          { return std::string (std::get<0> (info.param).name) + std::get<1> (info.param).name; });

TEST (DamagedFileName, SaysWhenAndKeepsEveryCopyOfTheSameSecondApart)
{
    engine_test::EngineTestEnvironment env;
    const auto file = env.folders.dataFolder().getChildFile ("plugins.xml");
    // juce::Time months start at 0, so month 0 is January and the stamp reads 20240131-094512.
    EXPECT_EQ (damaged_file::nameFor (file, juce::Time (2024, 0, 31, 9, 45, 12)), "plugins.damaged-20240131-094512.xml");

    env.folders.dataFolder().createDirectory();
    juce::StringArray texts { "first", "second", "third" };
    juce::Array<juce::File> copies;
    for (auto& text : texts)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        copies.add (damaged_file::setAside (file));
        // setAside moves the file, so none is left at the old name.
        EXPECT_FALSE (file.exists());
    }

    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (copies[i].loadFileAsString(), texts[i]);
    // Made in quick succession, often within one second, the copies must still have distinct
    // names.
    EXPECT_NE (copies[0], copies[1]);
    EXPECT_NE (copies[1], copies[2]);
    EXPECT_NE (copies[0], copies[2]);
}
