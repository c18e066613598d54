/*
 * Keeps one function-static stream, which logAutoRouting opens lazily in the data folder and
 * flushes after every line. The test seam closes it, so the next line opens it again.
 */
#include "app/AutoRoutingLog.h"

#include "platform/ShellFolders.h"

#include <fstream>

namespace
{
    std::ofstream& routingStream()
    {
        static std::ofstream stream;
        return stream;
    }
} // namespace

void logAutoRouting (const std::string& text)
{
    auto& stream = routingStream();

    if (! stream.is_open())
    {
        const auto folder = platform::getDataFolder();
        // The stream stays closed, so a later call tries again.
        if (folder == juce::File())
            return;

        platform::createFolder (folder);
        // Binary append with explicit CR LF: the log's lines end the same way on every platform.
        stream.open (folder.getChildFile ("torvelin_debug.log").getFullPathName().toStdString(),
                     std::ios::out | std::ios::app | std::ios::binary);
        if (! stream.is_open())
            return;
    }

    stream << "[AutoRouting] " << text << "\r\n";
    stream.flush();
}

void resetAutoRoutingLogForTesting()
{
    auto& stream = routingStream();
    if (stream.is_open())
        stream.close();
    // Clears the error flags left by a failed open or write, because a stream with failbit set
    // ignores any later output.
    stream.clear();
}
