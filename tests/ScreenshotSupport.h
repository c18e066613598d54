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

    /** While one exists, the X server keeps every top-level window's own pixels
        apart (it composites them), so the picture of a window shows that window
        alone, whatever covers it on the screen: windows of other tests sharing
        the display, for one. Windows made while it exists are kept from their
        first pixel, so make it before the window. Without the X server's
        Composite extension it keeps nothing and grab() reads the screen. */
    class KeptWindowPixels
    {
    public:
        KeptWindowPixels();
        ~KeptWindowPixels();

        bool isKeeping() const noexcept { return keeping; }

        /** What the desktop window itself shows, other programs' windows
            embedded in it (a plug-in's editor) included; invalid when it is
            not on the desktop. */
        juce::Image grab (juce::Component& topLevel) const;

    private:
        void* display = nullptr;
        void* library = nullptr;
        bool keeping = false;

        JUCE_DECLARE_NON_COPYABLE (KeptWindowPixels)
    };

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
