#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** build/screenshots, next to the folder of the test program, so that a
        person can look at what users see after every run. */
    inline juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getParentDirectory()
            .getChildFile ("screenshots");
    }

    /** Paints the component as it is now into <name>.png there. */
    inline bool saveScreenshot (juce::Component& component, const juce::String& name)
    {
        const auto folder = screenshotFolder();
        if (! folder.createDirectory())
            return false;

        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
} // namespace testing_support
