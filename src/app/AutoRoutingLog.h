#pragma once

#include <string>

/** Appends "[AutoRouting] " + text to torvelin_debug.log in the data folder,
    through a stream of its own (the shared debug log appends to the same file
    through another). Used by the start-up routing, autostart and shutdown.
    Nothing is echoed to the console; when the file cannot be opened the line is
    lost and the next call tries again. Message thread only. */
void logAutoRouting (const std::string& text);

/** Test seam: closes the stream so the next line reopens it under whatever data
    folder is current then. */
void resetAutoRoutingLogForTesting();
