#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** One GET to the update server or to the host of a package, with the same
    rules for every hop: https only (plain http only to a loopback address, and
    only where that is allowed), redirects followed one by one and checked
    like the first address, and only a 2xx reply counts.

    Used on the updater thread; cancel may come from any thread. */
class UpdateRequest
{
public:
    enum class Failure
    {
        none,
        addressRefused,   // not https (or loopback http where allowed), or malformed
        noConnection,     // nothing answered within the time-out
        httpStatus,       // answered, but not with 2xx
        tooManyRedirects,
        cancelled
    };

    UpdateRequest (int timeoutMs, bool allowLoopbackHttp);
    ~UpdateRequest();

    /** Sends the request and waits for the reply's head. On success the body
        can be read. */
    Failure open (const juce::URL&);

    /** The reply's status after open (0 when nothing answered). */
    int getStatusCode() const noexcept { return statusCode; }

    /** Up to the given count of bytes; 0 at the end of the body or on an error. */
    int read (void* buffer, int bytes);

    bool isExhausted();

    /** [any thread] Ends an open or read in progress now and every later one. */
    void cancel();

    static constexpr int maxRedirects = 5;

    /** https with a host, or http to 127.x.x.x, localhost or [::1] when
        allowLoopbackHttp. No user name or password part, no blanks. [any thread] */
    static bool isAllowedAddress (const juce::String& url, bool allowLoopbackHttp);

    /** A redirect's Location against the address that gave it: absolute,
        scheme-relative, host-relative or relative to the folder. [any thread] */
    static juce::String resolveLocation (const juce::String& from, const juce::String& location);

private:
    juce::WebInputStream* startHop (const juce::URL&);

    const int timeoutMs;
    const bool allowLoopbackHttp;
    int statusCode = 0;

    std::mutex streamLock; // guards stream and cancelled against cancel()
    std::unique_ptr<juce::WebInputStream> stream;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateRequest)
};
