/*
 * Checks platform::SpawnedProcess from start to end: a program is started from an argument list,
 * waited for with a time limit in milliseconds, killed, and judged as having ended by itself or
 * not, and it can be given extra environment variables. Each case builds its own process object.
 * fixtures::runningChildProcesses counts the children still present, so it also shows whether an
 * ended child was collected.
 */
#include "platform/SpawnedProcess.h"

#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

TEST (SpawnedProcess, StartsWatchesEndsAndCollectsAProgram)
{
    // Ends by itself.
    {
        platform::SpawnedProcess process;
        // A non-zero exit code is still an ordinary end, so the wait returns true well inside the
        // 10-second limit.
        ASSERT_TRUE (process.start ({ "/bin/sh", "-c", "exit 3" }));
        EXPECT_TRUE (process.waitForProcessToFinish (10000));
        EXPECT_FALSE (process.isRunning());
    }

    // Ended from here, and collected: nothing is left, not even a zombie.
    platform::SpawnedProcess process;
    ASSERT_TRUE (process.start ({ "/bin/sleep", "30" }));
    EXPECT_TRUE (process.isRunning());
    // A 50 ms wait on a 30-second sleep has to run out and return false, and the child stays
    // alive: the fixture then sees exactly one child.
    EXPECT_FALSE (process.waitForProcessToFinish (50));
    EXPECT_EQ (fixtures::runningChildProcesses().size(), 1);

    process.kill();
    EXPECT_TRUE (process.waitForProcessToFinish (10000));
    EXPECT_FALSE (process.isRunning());
    // The fixture's list is empty only if the wait at the line above also reaped the killed child.
    // A child that ended but was not collected would still be counted.
    EXPECT_TRUE (fixtures::runningChildProcesses().isEmpty());
    // With no program named there is nothing to start, so start reports failure instead of
    // spawning anything.
    EXPECT_FALSE (process.start ({})) << "nothing to start";
}

TEST (SpawnedProcess, AProgramThatCannotRunIsAFailedStart)
{
    const auto notAProgram = juce::File::createTempFile (".txt");
    ASSERT_TRUE (notAProgram.replaceWithText ("just text"));

    // Both a path that does not exist and an existing file that is not executable must make start
    // return false. The process must not look started.
    for (const auto& path : { juce::String ("/no/such/program"), notAProgram.getFullPathName() })
    {
        SCOPED_TRACE (path);
        platform::SpawnedProcess process;
        EXPECT_FALSE (process.start ({ path }));
        EXPECT_FALSE (process.isRunning());
    }
    notAProgram.deleteFile();
}

TEST (SpawnedProcess, TellsAProgramThatEndedByItselfFromOneThatCrashedOrWasKilled)
{
    struct Case
    {
        const char* name;
        juce::StringArray command;
        bool killed;
        bool endedByItself;
    };
    const Case cases[] {
        { "returns 0", { "/bin/sh", "-c", "exit 0" }, false, true },
        { "returns an error code", { "/bin/sh", "-c", "exit 3" }, false, true },
        { "crashes", { "/bin/sh", "-c", "kill -SEGV $$" }, false, false },
        { "is killed", { "/bin/sleep", "30" }, true, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        platform::SpawnedProcess process;
        // Before any start, exitedByItself is false, so false on its own does not mean the program
        // crashed.
        EXPECT_FALSE (process.exitedByItself()) << "not started";
        ASSERT_TRUE (process.start (tc.command));
        if (tc.killed)
            process.kill();
        ASSERT_TRUE (process.waitForProcessToFinish (10000));
        // Exit codes 0 and 3 both count as ended by itself. Dying from SIGSEGV or from kill does
        // not.
        EXPECT_EQ (process.exitedByItself(), tc.endedByItself);
    }
}

TEST (SpawnedProcess, AddedVariablesReachTheProgramOnly)
{
    const auto out = juce::File::createTempFile (".txt");
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    // The false argument makes key comparison case-sensitive, so "HOME" replaces only that exact
    // name.
    juce::StringPairArray extra (false);
    extra.set ("TORVELIN_SPAWN_TEST_ADDED", "with spaces = and signs");
    extra.set ("HOME", "/child/home");

    platform::SpawnedProcess process;
    // The shell writes the three variables joined by '|' into the temp file. The path is
    // single-quoted so that spaces in it survive the shell.
    ASSERT_TRUE (process.start ({ "/bin/sh", "-c",
                                  "printf '%s|%s|%s' \"$TORVELIN_SPAWN_TEST_ADDED\" \"$HOME\" \"$PATH\" > "
                                      + out.getFullPathName().quoted ('\'') },
                                extra));
    ASSERT_TRUE (process.waitForProcessToFinish (10000));

    // The added value arrives intact, HOME is replaced for the child, and PATH is inherited
    // unchanged from this process.
    EXPECT_EQ (out.loadFileAsString(), "with spaces = and signs|/child/home|" + path)
        << "added, replaced, and the rest of this process's environment";
    // The added and replaced variables reach only the child. This process's own environment keeps
    // its earlier values.
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("TORVELIN_SPAWN_TEST_ADDED", "unset"), "unset");
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("HOME", {}), home);
    out.deleteFile();
}
