/*
 * Makes one GET per instance, and open walks the redirect chain itself. Each address must pass
 * isAllowedAddress, and startHop opens it with JUCE's own redirects turned off. A 3xx reply's
 * Location is resolved against the address that sent it and checked again on the next turn. stream
 * and cancelled are shared with cancel() under streamLock. Both startHop and the test after
 * connect read cancelled under the lock, so a cancel before or during a hop ends open with
 * cancelled. read and isExhausted use the last hop's stream.
 */
#include "update/UpdateRequest.h"

namespace
{
    struct Authority
    {
        juce::String scheme, host;
        bool hasUserInfo = false;
    };

    Authority splitAddress (const juce::String& url)
    {
        Authority a;
        // With no "://", or nothing before it, the host stays empty and the address is refused.
        const auto schemeEnd = url.indexOf ("://");
        if (schemeEnd <= 0)
            return a;

        a.scheme = url.substring (0, schemeEnd).toLowerCase();
        auto rest = url.substring (schemeEnd + 3);
        const auto end = rest.indexOfAnyOf ("/?#");
        const auto authority = end < 0 ? rest : rest.substring (0, end);

        a.hasUserInfo = authority.containsChar ('@');
        auto host = authority;

        if (host.startsWithChar ('['))
            host = host.upToFirstOccurrenceOf ("]", true, false);
        else
            host = host.upToFirstOccurrenceOf (":", false, false);

        a.host = host.toLowerCase();
        return a;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        if (host == "localhost" || host == "[::1]")
            return true;

        juce::StringArray parts;
        parts.addTokens (host, ".", {});
        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (auto& p : parts)
            if (p.isEmpty() || ! p.containsOnly ("0123456789") || p.length() > 3 || p.getIntValue() > 255)
                return false;

        return true;
    }

    juce::String originOf (const juce::String& url)
    {
        const auto schemeEnd = url.indexOf ("://");
        const auto pathStart = url.indexOfAnyOf ("/?#", schemeEnd + 3);
        return pathStart < 0 ? url : url.substring (0, pathStart);
    }
} // namespace

UpdateRequest::UpdateRequest (int timeout, bool allowLoopback)
    : timeoutMs (timeout)
    , allowLoopbackHttp (allowLoopback)
{
}

UpdateRequest::~UpdateRequest()
{
    // Taken so that the stream is not released while cancel on another thread is calling into it.
    std::lock_guard<std::mutex> lock (streamLock);
    stream.reset();
}

bool UpdateRequest::isAllowedAddress (const juce::String& url, bool allowLoopback)
{
    if (url.isEmpty() || url.containsAnyOf (" \t\r\n\\") || url.length() > 4096)
        return false;

    for (auto c : url)
        if (c < 0x20 || c == 0x7f)
            return false;

    const auto a = splitAddress (url);
    if (a.host.isEmpty() || a.hasUserInfo)
        return false;

    if (a.scheme == "https")
        return true;

    // Plain http passes only when allowed and only to a loopback host; every other scheme is
    // refused.
    return a.scheme == "http" && allowLoopback && isLoopbackHost (a.host);
}

juce::String UpdateRequest::resolveLocation (const juce::String& from, const juce::String& location)
{
    const auto loc = location.trim();

    if (loc.contains ("://"))
        return loc;

    if (loc.startsWith ("//"))
        return from.upToFirstOccurrenceOf ("://", false, false) + ":" + loc;

    if (loc.startsWithChar ('/'))
        return originOf (from) + loc;

    const auto origin = originOf (from);
    auto path = from.substring (origin.length()).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    path = path.upToLastOccurrenceOf ("/", true, false);
    if (path.isEmpty())
        path = "/";
    return origin + path + loc;
}

juce::WebInputStream* UpdateRequest::startHop (const juce::URL& url)
{
    std::lock_guard<std::mutex> lock (streamLock);
    // The previous hop's stream is released under the lock, so cancel never reaches a stream that
    // is already gone.
    stream.reset();

    if (cancelled)
        return nullptr;

    // Redirects are followed here, one hop at a time, so that each new address
    // passes the same checks as the first.
    stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    return stream.get();
}

UpdateRequest::Failure UpdateRequest::open (const juce::URL& first)
{
    statusCode = 0;
    auto address = first.toString (true);

    // Hops 0 to 5 cover the first address and at most five redirects; a sixth redirect reply ends
    // the loop with tooManyRedirects.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! isAllowedAddress (address, allowLoopbackHttp))
            return Failure::addressRefused;

        auto* hopStream = startHop (juce::URL (address));
        if (hopStream == nullptr)
            return Failure::cancelled;

        // connect() blocks until the head arrives or the time-out passes;
        // cancel() ends it early from another thread.
        const auto connected = hopStream->connect (nullptr);

        {
            std::lock_guard<std::mutex> lock (streamLock);
            if (cancelled)
                return Failure::cancelled;
        }

        // A hop that connects but reports no status also counts as no connection.
        statusCode = connected ? hopStream->getStatusCode() : 0;

        if (statusCode <= 0)
            return Failure::noConnection;

        if (statusCode >= 300 && statusCode < 400)
        {
            const auto location = hopStream->getResponseHeaders()["Location"];
            // A 3xx reply without a Location cannot be followed, so it counts as a refused status.
            if (location.isEmpty())
                return Failure::httpStatus;

            address = resolveLocation (address, location);
            continue;
        }

        return statusCode >= 200 && statusCode < 300 ? Failure::none : Failure::httpStatus;
    }

    return Failure::tooManyRedirects;
}

int UpdateRequest::read (void* buffer, int bytes)
{
    // A negative result from the stream is reported as 0, the same as the end of the body.
    return stream != nullptr ? juce::jmax (0, stream->read (buffer, bytes)) : 0;
}

bool UpdateRequest::isExhausted()
{
    return stream == nullptr || stream->isExhausted();
}

void UpdateRequest::cancel()
{
    std::lock_guard<std::mutex> lock (streamLock);
    // The flag stays set, so every later open ends as cancelled at its first hop.
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}
