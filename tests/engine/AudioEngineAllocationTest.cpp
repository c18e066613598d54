// Replaces the global allocation functions for the whole test binary; they
// count only while a thread has switched counting on, so other tests are
// unaffected.
#include "AudioEngineTestSupport.h"

#include "engine/GlitchDetector.h"
#include "engine/VolumeMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingOnThisThread = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> deallocations { 0 };

    void* allocate (std::size_t size)
    {
        if (countingOnThisThread)
            ++allocations;
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingOnThisThread)
            ++allocations;
        const auto a = std::max ((std::size_t) alignment, sizeof (void*));
        if (auto* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        if (p != nullptr && countingOnThisThread)
            ++deallocations;
        std::free (p);
    }

    /** Counts what the calling thread allocates and frees while it lives. */
    struct CountAllocationsHere
    {
        CountAllocationsHere()
        {
            allocations = 0;
            deallocations = 0;
            countingOnThisThread = true;
        }
        ~CountAllocationsHere() { countingOnThisThread = false; }
    };
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

using namespace engine_test;

TEST (AudioEngineAllocation, CountingSeesAnAllocation)
{
    CountAllocationsHere counting;
    auto* p = new int (3);
    // The optimiser may drop a new whose pointer goes nowhere, with its delete.
    asm volatile ("" : : "g"(p) : "memory");
    delete p;
    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (deallocations.load(), 1);
}

TEST (AudioEngineAllocation, AudioThreadNeitherAllocatesNorFrees)
{
    EngineTestEnvironment env;
    DescribedDevice device (2, 2);
    AudioEngine engine;
    engine.audioDeviceAboutToStart (&device);
    engine.publishGlitchDetector (std::make_unique<GlitchDetector> (48000.0));
    engine.publishVolumeMonitor (std::make_unique<VolumeMonitor>());
    engine.getVolumeMonitor()->start ("Speakers", "Speakers");

    // Loud clicks and silent stretches, so the detector records events and
    // the report has glitch lines; the run covers the first block, three
    // statistics reports and the glitch report.
    Channels ins (2, 512), outs (2, 512);
    {
        CountAllocationsHere counting;
        for (int b = 0; b < 3000; ++b)
        {
            for (auto& ch : ins.data)
                for (int i = 0; i < 512; ++i)
                    ch[(size_t) i] = (b % 97 == 60) ? 0.0f : ((i == 7 && b % 13 == 0) ? 0.95f : 0.02f);
            // Varying block lengths take the short-block and long-block paths too.
            const auto n = b % 50 == 49 ? 300 : 512;
            engine.audioDeviceIOCallbackWithContext (ins.get(), 2, outs.get(), 2, n, {});
        }
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (deallocations.load(), 0);
    }

    Channels longIns (2, 2000), longOuts (2, 2000);
    {
        CountAllocationsHere counting;
        engine.audioDeviceIOCallbackWithContext (longIns.get(), 2, longOuts.get(), 2, 2000, {});
        EXPECT_EQ (allocations.load(), 0);
    }

    const auto lines = readDebugLog (env.folders);
    EXPECT_EQ (countOf (lines, "=== GLITCH DETECTION REPORT ==="), 1);
    EXPECT_EQ (countOf (lines, "RESULT: \xe2\x9c\x97 GLITCHES DETECTED"), 1);
    EXPECT_EQ (countOf (lines, "Audio callback stats (last 500 calls):"), 6);
    engine.audioDeviceStopped();
}
