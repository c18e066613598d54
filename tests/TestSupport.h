#pragma once

#include "platform/ShellFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** Points the application-data, documents and profile folders at a fresh
        temporary tree for the life of a test, and removes it afterwards. */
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
        }

        ~ScopedTempFolders()
        {
            for (auto f : { platform::SpecialFolder::appData, platform::SpecialFolder::documents, platform::SpecialFolder::profile })
                platform::overrideSpecialFolder (f, std::nullopt);
            root.deleteRecursively();
        }

        juce::File appData() const { return root.getChildFile ("AppData"); }
        juce::File documents() const { return root.getChildFile ("Documents"); }
        juce::File profile() const { return root.getChildFile ("Profile"); }
        juce::File dataFolder() const { return appData().getChildFile ("TORVELIN"); }

        const juce::File root;
    };

    /** Saves what a window or dialog shows as <build>/screenshots/<name>.png, so
        that a person can look at what users see. */
    inline bool saveScreenshot (juce::Component& component, const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getParentDirectory()
                                .getChildFile ("screenshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        const auto image = component.createComponentSnapshot (component.getLocalBounds());

        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
} // namespace testing_support
