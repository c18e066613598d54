#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** Saves what the component shows as screenshots/<name>.png in the build
        folder, so that a person can look at what users see. Each test run
        replaces the picture; returns the file. */
    inline juce::File saveScreenshot (juce::Component& component, const juce::String& name)
    {
        const juce::File folder (TORVELIN_SCREENSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");

        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

        // Written beside the target and moved into place: a viewer never sees half a picture.
        juce::TemporaryFile temp (file);
        {
            juce::FileOutputStream out (temp.getFile());
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
                return {};
        }
        temp.overwriteTargetFileWithTemporary();
        return file;
    }
} // namespace testing_support
