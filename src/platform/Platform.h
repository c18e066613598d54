#pragma once

#include "platform/AudioSystem.h"
#include "platform/Registry.h"

namespace platform
{
    /** The audio services in use. On this build that is the simulated machine
        (platform::sim::SimulatedMachine): installed on first use from the
        machine description file, or the default machine when there is none.
        [any thread] The reference stays valid until another machine is installed. */
    AudioSystem& audioSystem();

    /** The registry in use (the same simulated machine). [any thread] */
    Registry& registry();

    /** Well-known key paths and values. */
    namespace keys
    {
        inline const char* const flexAsio = "SOFTWARE\\ASIO\\FlexASIO";                       // under HKLM
        inline const char* const flexAsioWow64 = "SOFTWARE\\WOW6432Node\\ASIO\\FlexASIO";     // under HKLM
        inline const char* const asioDrivers = "SOFTWARE\\ASIO";                              // under HKLM
        inline const char* const run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";   // under HKCU
    } // namespace keys
} // namespace platform
