#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

namespace platform
{
    /** Result of a platform call. The values follow the Windows HRESULT layout
        (negative means failure) so that log lines show the codes a Windows
        backend would report; they are our own constants, not the SDK's. */
    using HResult = int32_t;

    namespace hr
    {
        constexpr HResult ok = 0;
        constexpr HResult okAlready = 1;                               // S_FALSE: e.g. COM already initialised
        constexpr HResult fail = (HResult) 0x80004005u;                // E_FAIL
        constexpr HResult noInterface = (HResult) 0x80004002u;         // E_NOINTERFACE
        constexpr HResult invalidArg = (HResult) 0x80070057u;          // E_INVALIDARG
        constexpr HResult accessDenied = (HResult) 0x80070005u;        // E_ACCESSDENIED
        constexpr HResult fileNotFound = (HResult) 0x80070002u;        // ERROR_FILE_NOT_FOUND as an HRESULT
        constexpr HResult notFound = (HResult) 0x80070490u;            // E_NOTFOUND (no such endpoint)
        constexpr HResult changedMode = (HResult) 0x80010106u;         // RPC_E_CHANGED_MODE
        constexpr HResult classNotRegistered = (HResult) 0x80040154u;  // REGDB_E_CLASSNOTREG
        constexpr HResult deviceInvalidated = (HResult) 0x88890004u;   // AUDCLNT_E_DEVICE_INVALIDATED
        constexpr HResult notInitialized = (HResult) 0x88890001u;      // AUDCLNT_E_NOT_INITIALIZED
        constexpr HResult alreadyInitialized = (HResult) 0x88890002u;  // AUDCLNT_E_ALREADY_INITIALIZED
        constexpr HResult deviceInUse = (HResult) 0x8889000Au;         // AUDCLNT_E_DEVICE_IN_USE
        constexpr HResult bufferTooLarge = (HResult) 0x88890006u;      // AUDCLNT_E_BUFFER_TOO_LARGE
    } // namespace hr

    inline bool succeeded (HResult r) noexcept { return r >= 0; }
    inline bool failed (HResult r) noexcept { return r < 0; }

    /** Lower-case hexadecimal without prefix or leading zeros ("80070490"). */
    inline juce::String toHexString (HResult r) { return juce::String::toHexString ((int) r); }
} // namespace platform
