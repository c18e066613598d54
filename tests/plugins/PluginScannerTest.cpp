/*
 * Tests PluginScanner outside full scans: how the cache file is handled at construction and
 * destruction, savePluginList output and failures, scanFileAsync on good and broken bundles,
 * creating instances from found descriptions, and cleanup when destroyed mid-examination. Each
 * step runs with standard output captured, and the log lines are compared exactly. flushDebugLog
 * is called before reading because the debug log echoes to standard output from another thread. A
 * missing flush would drop late lines.
 */
#include "plugins/PluginScanner.h"

#include "base/DebugLog.h"

#include "TestSupport.h"
#include "app/AppTestSupport.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Returns the captured lines. A trailing newline leaves a final empty string, which is why
    // expected logs end with "".
    juce::StringArray captured (const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        flushDebugLog(); // its echo to standard output is written by another thread
        return juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));
    }

    void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 30000)
    {
        app_testing::pumpUntil (done, timeoutMs);
    }

    // Forty '=' characters, the framing line around savePluginList's blocks.
    const juce::String framing = juce::String::repeatedString ("=", 40);

    // onMessageThread starts true and stays true only if every call ran on the message thread.
    // found keeps copies, so the descriptions outlive the callback's own array.
    struct ScanResult
    {
        int calls = 0;
        bool onMessageThread = true;
        juce::OwnedArray<juce::PluginDescription> found;
        juce::StringArray log;
    };

    ScanResult scanAndWait (PluginScanner& scanner, const juce::String& path)
    {
        ScanResult result;
        testing::internal::CaptureStdout();
        scanner.scanFileAsync (path, [&] (juce::OwnedArray<juce::PluginDescription>& found)
        {
            ++result.calls;
            result.onMessageThread = result.onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            result.found.addCopiesOf (found);
        });
        // Waits for both the callback and the end of every scan thread, so the next case starts
        // with no scan running.
        pumpMessagesUntil ([&] { return result.calls > 0 && PluginScanner::getNumRunningScanThreads() == 0; });
        // A second callback would arrive during this extra dispatching and raise calls above 1.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // a second call would show here
        flushDebugLog();
        result.log = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));
        return result;
    }
} // namespace

// Checks, for each starting state of the data folder, the first-run offer, the constructor's log,
// creation of the folder, setting aside of a damaged cache, and the empty cache written at exit.
TEST (PluginScanner, CacheStatesAtStartAndExit)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& dataFolder)> prepare;
        bool needsScanBefore;
        const char* loadLine;
        bool createsFolder;
        bool setAside = false; // moved out of the way as damaged: the first-run scan is offered again
    };

    // A folder named plugins.xml counts as no cache. Malformed XML and a root other than
    // KNOWNPLUGINS are parse errors: the file is moved aside, and the first-run scan is offered
    // again. An empty KNOWNPLUGINS loads 0 plug-ins and needs no scan.
    const Case cases[] {
        { "first start: no data folder yet", [] (const juce::File&) {}, true, "No plugin cache found (first run)", true },
        { "data folder without plugins.xml", [] (const juce::File& d) { d.createDirectory(); }, true, "No plugin cache found (first run)", false },
        { "a folder named plugins.xml", [] (const juce::File& d) { d.getChildFile ("plugins.xml").createDirectory(); }, true, "No plugin cache found (first run)", false },
        { "malformed XML",
          [] (const juce::File& d) { d.createDirectory(); d.getChildFile ("plugins.xml").replaceWithText ("<KNOWNPLUGINS><PLUGIN"); },
          false,
          "ERROR: Failed to parse plugin cache XML",
          false,
          true },
        { "another root",
          [] (const juce::File& d) { d.createDirectory(); d.getChildFile ("plugins.xml").replaceWithText ("<?xml version=\"1.0\"?><PLUGINS/>"); },
          false,
          "ERROR: Failed to parse plugin cache XML",
          false,
          true },
        { "an empty cache",
          [] (const juce::File& d) { d.createDirectory(); d.getChildFile ("plugins.xml").replaceWithText ("<?xml version=\"1.0\"?><KNOWNPLUGINS/>"); },
          false,
          "Loaded 0 plugins from cache!",
          false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        testing_support::ScopedTempFolders folders;
        const auto dataFolder = folders.dataFolder();
        const auto cacheFile = dataFolder.getChildFile ("plugins.xml");
        tc.prepare (dataFolder);

        // needsInitialScan is static and is checked before any scanner exists.
        EXPECT_EQ (tc.needsScanBefore, PluginScanner::needsInitialScan());

        std::unique_ptr<PluginScanner> scanner;
        const auto log = captured ([&] { scanner = std::make_unique<PluginScanner>(); });

        EXPECT_EQ (log[0], "Looking for plugin cache at: " + cacheFile.getFullPathName());
        EXPECT_EQ (log[1], tc.loadLine);
        EXPECT_EQ (log.contains ("First run - creating cache directory: " + dataFolder.getFullPathName()), tc.createsFolder);
        EXPECT_TRUE (dataFolder.isDirectory());
        EXPECT_EQ (0, scanner->knownPluginList.getNumTypes());
        EXPECT_EQ (1, scanner->formatManager.getNumFormats());
        EXPECT_EQ (juce::String ("VST3"), scanner->formatManager.getFormat (0)->getName());
        // After construction the offer stands if it stood before or if a damaged cache was set
        // aside.
        EXPECT_EQ (PluginScanner::needsInitialScan(), tc.needsScanBefore || tc.setAside);
        // A damaged cache is kept as exactly one plugins.damaged-*.xml file.
        EXPECT_EQ (dataFolder.findChildFiles (juce::File::findFiles, false, "plugins.damaged-*.xml").size(), tc.setAside ? 1 : 0);

        captured ([&] { scanner.reset(); });

        // Exit writes the cache whatever was there, so the offer is made no more.
        EXPECT_FALSE (PluginScanner::needsInitialScan());
        // Every case ends with a parseable KNOWNPLUGINS file holding no entries, even the case
        // where plugins.xml had been a folder.
        auto xml = juce::XmlDocument::parse (cacheFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
        EXPECT_EQ (0, xml->getNumChildElements());
    }
}

// Checks the log block of a successful save and the exact bytes written.
TEST (PluginScanner, SaveWritesJuceXmlWithItsLogBlock)
{
    testing_support::ScopedTempFolders folders;
    const auto cacheFile = folders.dataFolder().getChildFile ("plugins.xml");
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());

    PluginScanner scanner;
    scanner.knownPluginList.addType (fixtures::describe (fixtures::gainPlugin()));
    scanner.knownPluginList.addType (fixtures::describe (fixtures::noEditorPlugin()));

    const auto log = captured ([&] { scanner.savePluginList(); });

    // The expected log runs framing, diagnostics, framing, the write steps, then framing. The file
    // size line reads the size after the write.
    const juce::StringArray expected {
        framing,
        "savePluginList called",
        "Known plugins: 2",
        "Cache file path: " + cacheFile.getFullPathName(),
        "Parent dir: " + folders.dataFolder().getFullPathName(),
        "Parent dir exists: YES",
        framing,
        "Directory already exists",
        "XML created with 2 child elements",
        "Attempting to write to: " + cacheFile.getFullPathName(),
        "SUCCESS: Saved 2 plugins to cache!",
        "File size: " + juce::String (cacheFile.getSize()) + " bytes",
        framing,
        "",
    };
    EXPECT_EQ (log, expected);

    const auto text = cacheFile.loadFileAsString();
    // The file starts with an XML declaration ending in CR LF, and every line ends in CR LF. The
    // text equals createXml()->toString() exactly.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_EQ (text, scanner.knownPluginList.createXml()->toString());
}

// Checks that failed saves are logged and leave nothing in place of the cache.
TEST (PluginScanner, SaveFailuresAreLoggedAndWriteNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (testing_support::ScopedTempFolders&)> prepare;
        juce::StringArray expectedTail; // the lines after the first framing block
    };

    // The first case puts a file where the application data folder should be, so the data folder
    // cannot be created. The second puts a non-empty folder at the plugins.xml path, so both write
    // attempts fail.
    const Case cases[] {
        { "the data folder cannot be created",
          [] (testing_support::ScopedTempFolders& f)
          {
              f.appData().deleteRecursively();
              f.appData().replaceWithText ("a file where the folder should be");
          },
          {} },
        { "plugins.xml is a folder that cannot be replaced",
          [] (testing_support::ScopedTempFolders& f) { f.dataFolder().getChildFile ("plugins.xml").getChildFile ("keep").create(); },
          { "Directory already exists",
            "XML created with 0 child elements",
            "Attempting to write to: ",
            "ERROR: writeTo() returned false!",
            "Trying to write directly...",
            "XML string length: ",
            "ERROR: replaceWithText also failed!",
            framing } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        testing_support::ScopedTempFolders folders;
        std::unique_ptr<PluginScanner> scanner;
        captured ([&] { scanner = std::make_unique<PluginScanner>(); });
        tc.prepare (folders);

        auto log = captured ([&] { scanner->savePluginList(); });
        // Empty lines are dropped, then the first seven are removed: framing, five diagnostic
        // lines and framing.
        log.removeEmptyStrings();
        ASSERT_GE (log.size(), 7);
        log.removeRange (0, 7);

        if (tc.expectedTail.isEmpty())
        {
            // When the folder cannot be created, only two lines follow, and the data folder still
            // does not exist.
            ASSERT_EQ (2, log.size()) << log.joinIntoString ("\n");
            EXPECT_EQ (log[0], "Creating directory: " + folders.dataFolder().getFullPathName());
            EXPECT_TRUE (log[1].startsWith ("ERROR: Failed to create directory: "));
            EXPECT_FALSE (folders.dataFolder().exists());
        }
        else
        {
            ASSERT_EQ (tc.expectedTail.size(), log.size()) << log.joinIntoString ("\n");
            for (int i = 0; i < log.size(); ++i)
                EXPECT_TRUE (log[i].startsWith (tc.expectedTail[i])) << log[i];
            EXPECT_TRUE (folders.dataFolder().getChildFile ("plugins.xml").isDirectory());
        }

        captured ([&] { scanner.reset(); });
    }
}

// Checks that with no application data folder nothing is read or written.
TEST (PluginScanner, WithoutADataFolderNothingIsReadOrWritten)
{
    testing_support::ScopedTempFolders folders;
    // An empty application data folder gives an empty cache file, and the first-run scan is
    // offered.
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());

    EXPECT_EQ (juce::File(), PluginScanner::getPluginCacheFile());
    EXPECT_TRUE (PluginScanner::needsInitialScan());

    std::unique_ptr<PluginScanner> scanner;
    auto log = captured ([&] { scanner = std::make_unique<PluginScanner>(); });
    EXPECT_EQ (log[1], "No plugin cache found (first run)");

    log = captured ([&] { scanner.reset(); });
    // The destructor's save fails with this message, and no plugins.xml appears at the file system
    // root.
    EXPECT_TRUE (log.contains ("ERROR: Failed to create directory: no application data folder"));
    EXPECT_FALSE (juce::File ("/plugins.xml").exists());
}

// Checks that scanFileAsync calls back once, on the message thread, with what a bundle holds or
// with nothing and a reason.
TEST (PluginScanner, ScanFileAsyncReportsWhatABundleHoldsOnceOnTheMessageThread)
{
    testing_support::ScopedTempFolders folders;
    const auto broken = fixtures::makeBrokenInputs (folders.root.getChildFile ("broken"));

    struct Case
    {
        const char* name;
        juce::File path;
        juce::StringArray expectedNames; // in the order the module offers them; empty: nothing found
        juce::String reason;
    };

    // Good bundles list their effect names in module order. Each broken input yields none and logs
    // its own reason.
    const Case cases[] {
        { "gain with editor", fixtures::gainPlugin(), { "TvGain" }, {} },
        { "plug-in without editor", fixtures::noEditorPlugin(), { "TvNoEditor" }, {} },
        { "three effects in one module", fixtures::multiPlugin(), { "TvMulti Alpha", "TvMulti Beta", "TvMulti Gamma" }, {} },
        { "plug-in that crashes when examined", fixtures::crashPlugin(), {}, "the plug-in crashed while it was examined" },
        { "empty bundle folder", broken.emptyBundle, {}, "the bundle holds no plug-in module" },
        { "plain file named like a plug-in", broken.plainFile, {}, "a plain file, not a VST3 bundle folder" },
        { "bundle with a garbage library", broken.garbageBundle, {}, "the plug-in module could not be loaded or offers no effect" },
        { "missing path", folders.root.getChildFile ("Missing.vst3"), {}, "no such file or folder" },
    };

    std::unique_ptr<PluginScanner> scanner;
    captured ([&] { scanner = std::make_unique<PluginScanner>(); });

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        const auto path = tc.path.getFullPathName();
        const auto result = scanAndWait (*scanner, path);

        EXPECT_EQ (1, result.calls);
        EXPECT_TRUE (result.onMessageThread);
        // scanFileAsync only reports. The known list is left for the caller to fill.
        EXPECT_EQ (0, scanner->knownPluginList.getNumTypes()) << "the caller adds what it wants";

        const int n = result.found.size();
        // The counts come from the result, so the same expected lines serve every case. The
        // "Nothing to load" reason is added only when nothing was found.
        juce::StringArray expected { "scanFileAsync starting for: " + path,
                                     "Format manager has 1 formats registered",
                                     "[Thread] Scanning file: " + path,
                                     "[Thread] Trying format: VST3",
                                     "[Thread] Format VST3 found " + juce::String (n) + " plugins",
                                     "[Thread] Scan complete, total plugins: " + juce::String (n) };
        if (tc.expectedNames.isEmpty())
            expected.add ("[Thread] Nothing to load in " + path + ": " + tc.reason);
        expected.add ("[MainThread] Calling callback with " + juce::String (n) + " plugins");
        expected.add ("");
        EXPECT_EQ (result.log, expected);

        // Every fixture effect is a stereo Fx from TorvelinTest, not an instrument, identified by
        // the scanned path.
        ASSERT_EQ (tc.expectedNames.size(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto& d = *result.found[i];
            EXPECT_EQ (tc.expectedNames[i], d.name);
            EXPECT_EQ (juce::String ("TorvelinTest"), d.manufacturerName);
            EXPECT_EQ (juce::String ("VST3"), d.pluginFormatName);
            EXPECT_EQ (path, d.fileOrIdentifier);
            EXPECT_TRUE (d.category.contains ("Fx"));
            EXPECT_FALSE (d.isInstrument);
            EXPECT_EQ (2, d.numInputChannels);
            EXPECT_EQ (2, d.numOutputChannels);
        }
    }

    captured ([&] { scanner.reset(); });
}

// Checks that each effect of a three-class module creates an instance under its own name and
// identity.
TEST (PluginScanner, EachEffectOfAMultiClassModuleInstantiatesUnderItsOwnName)
{
    testing_support::ScopedTempFolders folders;
    std::unique_ptr<PluginScanner> scanner;
    captured ([&] { scanner = std::make_unique<PluginScanner>(); });

    const auto result = scanAndWait (*scanner, fixtures::multiPlugin().getFullPathName());
    ASSERT_EQ (3, result.found.size());

    juce::Array<juce::int64> ids;
    for (auto* description : result.found)
    {
        SCOPED_TRACE (description->name);
        // addIfNotAlreadyThere keeps only distinct uniqueIds, so a final count of 3 shows that no
        // two effects share one.
        ids.addIfNotAlreadyThere (description->uniqueId);

        juce::String error;
        // Creates an instance at 48 kHz with 256-sample blocks. The error text is shown if none is
        // returned.
        auto instance = scanner->formatManager.createPluginInstance (*description, 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_EQ (description->name, instance->getName());

        // Each is the gain fixture: half the level at its default setting.
        instance->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        // A single 1.0 sample at index 10 of channel 0. At the default gain it must come out as
        // 0.5.
        buffer.setSample (0, 10, 1.0f);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        EXPECT_FLOAT_EQ (0.5f, buffer.getSample (0, 10));
        instance->releaseResources();
    }
    EXPECT_EQ (3, ids.size()) << "three classes, three identities";

    captured ([&] { scanner.reset(); });
}

// Checks that an examining program that cannot be started still gives exactly one report, with
// nothing found.
TEST (PluginScanner, ExaminingWithoutAnExaminerReportsNothingOnce)
{
    testing_support::ScopedTempFolders folders;
    std::unique_ptr<PluginScanner> scanner;
    captured ([&] { scanner = std::make_unique<PluginScanner>(); });
    // Pointing the examiner at a program that does not exist makes the examining process fail to
    // start.
    scanner->setExaminerExecutable (folders.root.getChildFile ("no-such-program"));

    const auto path = fixtures::gainPlugin().getFullPathName();
    const auto result = scanAndWait (*scanner, path);
    EXPECT_EQ (1, result.calls);
    EXPECT_EQ (0, result.found.size());
    EXPECT_TRUE (result.log.contains ("[Thread] Nothing to load in " + path + ": the examining process could not be started"))
        << result.log.joinIntoString ("\n");

    captured ([&] { scanner.reset(); });
}

// Checks that a scanned plug-in is written to plugins.xml, reloaded by a new scanner, and can
// still be instantiated.
TEST (PluginScanner, ScannedPluginsSurviveARestartAndCanBeInstantiated)
{
    testing_support::ScopedTempFolders folders;
    const fixtures::KeepModuleInitialised keep (fixtures::gainPlugin());

    juce::String identifier;
    {
        std::unique_ptr<PluginScanner> scanner;
        captured ([&] { scanner = std::make_unique<PluginScanner>(); });
        auto result = scanAndWait (*scanner, fixtures::gainPlugin().getFullPathName());
        ASSERT_EQ (1, result.found.size());

        // The found description is added to the known list by hand and saved. Destroying this
        // scanner ends the first run.
        for (auto* d : result.found)
            scanner->knownPluginList.addType (*d);
        identifier = result.found[0]->createIdentifierString();
        captured ([&] { scanner->savePluginList(); });
        EXPECT_TRUE (folders.dataFolder().getChildFile ("plugins.xml").loadFileAsString().contains ("TvGain"));
        captured ([&] { scanner.reset(); });
    }

    std::unique_ptr<PluginScanner> restarted;
    const auto log = captured ([&] { restarted = std::make_unique<PluginScanner>(); });
    // The second scanner reads that one entry from plugins.xml, so no first-run scan is needed.
    EXPECT_TRUE (log.contains ("Loaded 1 plugins from cache!"));
    EXPECT_FALSE (PluginScanner::needsInitialScan());

    ASSERT_EQ (1, restarted->knownPluginList.getNumTypes());
    const auto description = restarted->knownPluginList.getTypes()[0];
    // The identifier string is the same after the save and load round trip.
    EXPECT_EQ (identifier, description.createIdentifierString());

    juce::String error;
    auto instance = restarted->formatManager.createPluginInstance (description, 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (juce::String ("TvGain"), instance->getName());
    instance.reset();

    captured ([&] { restarted.reset(); });
}

// Checks that destroying the scanner while a plug-in hangs in its examining process leaves no
// thread, process or callback.
TEST (PluginScanner, DestroyingTheScannerEndsAnExaminationHangingInAPlugIn)
{
    testing_support::ScopedTempFolders folders;
    const auto slow = fixtures::copyBundle (fixtures::slowPlugin(), folders.root.getChildFile ("slow"), "TvSlow");
    ASSERT_TRUE (slow.isDirectory());
    ASSERT_TRUE (fixtures::setSlowDelay (slow, 60000));
    ASSERT_TRUE (fixtures::noteSlowStarts (slow));

    auto scanner = std::make_unique<PluginScanner>();
    bool called = false;
    testing::internal::CaptureStdout();
    // The callback only sets called, which must stay false.
    scanner->scanFileAsync (slow.getFullPathName(), [&] (auto&) { called = true; });

    // Destroyed (as at exit) while the plug-in blocks its examining process.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return fixtures::slowStartProcessIds (slow).size() == 1; }, 10000));
    scanner.reset();

    // Nothing of the scan is left behind: no thread, no process, no call.
    EXPECT_EQ (0, PluginScanner::getNumRunningScanThreads());
    EXPECT_FALSE (fixtures::processExists (fixtures::slowStartProcessIds (slow)[0]));
    // Fifty milliseconds of dispatching gives any callback already posted the chance to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    flushDebugLog();
    const auto log = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()));
    EXPECT_FALSE (called);
    EXPECT_FALSE (log.contains ("[MainThread] Calling callback with 0 plugins")) << log.joinIntoString ("\n");
}

// Checks that a renamed copy is scanned under its new path and that the slow fixture blocks for
// its set delay.
TEST (PluginScanner, CopiedBundlesScanUnderTheirNewNameAndTheSlowOneBlocksAsTold)
{
    testing_support::ScopedTempFolders folders;
    const auto copies = folders.root.getChildFile ("copies");
    // copyBundle also renames the library inside the bundle, which the check on XWaveShellY.so
    // confirms.
    const auto renamed = fixtures::copyBundle (fixtures::gainPlugin(), copies, "XWaveShellY");
    const auto slow = fixtures::copyBundle (fixtures::slowPlugin(), copies, "TvSlow");
    ASSERT_EQ (1, renamed.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "XWaveShellY.so").size());
    ASSERT_TRUE (fixtures::setSlowDelay (slow, 300));

    std::unique_ptr<PluginScanner> scanner;
    captured ([&] { scanner = std::make_unique<PluginScanner>(); });

    auto result = scanAndWait (*scanner, renamed.getFullPathName());
    ASSERT_EQ (1, result.found.size());
    // fileOrIdentifier is the copy's path, not the original fixture's.
    EXPECT_EQ (renamed.getFullPathName(), result.found[0]->fileOrIdentifier);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    result = scanAndWait (*scanner, slow.getFullPathName());
    // With a 300 ms delay set, the scan takes at least 300 ms and still finds TvSlow.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 300.0);
    ASSERT_EQ (1, result.found.size());
    EXPECT_EQ (juce::String ("TvSlow"), result.found[0]->name);

    captured ([&] { scanner.reset(); });
}
