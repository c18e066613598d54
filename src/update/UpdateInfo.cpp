/*
 * Reads the update server's reply in two steps: parseReply for the text, then fromJson for its
 * fields. isNewerThanRunning compares a release with the running build by numeric code only.
 */
#include "update/UpdateInfo.h"

#include "base/JsonNesting.h"
#include "update/CurrentVersion.h"

#include <limits>

namespace
{
    // A code too large for an int must still read as large, not wrap around.
    int toVersionCode (const juce::var& v)
    {
        // 5000000000 clamps to 2147483647 and so stays above the running code; a code below the
        // int range clamps to its minimum.
        const auto wide = (juce::int64) v;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   wide);
    }
} // namespace

bool UpdateInfo::parseReply (const juce::String& text, juce::var& result)
{
    // Cleared first, so a false return always leaves an empty var.
    result = juce::var();

    // Depth is measured before parsing, so text nested too deeply never reaches JUCE's recursive
    // parser.
    if (deepestJsonNesting (text, maxReplyNesting) > maxReplyNesting)
        return false;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return false;

    result = parsed;
    return true;
}

UpdateInfo UpdateInfo::fromJson (const juce::var& reply)
{
    UpdateInfo info;
    auto* object = reply.getDynamicObject();

    if (object == nullptr || reply.isArray())
        return info;

    info.version = reply["version"].toString();
    info.versionCode = toVersionCode (reply["versionCode"]);
    info.releaseNotes = reply["releaseNotes"].toString();
    info.downloadUrl = reply["downloadUrl"].toString();
    info.checksum = reply["checksum"].toString();
    info.fileSize = (juce::int64) reply["fileSize"];
    info.minOsVersion = reply["minOsVersion"].toString();
    info.forceUpdate = (bool) reply["forceUpdate"];

    const auto date = reply["releaseDate"].toString();
    // An empty or missing date leaves releaseDate at time 0.
    if (date.isNotEmpty())
        info.releaseDate = juce::Time::fromISO8601 (date);

    return info;
}

bool UpdateInfo::isNewerThanRunning() const noexcept
{
    // With the running code 10020, a code of 10021 is newer and 10020 is not. A missing code reads
    // as 0 and is never newer.
    return version.isNotEmpty() && versionCode > 0 && versionCode > current_version::code;
}

bool UpdateInfo::operator== (const UpdateInfo& o) const
{
    return version == o.version && versionCode == o.versionCode && releaseNotes == o.releaseNotes
           && downloadUrl == o.downloadUrl && checksum == o.checksum && fileSize == o.fileSize
           && minOsVersion == o.minOsVersion && forceUpdate == o.forceUpdate && releaseDate == o.releaseDate;
}
