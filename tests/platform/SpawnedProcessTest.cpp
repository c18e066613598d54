#include "platform/SpawnedProcess.h"

#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

TEST (SpawnedProcess, StartsWatchesEndsAndCollectsAProgram)
{
    // Ends by itself.
    {
        platform::SpawnedProcess process;
        ASSERT_TRUE (process.start ({ "/bin/sh", "-c", "exit 3" }));
        EXPECT_TRUE (process.waitForProcessToFinish (10000));
        EXPECT_FALSE (process.isRunning());
    }

    // Ended from here, and collected: nothing is left, not even a zombie.
    platform::SpawnedProcess process;
    ASSERT_TRUE (process.start ({ "/bin/sleep", "30" }));
    EXPECT_TRUE (process.isRunning());
    EXPECT_FALSE (process.waitForProcessToFinish (50));
    EXPECT_EQ (fixtures::runningChildProcesses().size(), 1);

    process.kill();
    EXPECT_TRUE (process.waitForProcessToFinish (10000));
    EXPECT_FALSE (process.isRunning());
    EXPECT_TRUE (fixtures::runningChildProcesses().isEmpty());
    EXPECT_FALSE (process.start ({})) << "nothing to start";
}

TEST (SpawnedProcess, AProgramThatCannotRunIsAFailedStart)
{
    const auto notAProgram = juce::File::createTempFile (".txt");
    ASSERT_TRUE (notAProgram.replaceWithText ("just text"));

    for (const auto& path : { juce::String ("/no/such/program"), notAProgram.getFullPathName() })
    {
        SCOPED_TRACE (path);
        platform::SpawnedProcess process;
        EXPECT_FALSE (process.start ({ path }));
        EXPECT_FALSE (process.isRunning());
    }
    notAProgram.deleteFile();
}
