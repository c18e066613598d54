#pragma once

#include "platform/ShellFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** Points the application-data, documents, profile and program folders at a
        fresh temporary tree for the life of a test, and removes it afterwards.
        The program folders (the machine-wide VST3 folder and the program files)
        are not created: a test makes the ones it fills. */
    class ScopedTempFolders
    {
    public:
        ScopedTempFolders()
            : root (juce::File::createTempFile ("torvelin-test"))
        {
            root.createDirectory();
            profile().createDirectory(); // a user's profile folder always exists on Windows
            platform::overrideSpecialFolder (platform::SpecialFolder::appData, appData());
            platform::overrideSpecialFolder (platform::SpecialFolder::documents, documents());
            platform::overrideSpecialFolder (platform::SpecialFolder::profile, profile());
            platform::overrideSpecialFolder (platform::SpecialFolder::commonVst3, commonVst3());
            platform::overrideSpecialFolder (platform::SpecialFolder::programFiles, programFiles());
        }

        ~ScopedTempFolders()
        {
            for (auto f : { platform::SpecialFolder::appData, platform::SpecialFolder::documents, platform::SpecialFolder::profile,
                            platform::SpecialFolder::commonVst3, platform::SpecialFolder::programFiles })
                platform::overrideSpecialFolder (f, std::nullopt);
            root.deleteRecursively();
        }

        juce::File appData() const { return root.getChildFile ("AppData"); }
        juce::File documents() const { return root.getChildFile ("Documents"); }
        juce::File profile() const { return root.getChildFile ("Profile"); }
        juce::File dataFolder() const { return appData().getChildFile ("TORVELIN"); }
        juce::File commonVst3() const { return root.getChildFile ("Common Files").getChildFile ("VST3"); }
        juce::File programFiles() const { return root.getChildFile ("Program Files"); }

        const juce::File root;
    };
} // namespace testing_support
