#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

/** Hands whole copies of a plain value from one writer thread to one reader
    thread without either ever waiting: a triple buffer.

    The writer fills its own slot and publishes it; the reader, when it wants a
    newer value, swaps its slot for the newest published one. Neither side can
    see a slot the other is writing, so the reader always gets a value exactly
    as it was published, never a mix of two.
*/
template <typename Value>
class SnapshotHandover
{
    static_assert (std::is_trivially_copyable_v<Value>, "snapshots are copied as plain data");

public:
    explicit SnapshotHandover (const Value& initial = {})
    {
        slots.fill (initial);
    }

    /** [writer thread] Copies value into the writer's slot and publishes it. */
    void publish (const Value& value) noexcept
    {
        slots[writerSlot] = value;
        writerSlot = (uint8_t) (middle.exchange ((uint8_t) (writerSlot | freshFlag), std::memory_order_acq_rel) & indexMask);
    }

    /** [reader thread] Takes the newest published value if there is one since
        the last call. Returns true when current() changed. */
    bool acquire() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshFlag) == 0)
            return false;

        readerSlot = (uint8_t) (middle.exchange (readerSlot, std::memory_order_acq_rel) & indexMask);
        return true;
    }

    /** [reader thread] The value taken by the last acquire(). */
    const Value& current() const noexcept { return slots[readerSlot]; }

private:
    static constexpr uint8_t indexMask = 3;
    static constexpr uint8_t freshFlag = 4;

    std::array<Value, 3> slots;
    uint8_t writerSlot = 0;
    uint8_t readerSlot = 1;
    std::atomic<uint8_t> middle { 2 };
};
