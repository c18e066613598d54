#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** build/screenshots: where GUI tests leave pictures of what users see. */
    inline juce::File screenshotFolder()
    {
        return juce::File (TORVELIN_SCREENSHOT_DIR);
    }

    /** Saves the image as <name>.png in the screenshot folder, replacing an
        older one; returns false when it could not be written. */
    inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
    {
        const auto folder = screenshotFolder();
        if (! folder.createDirectory())
            return false;

        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    /** A picture of the component as it paints itself, children included. */
    inline bool saveScreenshot (juce::Component& component, const juce::String& name)
    {
        return saveScreenshot (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), name);
    }
} // namespace testing_support
