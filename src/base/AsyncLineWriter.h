#pragma once

#include "base/WakeSignal.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

/** Where a line ends up. Called on the writer thread only, so a sink needs no
    locking of its own unless something else touches it too (a test resetting
    it after flush(), for example). Sinks live for the rest of the process. */
class LineSink
{
public:
    virtual ~LineSink() = default;

    /** [writer thread] text is one piece of a line; endOfLine marks its last piece. */
    virtual void write (std::string_view text, bool endOfLine) = 0;
};

/** Carries text lines from any thread, the audio thread included, to a single
    writer thread that hands them to their sinks in the order they were posted.

    post() never allocates and never blocks: it copies the text into a slot of
    a fixed ring (a bounded multi-producer queue) and signals the writer, which
    sleeps until a line arrives. Signalling makes a system call only to wake
    the writer when it sleeps, and that call does not wait.
    A line longer than one slot travels as several consecutive pieces, which
    another producer may interleave with; keep real-time lines under kSlotBytes.
*/
class AsyncLineWriter
{
public:
    static constexpr size_t kSlotBytes = 2048;
    static constexpr size_t kSlotCount = 512;

    /** The process-wide writer; its thread starts on first use and is never
        torn down before exit (lines posted late in shutdown still land). */
    static AsyncLineWriter& instance();

    /** [any thread, real-time safe] Queues the line for the sink. Returns false
        (and counts the line as dropped) when the queue is full. */
    bool post (LineSink& sink, std::string_view line) noexcept;

    /** [any thread but the audio thread] Like post(), but waits for room instead of dropping. */
    void postWaiting (LineSink& sink, std::string_view line);

    /** [any thread but the audio thread] Returns once every line posted before the call has been written. */
    void flush();

    /** Lines lost because the queue was full. */
    uint64_t getDroppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

    AsyncLineWriter (const AsyncLineWriter&) = delete;
    AsyncLineWriter& operator= (const AsyncLineWriter&) = delete;

private:
    AsyncLineWriter();
    ~AsyncLineWriter() = default;

    struct Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        LineSink* sink = nullptr;
        uint32_t length = 0;
        bool endOfLine = true;
        std::array<char, kSlotBytes> text {};
    };

    bool tryPushPiece (LineSink&, std::string_view, bool endOfLine) noexcept;
    bool tryPop();
    void run();

    std::unique_ptr<Slot[]> slots;
    WakeSignal lineArrived;
    alignas (64) std::atomic<uint64_t> enqueuePos { 0 };
    alignas (64) std::atomic<uint64_t> dequeuePos { 0 };
    alignas (64) std::atomic<uint64_t> written { 0 };
    std::atomic<uint64_t> dropped { 0 };
};
