/*
 * Tests PluginScanner::startFullScan on a temporary machine. Fixture plug-ins are copied into the
 * common VST3, per-user VST3 and Waves folders, a full scan is started, and the message loop is
 * pumped until the completion callback runs. Each progress call, question and completion is
 * recorded with the plug-in counts at that moment, and the records are compared with expected
 * sequences. Time limits are shortened so hangs are detected quickly. Standard output is captured
 * for the whole test and printed only when the test has failed.
 */
#include "plugins/PluginScanner.h"

#include "TestSupport.h"
#include "app/AppTestSupport.h"
#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

namespace
{
    using app_testing::pumpUntil;

    /** A scanner on a temporary machine, its full scans recorded as the message
        thread sees them: each progress call notes how many plug-ins the known
        list and plugins.xml hold at that moment. */
    struct FullScanTest : ::testing::Test
    {
        void SetUp() override
        {
            // Capture starts before the scanner is constructed, so its cache-loading lines are
            // captured too. TearDown and finish each read this capture back.
            testing::internal::CaptureStdout();
            scanner = std::make_unique<PluginScanner>();

            // The limits are 300 ms for an ordinary file and 1500 ms for a WaveShell. The tests
            // below check both limits.
            PluginScanner::ScanTimings fast;
            fast.fileLimitMs = 300;
            fast.waveShellLimitMs = 1500;
            fast.pollMs = 10;
            fast.questionPollMs = 5;
            scanner->setScanTimings (fast);
        }

        void TearDown() override
        {
            // The scanner goes first, which ends its threads and processes. The 20 ms of
            // dispatching then delivers anything already posted before the captured output is
            // read.
            scanner.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            showIfFailed (testing::internal::GetCapturedStdout());
        }

        // Failures reported while standard output is captured would be lost.
        void showIfFailed (const std::string& output) const
        {
            if (HasFailure())
                std::printf ("%s\n", output.c_str());
        }

        juce::File addPlugin (const juce::File& fixture, const juce::File& folder, const juce::String& name)
        {
            auto bundle = fixtures::copyBundle (fixture, folder, name);
            EXPECT_TRUE (bundle.isDirectory()) << name;
            return bundle;
        }

        juce::File wavesFolder (int version) const
        {
            return folders.programFiles().getChildFile ("Waves").getChildFile ("Plug-Ins V" + juce::String (version));
        }

        int cachedCount() const
        {
            // A missing or unparseable plugins.xml counts as zero cached plug-ins.
            const auto xml = juce::parseXML (folders.dataFolder().getChildFile ("plugins.xml"));
            return xml == nullptr ? 0 : xml->getNumChildElements();
        }

        juce::String counts() const
        {
            // Once the scanner has been reset, the known count reads "gone". This lets a
            // completion that arrives after destruction be recognised.
            const auto known = scanner == nullptr ? juce::String ("gone") : juce::String (scanner->knownPluginList.getNumTypes());
            return " known=" + known + " cached=" + juce::String (cachedCount());
        }

        /** Starts a full scan; answer (when set) is the time-out question's answerer. */
        void start (std::function<bool (const juce::String&)> answer = nullptr)
        {
            // Without an answerer the time-out callback stays empty. The scan then asks nothing
            // and waits until the caller sets skip or cancel.
            PluginScanner::TimeoutCallback timeout;
            if (answer != nullptr)
                timeout = [this, answer] (juce::String fileName)
                {
                    // The question is recorded before it is answered, so events shows where it
                    // fell among the progress calls.
                    events.add ("question " + fileName);
                    return answer (fileName);
                };

            scanner->startFullScan ([this] (int current, int total, juce::String fileName)
                                    {
                                        // Counts are taken when progress for a file is reported,
                                        // before that file is examined. They therefore show what
                                        // earlier files yielded.
                                        events.add ("progress " + juce::String (current) + "/" + juce::String (total) + " " + fileName + counts());
                                        if (onProgress)
                                            onProgress (current);
                                    },
                                    [this]
                                    {
                                        events.add ("complete" + counts());
                                        ++completions;
                                    },
                                    timeout,
                                    cancel,
                                    skip);
        }

        /** Waits for the end of the scan and returns what it wrote to standard output. */
        juce::StringArray finish (int timeoutMs = 20000)
        {
            // The completion must arrive within timeoutMs. After that, the wait is for every scan
            // thread to stop, so no late work mixes into the next case.
            EXPECT_TRUE (pumpUntil ([this] { return completions > 0; }, timeoutMs));
            pumpUntil ([] { return PluginScanner::getNumRunningScanThreads() == 0; }, 5000);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // a second completion would show here
            // The capture is read and restarted right away, so TearDown, or the next call, still
            // has a capture to read.
            const auto output = testing::internal::GetCapturedStdout();
            showIfFailed (output);
            testing::internal::CaptureStdout();
            return juce::StringArray::fromLines (juce::String (output));
        }

        /** Runs action on the message thread once a process hangs in the slow bundle. */
        static void whenSlowStarted (const juce::File& slow, std::function<void()> action)
        {
            // Rather than block the message thread, this reschedules itself every 10 ms through a
            // Timer until the slow fixture reports a started process.
            if (! fixtures::slowStartProcessIds (slow).isEmpty())
                action();
            else
                juce::Timer::callAfterDelay (10, [slow, action] { whenSlowStarted (slow, action); });
        }

        static bool containsLineStartingWith (const juce::StringArray& log, const juce::String& start)
        {
            for (const auto& line : log)
                if (line.startsWith (start))
                    return true;
            return false;
        }

        testing_support::ScopedTempFolders folders;
        std::unique_ptr<PluginScanner> scanner;
        juce::StringArray events;
        int completions = 0;
        std::function<void (int)> onProgress;
        // These flags are shared with the scan thread and set from the message thread. Tests that
        // run several cases reset them by hand.
        PluginScanner::SharedFlag cancel = std::make_shared<std::atomic<bool>> (false);
        PluginScanner::SharedFlag skip = std::make_shared<std::atomic<bool>> (false);
    };
} // namespace

// Checks folder order, file counting and saving during a full scan, using plug-ins spread over
// nested, Waves and absent folders.
TEST_F (FullScanTest, ScansTheFoldersInOrderAndSavesAfterEveryFileThatYieldedPlugIns)
{
    addPlugin (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    addPlugin (fixtures::multiPlugin(), folders.appData().getChildFile ("VST3").getChildFile ("Shells").getChildFile ("Deeper"), "TvMulti");
    // Waves V14 holds an empty bundle and a text file. Only the .vst3 is listed, which makes four
    // files in all.
    fixtures::makeBrokenInputs (folders.root.getChildFile ("scratch")).emptyBundle.copyDirectoryTo (wavesFolder (14).getChildFile ("Empty.vst3"));
    wavesFolder (14).getChildFile ("Readme.txt").replaceWithText ("not a plug-in");
    addPlugin (fixtures::noEditorPlugin(), wavesFolder (16), "TvNoEditor");

    start();
    const auto log = finish();

    // Bundles are listed whole, never searched inside; V15 does not exist.
    const juce::StringArray expected {
        "progress 1/4 TvGain.vst3 known=0 cached=0",
        "progress 2/4 TvMulti.vst3 known=1 cached=1",
        "progress 3/4 Empty.vst3 known=4 cached=4",
        "progress 4/4 TvNoEditor.vst3 known=4 cached=4",
        "complete known=5 cached=5",
    };
    // Worked counts: TvGain adds 1 (known=1 at file 2), TvMulti adds 3 (known=4), the empty bundle
    // adds 0, and TvNoEditor adds 1, ending at 5. cached always equals known, which shows a save
    // after each file that yielded plug-ins.
    EXPECT_EQ (events, expected);
    EXPECT_EQ (1, completions);

    for (const auto& line : { juce::String ("Starting full plugin scan with timeout support..."),
                              "Collecting files from: " + folders.commonVst3().getFullPathName(),
                              "Collecting files from: " + folders.appData().getChildFile ("VST3").getFullPathName(),
                              "Collecting files from: " + wavesFolder (14).getFullPathName(),
                              "Collecting files from: " + wavesFolder (16).getFullPathName(),
                              juce::String ("Found 4 VST3 files to scan"),
                              juce::String ("[1/4] Scanning: TvGain.vst3"),
                              juce::String ("  Found 1 plugins in TvGain.vst3"),
                              juce::String ("  Found 3 plugins in TvMulti.vst3"),
                              juce::String ("Scan complete. Total plugins found: 5") })
        EXPECT_TRUE (log.contains (line)) << line;
    // The V15 folder does not exist, so it is not listed among the collected folders.
    EXPECT_FALSE (containsLineStartingWith (log, "Collecting files from: " + wavesFolder (15).getFullPathName()));
    // A file that yields nothing produces no "Found 0" line.
    EXPECT_FALSE (containsLineStartingWith (log, "  Found 0"));
}

// With no plug-in files the scan still completes, once, and still writes plugins.xml.
TEST_F (FullScanTest, WithoutPlugInFilesTheScanStillEndsAndWritesTheCache)
{
    start();
    const auto log = finish();

    EXPECT_EQ (events, juce::StringArray { "complete known=0 cached=0" });
    EXPECT_TRUE (folders.dataFolder().getChildFile ("plugins.xml").existsAsFile());
    EXPECT_TRUE (log.contains ("Found 0 VST3 files to scan"));
    EXPECT_TRUE (log.contains ("Scan complete. Total plugins found: 0"));
}

// Checks that a crashing or hanging plug-in loses only its own file while the others are still
// found.
TEST_F (FullScanTest, APlugInThatCrashesOrHangsWhenExaminedCostsOnlyItself)
{
    addPlugin (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    addPlugin (fixtures::crashPlugin(), folders.appData().getChildFile ("VST3"), "TvCrash");
    const auto slow = addPlugin (fixtures::slowPlugin(), wavesFolder (14), "TvSlow");
    fixtures::setSlowDelay (slow, 60000);
    fixtures::noteSlowStarts (slow);
    addPlugin (fixtures::noEditorPlugin(), wavesFolder (15), "TvNoEditor");

    // Only the hanging plug-in is skipped (once it hangs); the others may take
    // longer than the short limit on a busy machine and are waited for.
    start ([slow] (const juce::String& fileName)
    {
        // For other files the answer is wait. For TvSlow the answerer first pumps until its
        // process is really hanging, then answers skip, so the skip ends the process that hangs.
        if (fileName != "TvSlow.vst3")
            return false;
        pumpUntil ([slow] { return ! fixtures::slowStartProcessIds (slow).isEmpty(); }, 20000);
        return true;
    });
    const auto log = finish();

    EXPECT_TRUE (events.contains ("question TvSlow.vst3"));
    // Questions are removed going backwards so the indices still to be visited stay valid.
    // Questions about other files depend on machine load and are not compared.
    for (int i = events.size(); --i >= 0;)
        if (events[i].startsWith ("question "))
            events.remove (i);
    const juce::StringArray expected {
        "progress 1/4 TvGain.vst3 known=0 cached=0",
        "progress 2/4 TvCrash.vst3 known=1 cached=1",
        "progress 3/4 TvSlow.vst3 known=1 cached=1",
        "progress 4/4 TvNoEditor.vst3 known=1 cached=1",
        "complete known=2 cached=2",
    };
    // The crash and the skip add nothing, so known goes from 1 (TvGain) to 2 (TvNoEditor).
    EXPECT_EQ (events, expected);
    EXPECT_TRUE (log.contains ("  User chose to skip TvSlow.vst3 after timeout"));

    // Skipping ended the process the plug-in hung in.
    const auto ids = fixtures::slowStartProcessIds (slow);
    ASSERT_EQ (1, ids.size());
    // Exactly one examining process was started for TvSlow, and it must end soon after the skip.
    EXPECT_TRUE (pumpUntil ([&] { return ! fixtures::processExists (ids[0]); }));
}

// Checks that each file uses its own time limit before the question is asked.
TEST_F (FullScanTest, EachFileWaitsForItsOwnLimitBeforeTheQuestion)
{
    struct Case
    {
        const char* name;
        juce::String bundleName;
        bool waveShell;
        int limitMs;
    };
    // A bundle name containing "waveshell" in any letter case gets the 1500 ms limit. Every other
    // file gets 300 ms.
    const Case cases[] {
        { "an ordinary plug-in", "TvSlow", false, 300 },
        { "a WaveShell, in any letter case", "XwAvEsHeLlY", true, 1500 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        events.clear();
        completions = 0;
        // The folder is emptied between cases, so each scan sees only its one slow bundle.
        folders.commonVst3().deleteRecursively();
        const auto slow = addPlugin (fixtures::slowPlugin(), folders.commonVst3(), tc.bundleName);
        fixtures::setSlowDelay (slow, 60000);

        // Answering true skips at the first question, so each case asks exactly once.
        start ([] (const juce::String&) { return true; });
        const auto log = finish();

        const auto fileName = tc.bundleName + ".vst3";
        EXPECT_EQ (log.contains ("  WaveShell detected - this may take several minutes..."), tc.waveShell);

        // Asked once, and only after the file's own limit.
        EXPECT_EQ (events.indexOf ("question " + fileName), 1);
        // Three events in order: progress, question, complete.
        EXPECT_EQ (events.size(), 3) << events.joinIntoString ("\n");
        juce::String timeoutLine;
        for (const auto& line : log)
            if (line.startsWith ("  Timeout reached for " + fileName + " ("))
                timeoutLine = line;
        ASSERT_TRUE (timeoutLine.isNotEmpty()) << log.joinIntoString ("\n");
        // The number after the last "(" in the time-out line must exceed the file's limit. For
        // example, 1523 would pass the WaveShell case and 280 would fail the ordinary one.
        EXPECT_GT (timeoutLine.fromLastOccurrenceOf ("(", false, false).getIntValue(), tc.limitMs);
    }
}

// Checks that answering wait keeps waiting without a second question and then takes the plug-in's
// result.
TEST_F (FullScanTest, AnsweringWaitKeepsWaitingWithoutAskingAgainAndTakesTheResult)
{
    const auto slow = addPlugin (fixtures::slowPlugin(), folders.commonVst3(), "TvSlow");
    fixtures::setSlowDelay (slow, 60000);

    // Answering false keeps waiting. The release comes 1 s later, well past the 300 ms limit, so a
    // scan that asked again would have recorded a second question.
    start ([slow] (const juce::String&)
    {
        // Long enough after the answer that a second question would have come.
        juce::Timer::callAfterDelay (1000, [slow] { fixtures::releaseSlow (slow); });
        return false;
    });
    const auto log = finish();

    EXPECT_EQ (events, (juce::StringArray { "progress 1/1 TvSlow.vst3 known=0 cached=0", "question TvSlow.vst3", "complete known=1 cached=1" }));
    EXPECT_TRUE (log.contains ("  Found 1 plugins in TvSlow.vst3"));
}

// Checks that a skip answered after the plug-in has already finished does not discard what it
// found.
TEST_F (FullScanTest, ALateSkipChangesNothingOnceTheFileHasFinished)
{
    const auto slow = addPlugin (fixtures::slowPlugin(), folders.commonVst3(), "TvSlow");
    fixtures::setSlowDelay (slow, 60000);
    fixtures::noteSlowStarts (slow);
    addPlugin (fixtures::gainPlugin(), folders.appData().getChildFile ("VST3"), "TvGain");

    // The user answers "Skip" only after the plug-in has finished meanwhile.
    start ([slow] (const juce::String& fileName)
    {
        if (fileName != "TvSlow.vst3")
            return false;
        pumpUntil ([slow] { return ! fixtures::slowStartProcessIds (slow).isEmpty(); }, 20000);
        fixtures::releaseSlow (slow);
        // Pumps until the examining process has gone, so the skip answer arrives after the file's
        // result exists.
        pumpUntil ([slow] { return ! fixtures::processExists (fixtures::slowStartProcessIds (slow)[0]); }, 20000);
        juce::Thread::sleep (200); // the scan thread notices the end within a poll
        return true;
    });
    const auto log = finish();

    EXPECT_TRUE (log.contains ("  Found 1 plugins in TvSlow.vst3")) << log.joinIntoString ("\n");
    EXPECT_FALSE (containsLineStartingWith (log, "  User chose to skip"));
    // Both TvSlow and TvGain are counted in the final event.
    EXPECT_EQ (events[events.size() - 1], "complete known=2 cached=2");
}

TEST_F (FullScanTest, SkipAndCancelFromTheCaller)
{
    struct Case
    {
        const char* name;
        // A pointer to member picks which of the fixture's two flags the case sets.
        PluginScanner::SharedFlag FullScanTest::*flag;
        juce::String waitLine;
        juce::StringArray expectedEvents;
        juce::String endLine;
    };
    const Case cases[] {
        { "skip abandons the hanging file and goes on",
          &FullScanTest::skip,
          "  User chose to skip TvSlow.vst3",
          { "progress 1/2 TvSlow.vst3 known=0 cached=0", "progress 2/2 TvGain.vst3 known=0 cached=0", "complete known=1 cached=1" },
          "Scan complete. Total plugins found: 1" },
        { "cancel stops the scan but still ends it",
          &FullScanTest::cancel,
          "  Scan cancelled while waiting for TvSlow.vst3",
          { "progress 1/2 TvSlow.vst3 known=0 cached=0", "complete known=0 cached=0" },
          "Scan complete. Total plugins found: 0" },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        events.clear();
        completions = 0;
        // Flags, plug-in folders, cache and known list are all cleared. The second case must not
        // inherit the first case's results or pressed flag.
        cancel->store (false);
        skip->store (false);
        folders.commonVst3().deleteRecursively();
        folders.appData().getChildFile ("VST3").deleteRecursively();
        folders.dataFolder().getChildFile ("plugins.xml").deleteFile();
        scanner->knownPluginList.clear();

        const auto slow = addPlugin (fixtures::slowPlugin(), folders.commonVst3(), "TvSlow");
        fixtures::setSlowDelay (slow, 60000);
        fixtures::noteSlowStarts (slow);
        addPlugin (fixtures::gainPlugin(), folders.appData().getChildFile ("VST3"), "TvGain");

        // Pressed once the plug-in hangs in its examination.
        auto flag = this->*(tc.flag);
        onProgress = [flag, slow] (int current)
        {
            // Progress 1 is TvSlow. The flag is set only after its process is hanging, which
            // matches a user pressing the button mid-examination.
            if (current == 1)
                whenSlowStarted (slow, [flag] { flag->store (true); });
        };

        // No question: a hanging file is waited for until the caller acts.
        start();
        const auto log = finish();
        onProgress = nullptr;

        // With skip, TvGain is still scanned and found. With cancel, the scan stops at TvSlow, yet
        // completion is still reported.
        EXPECT_EQ (events, tc.expectedEvents);
        EXPECT_TRUE (log.contains (tc.waitLine)) << log.joinIntoString ("\n");
        EXPECT_TRUE (log.contains (tc.endLine));
        // Only cancel logs "Scan cancelled by user".
        EXPECT_EQ (log.contains ("Scan cancelled by user"), tc.flag == &FullScanTest::cancel);

        const auto ids = fixtures::slowStartProcessIds (slow);
        ASSERT_EQ (1, ids.size());
        // In both cases the hanging examining process is ended.
        EXPECT_TRUE (pumpUntil ([&] { return ! fixtures::processExists (ids[0]); }));
    }
}

// Checks that a skip pressed before a file is examined does not skip that file.
TEST_F (FullScanTest, ASkipLeftOverFromBeforeAFileDoesNotSkipIt)
{
    addPlugin (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    skip->store (true); // pressed while no file was being examined

    start();
    finish();

    // TvGain is found even though skip was already true when the scan began.
    EXPECT_EQ (events, (juce::StringArray { "progress 1/1 TvGain.vst3 known=0 cached=0", "complete known=1 cached=1" }));
}

// Checks that destroying the scanner mid-scan ends its threads and examining processes and still
// writes the cache.
TEST_F (FullScanTest, DestroyingTheScannerMidScanEndsEverythingItStarted)
{
    addPlugin (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    const auto slow = addPlugin (fixtures::slowPlugin(), folders.appData().getChildFile ("VST3"), "TvSlow");
    fixtures::setSlowDelay (slow, 60000);
    fixtures::noteSlowStarts (slow);

    // Answering wait on the 60-second slow file keeps the scan busy until the scanner is
    // destroyed.
    start ([] (const juce::String&) { return false; });
    ASSERT_TRUE (pumpUntil ([&] { return fixtures::slowStartProcessIds (slow).size() == 1; }, 20000));

    // As at quit or log-off: the scanner goes while a plug-in hangs in its examination.
    scanner.reset();
    // The reset returns only after the scan threads have stopped and the hanging process has been
    // ended.
    EXPECT_EQ (0, PluginScanner::getNumRunningScanThreads());
    EXPECT_FALSE (fixtures::processExists (fixtures::slowStartProcessIds (slow)[0]));

    // What it found before is in the cache its destructor wrote; the caller still
    // hears the end, and nothing is added to the gone scanner.
    EXPECT_EQ (1, cachedCount());
    ASSERT_TRUE (pumpUntil ([this] { return completions == 1; }));
    // The completion still reaches the caller after the scanner is gone, which the "gone" count
    // shows.
    EXPECT_EQ (events.getReference (events.size() - 1), "complete known=gone cached=1");
}
