#include "ScreenshotSupport.h"

// After JUCE: Xlib's macros (None, Window...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support
{
    juce::Image grabFromScreen (juce::Component& topLevel)
    {
        auto* peer = topLevel.getPeer();
        auto* display = XOpenDisplay (nullptr);
        if (peer == nullptr || display == nullptr)
        {
            if (display != nullptr)
                XCloseDisplay (display);
            return {};
        }

        XSync (display, False);
        const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto w = (unsigned int) topLevel.getWidth(), h = (unsigned int) topLevel.getHeight();
        juce::Image picture;

        if (auto* grabbed = XGetImage (display, window, 0, 0, w, h, AllPlanes, ZPixmap))
        {
            picture = juce::Image (juce::Image::RGB, (int) w, (int) h, true);
            for (int y = 0; y < (int) h; ++y)
                for (int x = 0; x < (int) w; ++x)
                    picture.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (grabbed, x, y)).withAlpha ((juce::uint8) 255));
            XDestroyImage (grabbed);
        }

        XCloseDisplay (display);
        return picture;
    }

} // namespace testing_support
