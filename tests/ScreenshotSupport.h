#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** The component and its children painted into a new transparent image of its size. */
    inline juce::Image renderComponent (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** The folder where tests leave pictures of what users see: "screenshots"
        in the build folder (beside the tests' own folder). */
    inline juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getParentDirectory()
            .getChildFile ("screenshots");
    }

    /** Writes the image as name + ".png" there, replacing an older one;
        returns whether it was written. */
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
} // namespace testing_support
