#pragma once

#include "platform/HResult.h"

#include <juce_core/juce_core.h>

namespace platform
{
    enum class RegistryHive
    {
        localMachine, // HKEY_LOCAL_MACHINE
        currentUser   // HKEY_CURRENT_USER
    };

    enum class RegistryAccess
    {
        read, // KEY_READ
        write // KEY_WRITE
    };

    /** The registry calls the system makes: whether a key opens (the FlexASIO
        installation test), string values under the Run key, and the subkeys
        under SOFTWARE\ASIO (the installed ASIO drivers). Key paths use
        backslashes ("SOFTWARE\\ASIO\\FlexASIO"); key and value names compare
        without regard to letter case, as Windows does. Keys are never created
        by these calls.

        Obtain the one in use with platform::registry().

        [any thread] Except the audio thread. */
    class Registry
    {
    public:
        virtual ~Registry() = default;

        /** RegOpenKeyEx + RegCloseKey: hr::fileNotFound when the key does not exist,
            hr::accessDenied when writing is asked for and not allowed. */
        virtual HResult openKey (RegistryHive, const juce::String& keyPath, RegistryAccess) = 0;

        /** Reads a REG_SZ value; hr::fileNotFound when the key or value is missing.
            The data may be left out (nullptr) to test only that the value exists. */
        virtual HResult queryString (RegistryHive, const juce::String& keyPath, const juce::String& valueName, juce::String* data) = 0;

        /** Opens the key for writing and sets a REG_SZ value. */
        virtual HResult setString (RegistryHive, const juce::String& keyPath, const juce::String& valueName, const juce::String& data) = 0;

        /** Opens the key for writing and deletes a value; hr::fileNotFound when it is absent. */
        virtual HResult deleteValue (RegistryHive, const juce::String& keyPath, const juce::String& valueName) = 0;

        /** The names of the key's subkeys, in the order they were created. */
        virtual HResult getSubkeyNames (RegistryHive, const juce::String& keyPath, juce::StringArray& names) = 0;
    };
} // namespace platform
