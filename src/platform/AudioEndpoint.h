#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    /** The three default-device roles of Windows (console, multimedia, communications). */
    enum class DeviceRole
    {
        console,
        multimedia,
        communications
    };

    /** One active playback (render) endpoint as an enumeration reports it. */
    struct AudioEndpoint
    {
        juce::String id;           // stable endpoint ID text, e.g. "{0.0.0.00000000}.{...}"
        juce::String friendlyName; // empty when nameReadable is false
        bool nameReadable = true;  // false: the property store or its name could not be read (callers pass it over)
    };
} // namespace platform
