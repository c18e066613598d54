/*
 * Checks the auto-routing log, which writes into the same debug log file in the data folder as the
 * engine does. Each of its lines is prefixed "[AutoRouting] " and ends in CR LF, while engine
 * lines end in LF. A line that cannot be written does not stop later ones. Both logs are reset
 * before and after each test, so no open file or state carries over from one test to the next.
 */
#include "app/AutoRoutingLog.h"
#include "base/DebugLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST (AutoRoutingLog, AppendsPrefixedCrLfLinesBesideTheDebugLog)
{
    testing_support::ScopedTempFolders folders;
    resetAutoRoutingLogForTesting();
    resetDebugLogForTesting();

    const auto file = folders.dataFolder().getChildFile ("torvelin_debug.log");
    // The folder is absent at the start, so the first logged line has to create it for the
    // expected file text to appear.
    ASSERT_FALSE (folders.dataFolder().exists());

    logAutoRouting ("=== TORVELIN Audio Routing Setup ===");
    debugLog ("engine line");
    flushDebugLog();
    logAutoRouting ("  [0] Speakers");

    EXPECT_EQ (file.loadFileAsString(),
               "[AutoRouting] === TORVELIN Audio Routing Setup ===\r\n"
               "engine line\n"
               "[AutoRouting]   [0] Speakers\r\n");

    resetAutoRoutingLogForTesting();
    resetDebugLogForTesting();
}

TEST (AutoRoutingLog, ALostLineDoesNotStopTheNextOne)
{
    testing_support::ScopedTempFolders folders;
    resetAutoRoutingLogForTesting();

    // A file where the data folder should be: nothing can be opened.
    folders.appData().createDirectory();
    folders.dataFolder().replaceWithText ("not a folder");
    logAutoRouting ("lost");

    // With the blocking file gone, the next line opens the log anew, and only that line ends up in
    // it.
    folders.dataFolder().deleteFile();
    logAutoRouting ("kept");
    EXPECT_EQ (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString(), "[AutoRouting] kept\r\n");

    resetAutoRoutingLogForTesting();
}
