#include "ScreenshotSupport.h"

// After JUCE: Xlib's macros (None, Window...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace testing_support
{
    namespace
    {
        /** The window's content as the X server has it, read through an open connection. */
        juce::Image readWindow (Display* display, juce::Component& topLevel)
        {
            auto* peer = topLevel.getPeer();
            if (peer == nullptr || display == nullptr)
                return {};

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
            return picture;
        }

        // The tests link Xlib only; the Composite client library comes with every
        // desktop (GTK needs it), so it is looked up when wanted.
        using RedirectSubwindows = void (*) (Display*, ::Window, int);
        constexpr int compositeRedirectAutomatic = 0;
    } // namespace

    KeptWindowPixels::KeptWindowPixels()
    {
        auto* x = XOpenDisplay (nullptr);
        display = x;
        if (x == nullptr)
            return;

        int opcode = 0, event = 0, error = 0;
        library = dlopen ("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr || ! XQueryExtension (x, "Composite", &opcode, &event, &error))
            return;

        if (auto redirect = (RedirectSubwindows) dlsym (library, "XCompositeRedirectSubwindows"))
        {
            // Automatic: the server still shows every window; many clients may ask.
            redirect (x, DefaultRootWindow (x), compositeRedirectAutomatic);
            XSync (x, False);
            keeping = true;
        }
    }

    KeptWindowPixels::~KeptWindowPixels()
    {
        // Closing the connection ends its redirection.
        if (display != nullptr)
            XCloseDisplay (static_cast<Display*> (display));
        if (library != nullptr)
            dlclose (library);
    }

    juce::Image KeptWindowPixels::grab (juce::Component& topLevel) const
    {
        return readWindow (static_cast<Display*> (display), topLevel);
    }

} // namespace testing_support
