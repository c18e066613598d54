/*
 * Checks the process-wide AsyncLineWriter. Lines posted from several threads must reach a sink
 * whole and in each thread's order, and lines longer than a slot must arrive in one piece. When
 * the queue is full, post must fail and count a drop instead of waiting. CollectingSink rebuilds
 * lines from the pieces it is given, so a split or mixed line shows up in its results.
 */
#include "base/AsyncLineWriter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct CollectingSink : LineSink
    {
        // Pieces are appended until endOfLine, so a line written in several pieces still comes out
        // whole, while pieces of two lines mixed together would show as one garbled line.
        void write (std::string_view text, bool endOfLine) override
        {
            // Locked because the writer thread writes while the test thread reads.
            std::lock_guard<std::mutex> lock (mutex);
            current.append (text);
            if (endOfLine)
            {
                lines.push_back (current);
                current.clear();
            }
        }

        std::vector<std::string> takeLines()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return lines;
        }

        std::mutex mutex;
        std::string current;
        std::vector<std::string> lines;
    };
} // namespace

TEST (AsyncLineWriter, KeepsEachThreadsOrderAndNeverSplitsALine)
{
    CollectingSink sink;
    // 4 × 2000 = 8000 lines in all.
    constexpr int threads = 4, linesPerThread = 2000;

    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < linesPerThread; ++i)
                AsyncLineWriter::instance().postWaiting (sink, "thread " + std::to_string (t) + " line " + std::to_string (i) + std::string (40, 'x'));
        });

    for (auto& p : producers)
        p.join();

    // Flushed before reading so every posted line has reached the sink.
    AsyncLineWriter::instance().flush();
    const auto lines = sink.takeLines();
    ASSERT_EQ (lines.size(), (size_t) threads * linesPerThread);

    std::vector<int> next (threads, 0);
    for (auto& line : lines)
    {
        int t = -1, i = -1;
        ASSERT_EQ (std::sscanf (line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        EXPECT_EQ (i, next[(size_t) t]++) << "out of order for thread " << t;
        // The 40 trailing x's show the line was not cut short.
        EXPECT_EQ (line.substr (line.size() - 40), std::string (40, 'x'));
    }
}

TEST (AsyncLineWriter, CarriesLinesLongerThanASlotWhole)
{
    CollectingSink sink;
    // Twice a slot plus 17 bytes, so the line cannot fit in one or two slots.
    const std::string longLine (AsyncLineWriter::kSlotBytes * 2 + 17, 'q');
    AsyncLineWriter::instance().postWaiting (sink, longLine);
    // An empty line must still arrive as a line of its own.
    AsyncLineWriter::instance().postWaiting (sink, "");
    AsyncLineWriter::instance().flush();

    const auto lines = sink.takeLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], longLine);
    EXPECT_EQ (lines[1], "");
}

TEST (AsyncLineWriter, DropsInsteadOfBlockingWhenFull)
{
    // A sink that holds the writer thread lets the queue fill up.
    struct BlockingSink : LineSink
    {
        void write (std::string_view, bool) override
        {
            while (! release.load())
                std::this_thread::yield();
        }
        std::atomic<bool> release { false };
    } blocker;

    CollectingSink sink;
    auto& writer = AsyncLineWriter::instance();
    const auto droppedBefore = writer.getDroppedCount();

    // Once the writer thread takes "hold", it spins in the blocker until release, so later posts
    // can only queue.
    writer.postWaiting (blocker, "hold");
    size_t accepted = 0;
    // Twice as many posts as slots, so some must be refused.
    for (size_t i = 0; i < AsyncLineWriter::kSlotCount * 2; ++i)
        if (writer.post (sink, "x"))
            ++accepted;

    EXPECT_LE (accepted, AsyncLineWriter::kSlotCount);
    EXPECT_GT (writer.getDroppedCount(), droppedBefore);

    blocker.release = true;
    writer.flush();
    // Every line accepted while full must still be delivered once the writer is free.
    EXPECT_EQ (sink.takeLines().size(), accepted);
}
