/*
 * Collects per-stage peaks on the audio thread and appends one line to peak_debug.txt every 200
 * blocks. raise() keeps a running maximum per stage. endBlock() counts blocks and, on each report,
 * takes the peaks and posts their raw bytes to the shared line writer. The writer thread passes
 * them to the single sink below, which formats and writes them, so the file stream is only touched
 * on that thread.
 */
#include "dsp/PeakReport.h"

#include "base/AsyncLineWriter.h"
#include "dsp/MasteringDSP.h"
#include "platform/ShellFolders.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{
    /** Receives the raw peaks from the audio thread, so that the formatting
        (printf is not real-time safe) happens here on the writer thread. */
    class PeakReportSink : public LineSink
    {
    public:
        void write (std::string_view text, bool endOfLine) override
        {
            // Checked first so that, after resetForTesting(), the old file is closed and this
            // report reopens it under the data folder current now.
            if (closeRequested.exchange (false))
                stream.close();

            PeakReport::Peaks peaks;
            // A record is exactly the raw bytes of one Peaks array, posted by endBlock() as a
            // whole line; anything else is dropped.
            if (! endOfLine || text.size() != sizeof (peaks))
            {
                jassertfalse;
                return;
            }
            std::memcpy (peaks.data(), text.data(), sizeof (peaks));

            if (! stream.is_open())
                open();

            if (stream.is_open())
            {
                stream << PeakReport::formatLine (peaks) << '\n';
                stream.flush();
            }
        }

        std::atomic<bool> closeRequested { false };

    private:
        void open()
        {
            // The folder is made by the settings file's first save, never here.
            const auto folder = platform::getDataFolder();
            // Without a usable data folder the stream stays closed, and the next report tries
            // again.
            if (folder == juce::File() || ! folder.isDirectory())
                return;

            const auto file = folder.getChildFile ("peak_debug.txt");
            stream.open (file.getFullPathName().toStdString(), std::ios::out | std::ios::app | std::ios::binary);
        }

        std::ofstream stream;
    };

    // Never destroyed: the writer thread may still hold it during static destruction.
    PeakReportSink& sink = *new PeakReportSink();
} // namespace

PeakReport& PeakReport::shared()
{
    static PeakReport report;
    return report;
}

void PeakReport::raise (Stage stage, float blockPeak) noexcept
{
    auto& peak = peaks[(size_t) stage];
    // A plain load and store is enough here because this path only ever raises the value, and
    // endBlock() zeroes it.
    if (blockPeak > peak.load (std::memory_order_relaxed))
        peak.store (blockPeak, std::memory_order_relaxed);
}

void PeakReport::endBlock() noexcept
{
    const auto count = blockCount.load (std::memory_order_relaxed) + 1;
    // Example: after 199 calls the counter holds 199; the 200th call reaches 200, resets it to 0
    // and posts a report.
    if (count < blocksPerReport)
    {
        blockCount.store (count, std::memory_order_relaxed);
        return;
    }

    blockCount.store (0, std::memory_order_relaxed);

    Peaks snapshot;
    for (size_t i = 0; i < snapshot.size(); ++i)
        snapshot[i] = peaks[i].exchange (0.0f, std::memory_order_relaxed);

    char record[sizeof (snapshot)];
    std::memcpy (record, snapshot.data(), sizeof (snapshot));
    AsyncLineWriter::instance().post (sink, std::string_view (record, sizeof (record)));
}

std::string PeakReport::formatLine (const Peaks& p)
{
    const auto db = [&p] (Stage s) { return (double) MasteringDSP::gainToDb (p[(size_t) s]); };

    char line[256];
    std::snprintf (line,
                   sizeof (line),
                   "PEAKS: IN=%g EQ=%g WARM=%g BASS=%g COMP=%g DENS=%g EXC=%g LIM=%g",
                   db (paramEQ),
                   db (preEQ),
                   db (warmth),
                   db (bass),
                   db (louder),
                   db (punch),
                   db (exciter),
                   db (limiter));

    std::string result (line);
    // Peaks are linear, so a value above 1 means above 0 dB full scale.
    if (p[exciter] > 1.0f)
        result += " ***EXCITER CLIP***";
    if (p[limiter] > 1.0f)
        result += " ***OUTPUT CLIP***";
    return result;
}

void PeakReport::resetForTesting()
{
    // Reports still pending go to the file that is open now, before the close request takes
    // effect.
    AsyncLineWriter::instance().flush();
    sink.closeRequested = true;
    blockCount = 0;
    for (auto& peak : peaks)
        peak = 0.0f;
}
