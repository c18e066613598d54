#include "base/AsyncLineWriter.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// A bounded multi-producer queue in the style of Vyukov's: each slot carries a
// sequence number telling producers and the consumer whose turn it is, so
// producers claim slots with one compare-and-swap and never wait on a lock.

AsyncLineWriter& AsyncLineWriter::instance()
{
    // Deliberately never destroyed: sinks and late posts may outlive static
    // destruction. What is queued at exit is written by the atexit flush.
    static AsyncLineWriter* writer = []
    {
        auto* w = new AsyncLineWriter();
        std::atexit ([] { AsyncLineWriter::instance().flush(); });
        return w;
    }();
    return *writer;
}

AsyncLineWriter::AsyncLineWriter()
    : slots (new Slot[kSlotCount])
{
    for (size_t i = 0; i < kSlotCount; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);

    std::thread ([this] { run(); }).detach();
}

bool AsyncLineWriter::tryPushPiece (LineSink& sink, std::string_view piece, bool endOfLine) noexcept
{
    auto pos = enqueuePos.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& slot = slots[pos % kSlotCount];
        const auto seq = slot.sequence.load (std::memory_order_acquire);
        const auto diff = (int64_t) seq - (int64_t) pos;

        if (diff == 0)
        {
            if (enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
            {
                slot.sink = &sink;
                slot.length = (uint32_t) piece.size();
                slot.endOfLine = endOfLine;
                std::memcpy (slot.text.data(), piece.data(), piece.size());
                slot.sequence.store (pos + 1, std::memory_order_release);
                return true;
            }
        }
        else if (diff < 0)
        {
            return false; // full
        }
        else
        {
            pos = enqueuePos.load (std::memory_order_relaxed);
        }
    }
}

bool AsyncLineWriter::post (LineSink& sink, std::string_view line) noexcept
{
    bool queued = true;
    do
    {
        const auto pieceLength = std::min (line.size(), kSlotBytes);
        const bool last = pieceLength == line.size();

        if (! tryPushPiece (sink, line.substr (0, pieceLength), last))
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            queued = false;
            break;
        }

        line.remove_prefix (pieceLength);
    } while (! line.empty());

    lineArrived.signal();
    return queued;
}

void AsyncLineWriter::postWaiting (LineSink& sink, std::string_view line)
{
    do
    {
        const auto pieceLength = std::min (line.size(), kSlotBytes);
        const bool last = pieceLength == line.size();

        while (! tryPushPiece (sink, line.substr (0, pieceLength), last))
        {
            lineArrived.signal();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        line.remove_prefix (pieceLength);
    } while (! line.empty());

    lineArrived.signal();
}

bool AsyncLineWriter::tryPop()
{
    const auto pos = dequeuePos.load (std::memory_order_relaxed);
    auto& slot = slots[pos % kSlotCount];

    if (slot.sequence.load (std::memory_order_acquire) != pos + 1)
        return false;

    slot.sink->write (std::string_view (slot.text.data(), slot.length), slot.endOfLine);

    dequeuePos.store (pos + 1, std::memory_order_relaxed);
    slot.sequence.store (pos + kSlotCount, std::memory_order_release);
    written.store (pos + 1, std::memory_order_release);
    return true;
}

void AsyncLineWriter::run()
{
    juce::Thread::setCurrentThreadName ("Log writer");

    // Every post signals once it has queued its line, so a line that lands
    // after the queue was found empty has its signal waiting: nothing is missed.
    for (;;)
    {
        while (tryPop())
        {
        }

        lineArrived.wait();
    }
}

void AsyncLineWriter::flush()
{
    const auto target = enqueuePos.load (std::memory_order_acquire);

    while (written.load (std::memory_order_acquire) < target)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}
