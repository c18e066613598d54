#pragma once

#include <array>
#include <atomic>
#include <string>

/** The running peaks of the mastering stages and the report written from them
    to peak_debug.txt in the data folder every 200 blocks.

    One report serves the whole process (every MasteringDSP feeds it). The audio
    thread only updates atomics and, every 200th block, posts the eight peaks to
    the line writer thread, which formats the line, opens the file (appending,
    once, without creating the folder; retried at the next report while it
    fails) and writes it. Without a data folder nothing is written.
*/
class PeakReport
{
public:
    enum Stage
    {
        paramEQ, // "IN", taken after the 10-band EQ
        preEQ,
        warmth,
        bass,
        louder,
        punch,
        exciter,
        limiter,
        numStages
    };

    static constexpr int blocksPerReport = 200;

    using Peaks = std::array<float, numStages>;

    static PeakReport& shared();

    /** [audio thread] Raises the running peak of a stage. */
    void raise (Stage stage, float blockPeak) noexcept;

    /** [audio thread] Counts a block; every 200th hands a report line to the
        writer thread and starts all running peaks again from 0. */
    void endBlock() noexcept;

    /** The report line for the given peaks, without its line end. */
    static std::string formatLine (const Peaks& peaks);

    /** Test seam: waits for pending reports, closes the file (the next report
        reopens it under whatever data folder is current then) and zeroes the
        counter and the peaks. Never while audio runs. */
    void resetForTesting();

    int getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }
    float getRunningPeak (Stage stage) const noexcept { return peaks[(size_t) stage].load (std::memory_order_relaxed); }

private:
    PeakReport() = default;

    std::array<std::atomic<float>, numStages> peaks {};
    std::atomic<int> blockCount { 0 };
};
