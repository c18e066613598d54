#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

/**
    How deep a recursive parser went on a text, read off its own stack: it
    runs on a thread whose stack was painted first, and the paint it wiped
    says how far down it reached. Calibrated on texts of known nesting, the
    bytes give levels.

    The judge for texts a parser reads on through errors or gives up on part
    way, from which no tree comes back to measure. POSIX threads only.
*/
class ParserStackGauge
{
public:
    /** Why the gauge cannot judge here, or nullptr. Under ThreadSanitizer each
        thread with a painted stack of its own costs seconds, and a parser
        running on one thread has nothing to race. */
    static const char* whyNotHere()
    {
       #if ! JUCE_LINUX
        return "paints a POSIX thread's stack";
       #elif defined(__SANITIZE_THREAD__)
        return "too slow under ThreadSanitizer, which has no race to look for here";
       #else
        return nullptr;
       #endif
    }

    using Parse = std::function<void (const juce::String&)>;
    using Nested = std::function<juce::String (int depth)>;

    /** Where levels of several shapes cost the parser different amounts of
        stack, the gauge takes the dearest level and the cheapest start, so it
        never reads more levels than the parser went down. */
    ParserStackGauge (Parse parseToJudge, std::initializer_list<Nested> shapes) : parse (std::move (parseToJudge))
    {
        if (posix_memalign (&memory, 1u << 16, stackSize) != 0)
            memory = nullptr;

        bool first = true;
        for (auto& nested : shapes)
        {
            const auto shallow = (double) stackUsedOn (nested (50));
            const auto deep = (double) stackUsedOn (nested (250));
            const auto perLevel = (deep - shallow) / 200.0;
            const auto atNoLevel = shallow - 50.0 * perLevel;

            bytesPerLevel = first ? perLevel : std::max (bytesPerLevel, perLevel);
            bytesAtNoLevel = first ? atNoLevel : std::min (bytesAtNoLevel, atNoLevel);
            first = false;
        }
    }

    ~ParserStackGauge() { std::free (memory); }

    ParserStackGauge (const ParserStackGauge&) = delete;
    ParserStackGauge& operator= (const ParserStackGauge&) = delete;

    /** False when the recursion did not show on the stack (or no thread could be made). */
    bool works() const { return bytesPerLevel > 16.0; }

    double levelsReachedOn (const juce::String& text)
    {
        return ((double) stackUsedOn (text) - bytesAtNoLevel) / bytesPerLevel;
    }

private:
    static constexpr std::size_t stackSize = 4u << 20;
    static constexpr unsigned char paint = 0xa5;

    Parse parse;
    void* memory = nullptr;
    const juce::String* parsed = nullptr;
    double bytesPerLevel = 0, bytesAtNoLevel = 0;

    std::size_t stackUsedOn (const juce::String& text)
    {
        if (memory == nullptr)
            return 0;

        std::memset (memory, paint, stackSize);
        parsed = &text;

        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstack (&attributes, memory, stackSize);
        pthread_t thread;
        const auto made = pthread_create (&thread, &attributes, &ParserStackGauge::run, this) == 0;
        pthread_attr_destroy (&attributes);
        if (! made)
            return 0;
        pthread_join (thread, nullptr);

        // The stack grows down: the paint left at the low end was never reached.
        const auto* bytes = static_cast<const unsigned char*> (memory);
        std::size_t untouched = 0;
        constexpr std::size_t block = 4096;
        static const auto painted = [] { std::array<unsigned char, block> b; b.fill (paint); return b; }();
        while (untouched + block <= stackSize && std::memcmp (bytes + untouched, painted.data(), block) == 0)
            untouched += block;
        while (untouched < stackSize && bytes[untouched] == paint)
            ++untouched;
        return stackSize - untouched;
    }

    static void* run (void* self)
    {
        auto& gauge = *static_cast<ParserStackGauge*> (self);
        gauge.parse (*gauge.parsed);
        return nullptr;
    }
};
