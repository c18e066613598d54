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

    /** Saves what a component on the screen shows (as JUCE draws it) as
        name + ".png"; returns the picture. */
    inline juce::Image saveScreenshot (juce::Component& component, const juce::String& name)
    {
        const auto picture = component.createComponentSnapshot (component.getLocalBounds());
        saveScreenshot (picture, name);
        return picture;
    }

    /** What the X server shows in a desktop window, other programs' windows
        embedded in it included (a plug-in's editor is one). Invalid when there
        is no display or the component is not on the desktop. */
    juce::Image grabFromScreen (juce::Component& topLevel);

    /** The desktop windows there are now. */
    inline juce::Array<juce::Component*> desktopWindows()
    {
        juce::Array<juce::Component*> all;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            all.add (desktop.getComponent (i));
        return all;
    }

    /** The desktop window that appeared last and is not among those given. */
    inline juce::Component* findNewDesktopWindow (const juce::Array<juce::Component*>& before)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); ! before.contains (c))
                return c;
        return nullptr;
    }
} // namespace testing_support
