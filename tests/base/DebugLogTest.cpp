/*
 * Checks debugLog: it creates torvelin_debug.log in the data folder, appends across resets and
 * keeps line breaks inside a message. Lines from several threads never interleave, and with no
 * data folder the line still goes to standard output. Each test resets the log before and after,
 * so the next one starts fresh.
 */
#include "base/DebugLog.h"

#include "base/AsyncLineWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (DebugLog, CreatesTheDataFolderAppendsAcrossRunsAndKeepsEmbeddedLineBreaks)
{
    testing_support::ScopedTempFolders folders;
    // Reset before the first line, so the log opens in this test's temporary folder.
    resetDebugLogForTesting();

    const auto file = folders.dataFolder().getChildFile ("torvelin_debug.log");
    ASSERT_FALSE (folders.dataFolder().exists());

    debugLog ("first");
    debugLog ("");
    debugLog ("report\r\n  detail");
    flushDebugLog();
    // Each message gets one "\n"; an empty message gives a blank line and the "\r\n" inside is
    // kept.
    EXPECT_EQ (file.loadFileAsString(), "first\n\nreport\r\n  detail\n");

    resetDebugLogForTesting(); // a later run appends to what earlier runs wrote
    debugLog ("second run");
    flushDebugLog();
    EXPECT_EQ (file.loadFileAsString(), "first\n\nreport\r\n  detail\nsecond run\n");

    resetDebugLogForTesting();
}

TEST (DebugLog, LinesFromSeveralThreadsNeverInterleave)
{
    testing_support::ScopedTempFolders folders;
    resetDebugLogForTesting();

    // A 320-character payload, long enough for a cut or mixed line to show.
    const juce::String payload = juce::String::repeatedString ("abcdefgh", 40);
    const auto droppedBefore = AsyncLineWriter::instance().getDroppedCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < 300; ++i)
            {
                const auto line = ("T" + juce::String (t) + " " + payload).toStdString();
                // Thread 0 uses the audio-thread path, the one whose lines may be dropped.
                if (t == 0)
                    debugLogFromAudioThread (line);
                else
                    debugLog (line);
            }
        });
    for (auto& t : threads)
        t.join();
    flushDebugLog();

    juce::StringArray lines;
    lines.addLines (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString());
    // Empty strings are removed so only message lines are counted.
    lines.removeEmptyStrings();
    // The audio thread's lines may be dropped when the queue is full, never cut.
    const auto dropped = (int) (AsyncLineWriter::instance().getDroppedCount() - droppedBefore);
    // 4 × 300 = 1200 lines, less any the audio thread dropped.
    EXPECT_EQ (lines.size(), 1200 - dropped);
    for (auto& line : lines)
        EXPECT_TRUE (line.endsWith (" " + payload) && line.length() == 3 + payload.length()) << line;

    resetDebugLogForTesting();
}

TEST (DebugLog, WithoutADataFolderTheLineStillReachesStandardOutputOnly)
{
    testing_support::ScopedTempFolders folders;
    // An empty File for appData leaves no data folder.
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());
    resetDebugLogForTesting();

    testing::internal::CaptureStdout();
    debugLog ("nowhere to write");
    flushDebugLog();
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("nowhere to write\n"), std::string::npos);
    // Nothing may be made at the root of the file system instead.
    EXPECT_FALSE (juce::File ("/TORVELIN").exists());

    resetDebugLogForTesting();
}
