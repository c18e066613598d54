/*
 * Checks a handover between one writer thread and one reader. The writer publishes numbered
 * snapshots, and the reader, through acquire and current, must see each snapshot whole and never
 * an older one after a newer. acquire reports true only when something newer has been published.
 */
#include "dsp/SnapshotHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct Wide
    {
        // Sixty-four words, so a snapshot torn between two publications shows up as mixed values.
        uint64_t values[64];
    };
} // namespace

TEST (SnapshotHandover, TheReaderOnlyEverSeesWholeSnapshotsInPublishingOrder)
{
    SnapshotHandover<Wide> handover;
    std::atomic<bool> done { false };
    constexpr uint64_t publications = 100000;

    std::thread writer ([&]
    {
        Wide w;
        for (uint64_t k = 1; k <= publications; ++k)
        {
            std::fill (std::begin (w.values), std::end (w.values), k);
            handover.publish (w);
        }
        done = true;
    });

    uint64_t last = 0, torn = 0, backwards = 0, taken = 0;
    for (;;)
    {
        // done is read before acquire, so a failed acquire after done was seen means the final
        // publication has already been taken.
        const bool finished = done.load();
        if (! handover.acquire())
        {
            if (finished)
                break;
        }
        else
        {
            ++taken;
            const auto& w = handover.current();
            for (auto v : w.values)
                torn += v != w.values[0] ? 1 : 0;
            backwards += w.values[0] < last ? 1 : 0;
            last = w.values[0];
        }
    }
    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (backwards, 0u);
    EXPECT_GT (taken, 0u);
    EXPECT_EQ (handover.current().values[0], publications); // the last one always arrives
}

TEST (SnapshotHandover, AcquireReportsOnlyNewValues)
{
    SnapshotHandover<int> handover (7);
    EXPECT_FALSE (handover.acquire());
    EXPECT_EQ (handover.current(), 7);

    handover.publish (8);
    handover.publish (9);
    // Two publishes before one acquire: only the latest, 9, is reported.
    EXPECT_TRUE (handover.acquire());
    EXPECT_EQ (handover.current(), 9);
    EXPECT_FALSE (handover.acquire());
    EXPECT_EQ (handover.current(), 9);
}
