#include "platform/NotificationArea.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <string>
#endif

namespace platform
{
    bool hasNotificationArea()
    {
       #if JUCE_LINUX || JUCE_BSD
        // A tray manager owns the selection _NET_SYSTEM_TRAY_S<screen> (the
        // freedesktop.org system tray protocol). Asked on a connection of our
        // own, so nothing here depends on the state of JUCE's.
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string (DefaultScreen (display));
        const auto atom = XInternAtom (display, selection.c_str(), False);
        const bool owned = XGetSelectionOwner (display, atom) != None;
        XCloseDisplay (display);
        return owned;
       #else
        return true;
       #endif
    }
} // namespace platform
