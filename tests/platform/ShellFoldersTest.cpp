#include "TestSupport.h"
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

TEST (ShellFolders, AFolderAtTheRootOrEmptyCountsAsUnknownSoNothingLandsAtTheRoot)
{
    testing_support::ScopedTempFolders folders;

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
