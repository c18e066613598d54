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
        in the build folder. */
    inline juce::File screenshotFolder()
    {
        return juce::File (TORVELIN_SCREENSHOT_DIR);
    }

    /** Writes the image as screenshots/<name>.png, replacing an older one;
        returns whether it was written. The picture is written beside the
        target and moved into place, so a viewer never sees half of one. */
    inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
    {
        const auto folder = screenshotFolder();
        if (! folder.createDirectory())
            return false;

        const auto file = folder.getChildFile (name + ".png");
        juce::TemporaryFile temp (file);
        {
            juce::FileOutputStream out (temp.getFile());
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
                return false;
        }
        return temp.overwriteTargetFileWithTemporary();
    }

    /** What the component shows on screen, saved as screenshots/<name>.png. */
    inline bool saveScreenshot (juce::Component& component, const juce::String& name)
    {
        return saveScreenshot (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), name);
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
