#include "base/DebugLog.h"

#include "base/AsyncLineWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace
{
    class DebugLogSink : public LineSink
    {
    public:
        void write (std::string_view text, bool endOfLine) override
        {
            if (closeRequested.exchange (false))
                stream.close();

            // Retried on every line until an open succeeds; a failure only loses the file copy.
            if (! stream.is_open())
                open();

            if (stream.is_open())
            {
                stream.write (text.data(), (std::streamsize) text.size());
                if (endOfLine)
                    stream << '\n';
                stream.flush();
            }

            std::fwrite (text.data(), 1, text.size(), stdout);
            if (endOfLine)
                std::fputc ('\n', stdout);
            std::fflush (stdout);
        }

        std::atomic<bool> closeRequested { false };

    private:
        void open()
        {
            const auto folder = debugLogFolder();
            if (folder == juce::File())
                return;

            const auto file = folder.getChildFile ("torvelin_debug.log");
            stream.open (file.getFullPathName().toStdString(), std::ios::out | std::ios::app | std::ios::binary);
        }

        std::ofstream stream;
    };

    // Made at start-up, so the audio thread never constructs it, and never
    // destroyed, so lines logged during static destruction still land.
    DebugLogSink& theSink = *new DebugLogSink();

    DebugLogSink& sink() { return theSink; }
} // namespace

void debugLog (std::string_view line)
{
    AsyncLineWriter::instance().postWaiting (sink(), line);
}

void debugLogFromAudioThread (std::string_view line) noexcept
{
    AsyncLineWriter::instance().post (sink(), line);
}

void flushDebugLog()
{
    AsyncLineWriter::instance().flush();
}

void resetDebugLogForTesting()
{
    auto& s = sink();
    flushDebugLog();
    s.closeRequested = true;
}
