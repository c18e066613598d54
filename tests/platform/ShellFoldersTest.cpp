/*
 * Checks special-folder lookup under temporary override folders. An app-data or profile override
 * that is empty or the filesystem root reads back as an unknown folder, and the data folder is
 * then unknown too; a real app-data override yields the data folder the test support expects. The
 * second test has eight threads create the same nested folder at once and expects every one of
 * them to succeed.
 */
#include "TestSupport.h"
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (ShellFolders, AFolderAtTheRootOrEmptyCountsAsUnknownSoNothingLandsAtTheRoot)
{
    testing_support::ScopedTempFolders folders;

    // Both an empty File and the root are tried, each set for both folders before checking.
    for (auto bad : { juce::File(), juce::File ("/") })
    {
        platform::overrideSpecialFolder (platform::SpecialFolder::appData, bad);
        platform::overrideSpecialFolder (platform::SpecialFolder::profile, bad);
        EXPECT_EQ (platform::getSpecialFolder (platform::SpecialFolder::profile), juce::File());
        EXPECT_EQ (platform::getDataFolder(), juce::File());
    }

    platform::overrideSpecialFolder (platform::SpecialFolder::appData, folders.appData());
    EXPECT_EQ (platform::getDataFolder(), folders.dataFolder());
}

// At a first start the log writer and the message thread make the data folder
// at the same moment; whichever loses the race must still find its folder.
TEST (ShellFolders, AFolderMadeByManyThreadsAtOnceIsThereForEachOfThem)
{
    testing_support::ScopedTempFolders folders;

    for (int round = 0; round < 20; ++round)
    {
        // Each round uses a fresh parent of its own, so no part of the target path exists when the
        // threads start.
        const auto target = folders.root.getChildFile ("r" + juce::String (round)).getChildFile ("AppData/TORVELIN");
        std::atomic<int> ready { 0 }, failures { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back ([&]
            {
                ++ready;
                // Spin until all eight threads have arrived, so that their createFolder calls
                // overlap as closely as possible.
                while (ready.load() < 8)
                {
                }
                if (platform::createFolder (target).failed())
                    ++failures;
            });
        for (auto& t : threads)
            t.join();

        // A thread that finds the folder already made by another thread must still report success.
        EXPECT_EQ (failures.load(), 0) << "round " << round;
        EXPECT_TRUE (target.isDirectory());
    }
}
