#pragma once

namespace platform
{
    /** Whether the desktop has a notification area that a tray icon can sit in.
        Windows always has one; an X session has one while a tray manager runs.
        Message thread. */
    bool hasNotificationArea();
} // namespace platform
