#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    /** <build>/screenshots: the test executable lives in <build>/tests. */
    inline juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getParentDirectory()
            .getChildFile ("screenshots");
    }

    /** What the X server shows in a desktop window, other programs' windows
        embedded in it included (a plug-in's editor is one). Invalid when there
        is no display or the component is not on the desktop. */
    juce::Image grabFromScreen (juce::Component& topLevel);

    /** Saves the picture as <name>.png in the screenshot folder. */
    inline void savePicture (const juce::Image& picture, const juce::String& name)
    {
        const auto file = screenshotFolder().getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        juce::PNGImageFormat png;
        if (juce::FileOutputStream out (file); out.openedOk())
            png.writeImageToStream (picture, out);
    }

    /** Saves what the component shows as <name>.png in the screenshot folder, so a
        person can look at what users see; returns the picture. */
    inline juce::Image saveScreenshot (juce::Component& component, const juce::String& name)
    {
        const auto picture = component.createComponentSnapshot (component.getLocalBounds());
        savePicture (picture, name);
        return picture;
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

    inline juce::Array<juce::Component*> desktopWindows()
    {
        juce::Array<juce::Component*> all;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            all.add (desktop.getComponent (i));
        return all;
    }
} // namespace testing_support
