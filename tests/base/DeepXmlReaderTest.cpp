/*
 * Runs every XML reader in the table against every unreadable nesting kind, each in a fresh test
 * environment under the character locale that kind needs. For each pair it writes a deeply nested
 * document with the reader's root tag where that reader loads from, then runs the reader's own
 * checks. It then inspects the folder and the debug log to confirm the road taken: one damaged
 * copy holding the exact text plus one log line naming it, or no copy and no mention, with a
 * refused file left as written.
 */
#include "app/PlaybackRouting.h"
#include "base/DeepXml.h"
#include "dsp/MasteringDSP.h"
#include "engine/PluginChain.h"
#include "mastering/Presets.h"
#include "plugins/PluginExaminer.h"
#include "plugins/PluginScanner.h"
#include "plugins/SessionFile.h"
#include "update/AutoUpdater.h"

#include "engine/AudioEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

// Each reader of XML from a file or from another process, given its own kind
// of document nested far deeper than JUCE's recursive parser survives, must
// take the road it takes for any file it cannot read, and live: with the
// levels written in each of the ways JUCE reads a tag, as a file crafted to
// get past the nesting guard would write them.

namespace
{
    // After reading, the test checks for one of these outcomes; only movedAside expects a damaged
    // copy and a log line.
    enum class Road
    {
        movedAside,  // a damaged file: kept under another name, one log line, defaults
        asIfMissing, // the defaults, the file left where it is
        refused      // the reader says so and changes nothing
    };

    // One row per reader: the root tag and attributes of its own kind of document, where its file
    // goes, and the checks run after reading it.
    struct DeepReader
    {
        const char* name;
        const char* rootTag;
        const char* attributes;
        Road road;
        juce::int64 maxBytes; // a reader that refuses larger files first; 0: none
        // Receives the environment's folders, so a reader with no fixed file can have one placed
        // in a temporary folder.
        std::function<juce::File (const testing_support::ScopedTempFolders&)> place;
        std::function<void (const juce::File&)> readAndCheck;
    };

    // Lets gtest name a failing row by its reader instead of dumping its bytes.
    void PrintTo (const DeepReader& r, std::ostream* os) { *os << r.name; }

    const DeepReader readers[] = {
        { "MasteringSettings", "MasteringSettings", "warmthSlider=\"5\" clipEnabled=\"1\"", Road::movedAside, 0,
          [] (auto&) { return MasteringDSP::getSettingsFile(); },
          [] (const juce::File&)
          {
              MasteringDSP dsp;
              const MasteringParameters construction;
              EXPECT_EQ (dsp.warmthSlider, construction.warmthSlider);
              EXPECT_EQ (dsp.clipEnabled, construction.clipEnabled);
          } },
        { "PluginCache", "KNOWNPLUGINS", "", Road::movedAside, 0,
          [] (auto&) { return PluginScanner::getPluginCacheFile(); },
          [] (const juce::File&)
          {
              // The scanner reports the parse failure on stdout, so it is captured around the
              // scanner's whole life.
              testing::internal::CaptureStdout();
              {
                  // Scoped so the scanner is destroyed before capture ends, and anything it prints
                  // on the way out is checked too.
                  PluginScanner scanner;
                  EXPECT_EQ (scanner.knownPluginList.getNumTypes(), 0);
                  EXPECT_TRUE (PluginScanner::needsInitialScan());
              }
              const auto out = juce::String (testing::internal::GetCapturedStdout());
              EXPECT_TRUE (out.contains ("ERROR: Failed to parse plugin cache XML")) << out;
          } },
        { "Session", "TorvelinSession", "version=\"1.0\"", Road::movedAside, 0,
          [] (auto&) { return SessionFile::getDefaultSessionFile(); },
          [] (const juce::File& file)
          {
              PluginChain chain;
              juce::AudioPluginFormatManager formats;
              juce::AudioDeviceManager devices;
              SessionFile session;
              // The load must fail and leave the chain without a single plugin.
              EXPECT_FALSE (session.load (file, chain, formats, devices));
              EXPECT_EQ (chain.getNumPlugins(), 0);
          } },
        { "OriginalDevice", "OriginalAudioDevice", "deviceId=\"{0.0.0.00000000}.{speakers}\" deviceName=\"Speakers\"", Road::asIfMissing, 0,
          [] (auto&) { return getOriginalDeviceFile(); },
          [] (const juce::File&)
          {
              EXPECT_TRUE (loadOriginalAudioDevice().deviceId.isEmpty());
              EXPECT_FALSE (hasSavedOriginalAudioDevice());
          } },
        { "UpdateSettings", "AutoUpdaterSettings", "autoCheckEnabled=\"0\"", Road::asIfMissing, 0,
          [] (auto&) { return AutoUpdater::getSettingsFile(); },
          [] (const juce::File& file)
          {
              AutoUpdater::Options options;
              // Puts the first check a day away (86,400,000 ms), beyond the test's run; quitting
              // is an empty function.
              options.firstCheckDelayMs = 24 * 3600 * 1000;
              options.requestQuit = [] {};
              {
                  // The updater's scope closes before the file is parsed again, so what it writes
                  // on the way out is there to read.
                  AutoUpdater updater (options);
                  EXPECT_TRUE (updater.isAutoCheckEnabled());
              }
              // Written anew at the end, as after a missing file.
              const auto rewritten = juce::parseXML (file);
              ASSERT_NE (rewritten, nullptr);
              EXPECT_EQ (rewritten->getStringAttribute ("autoCheckEnabled"), "1");
          } },
        { "Preset", "TorvelinPreset", "version=\"1.0\"", Road::refused, Presets::maxFileBytes,
          [] (auto& folders) { return folders.documents().getChildFile ("Shared.sbpreset"); },
          [] (const juce::File& file)
          {
              MasteringDSP dsp;
              // Removes any settings file first, so its absence afterwards shows the refused
              // preset saved nothing.
              ASSERT_TRUE (! MasteringDSP::getSettingsFile().exists() || MasteringDSP::getSettingsFile().deleteFile());
              const auto result = Presets::readPresetFile (dsp, file);
              EXPECT_TRUE (result.failed());
              EXPECT_EQ (result.getErrorMessage(), "Invalid preset file.");
              EXPECT_FALSE (MasteringDSP::getSettingsFile().exists()) << "a refused preset saved the settings";
          } },
        { "ExaminationResult", "EXAMINED_PLUGINS", "", Road::refused, 0,
          [] (auto& folders) { return folders.root.getChildFile ("examined.xml"); },
          [] (const juce::File& file)
          {
              juce::OwnedArray<juce::PluginDescription> found;
              // The reader gets the text itself rather than a file, so nothing is renamed or
              // logged for it.
              EXPECT_FALSE (PluginExaminer::parseResultText (file.loadFileAsString(), found));
              EXPECT_TRUE (found.isEmpty());
          } },
    };

    class DeepXmlReader : public ::testing::TestWithParam<std::tuple<DeepReader, deep_xml::Kind>>
    {
    };

    juce::Array<juce::File> damagedCopies (const juce::File& folder)
    {
        // Looks only in the file's own folder, not below it, for names carrying the damaged-copy
        // mark.
        return folder.findChildFiles (juce::File::findFiles, false, "*.damaged-*");
    }
} // namespace

TEST_P (DeepXmlReader, TakesItsRoadForAnUnreadableFile)
{
    const auto& [reader, kind] = GetParam();
    const testing_support::ScopedCharacterLocale locale (deep_xml::localeFor (kind));
    // Without a locale that reads this kind's letters and spaces as such, the document would not
    // nest as intended.
    ASSERT_TRUE (deep_xml::nestsHere (kind)) << "no locale here takes non-ASCII letters and spaces as such";

    engine_test::EngineTestEnvironment env;
    const auto file = reader.place (env.folders);
    // A reader with a size limit gets only as many levels as fit under it, so it meets the nesting
    // rather than refusing on size; the rest get the full deep_xml::levels.
    const auto levels = reader.maxBytes > 0 ? deep_xml::levelsWithin (kind, reader.maxBytes) : deep_xml::levels;
    const auto text = deep_xml::document (reader.rootTag, reader.attributes, kind, levels);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Raw UTF-8 bytes, so the damaged copy and the refused file can be compared with the text
    // exactly.
    ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8())); // line ends as they are
    if (reader.maxBytes > 0)
    {
        ASSERT_LE (file.getSize(), reader.maxBytes) << "refused for its size, never measured";
    }

    reader.readAndCheck (file);

    const auto copies = damagedCopies (file.getParentDirectory());
    const auto log = engine_test::readDebugLog (env.folders);
    // Counts log lines naming the file: moving aside must log once, the other roads never.
    int mentions = 0;
    for (auto& line : log)
        mentions += juce::String (line).contains (file.getFileName()) ? 1 : 0;

    switch (reader.road)
    {
        case Road::movedAside:
            ASSERT_EQ (copies.size(), 1);
            // The copy must keep the unreadable text unchanged.
            EXPECT_EQ (copies[0].loadFileAsString(), text);
            EXPECT_EQ (mentions, 1);
            EXPECT_NE (engine_test::indexOf (log, (file.getFileName() + " could not be read and was moved aside to "
                                                   + copies[0].getFullPathName() + "; starting without it")
                                                      .toStdString()),
                       -1);
            break;

        case Road::asIfMissing:
        case Road::refused:
            EXPECT_TRUE (copies.isEmpty());
            EXPECT_EQ (mentions, 0);
            // Only a refused file must be left as written; a reader treating it as missing may
            // write its defaults over it, as the update settings do.
            if (reader.road == Road::refused)
            {
                EXPECT_EQ (file.loadFileAsString(), text);
            }
            break;
    }
}

// Crosses every reader with every unreadable kind; each test is named reader_kind from the row and
// kind names.
INSTANTIATE_TEST_SUITE_P (Readers, DeepXmlReader, ::testing::Combine (::testing::ValuesIn (readers), ::testing::ValuesIn (deep_xml::unreadableKinds())),
                          [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name; });
