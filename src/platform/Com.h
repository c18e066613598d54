#pragma once

#include "platform/HResult.h"

namespace platform
{
    enum class ComApartment
    {
        singleThreaded, // CoInitialize / COINIT_APARTMENTTHREADED
        multiThreaded   // CoInitializeEx with COINIT_MULTITHREADED
    };

    /** CoInitialize(Ex) on the calling thread: hr::ok the first time,
        hr::okAlready when the thread is already in that apartment, hr::changedMode
        when it is in the other one. Each success must be matched by comUninitialize.
        [any thread] */
    HResult comInitialize (ComApartment);

    /** CoUninitialize on the calling thread. [any thread] */
    void comUninitialize();

    /** The apartment of the calling thread, for tests: -1 none, else the ComApartment. */
    int currentComApartmentForTesting();

    /** Initialises COM for its lifetime and undoes it only when it succeeded
        (S_FALSE counts as success, as on Windows). [any thread] */
    class ScopedComInitialiser
    {
    public:
        explicit ScopedComInitialiser (ComApartment apartment) : result (comInitialize (apartment)) {}
        ~ScopedComInitialiser()
        {
            if (succeeded (result))
                comUninitialize();
        }

        const HResult result;

        JUCE_DECLARE_NON_COPYABLE (ScopedComInitialiser)
    };
} // namespace platform
