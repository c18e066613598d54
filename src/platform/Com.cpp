#include "platform/Com.h"

namespace platform
{
    namespace
    {
        // The stand-in keeps COM's per-thread bookkeeping only: which apartment the
        // thread joined and how many initialisations are outstanding.
        thread_local int apartment = -1;
        thread_local int initCount = 0;
    } // namespace

    HResult comInitialize (ComApartment requested)
    {
        const auto wanted = (int) requested;

        if (initCount > 0)
        {
            if (apartment != wanted)
                return hr::changedMode;

            ++initCount;
            return hr::okAlready;
        }

        apartment = wanted;
        initCount = 1;
        return hr::ok;
    }

    void comUninitialize()
    {
        if (initCount > 0 && --initCount == 0)
            apartment = -1;
    }

    int currentComApartmentForTesting() { return initCount > 0 ? apartment : -1; }
} // namespace platform
