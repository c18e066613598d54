#pragma once

#include "update/UpdateInfo.h"

/** What the AutoUpdater reports, always on the message thread and always
    posted, never from inside the call that caused it. Every notification has
    an empty default. */
class AutoUpdaterListener
{
public:
    virtual ~AutoUpdaterListener() = default;

    virtual void updateCheckStarted() {}

    /** End of every check. A check that did not get a usable answer reports
        false with an empty UpdateInfo; AutoUpdater::getLastCheckError says why. */
    virtual void updateCheckComplete (bool /*updateAvailable*/, const UpdateInfo&) {}

    virtual void downloadStarted() {}

    /** While the package arrives; progress is 0 to 1 of the announced size. */
    virtual void downloadProgress (float /*progress*/, juce::int64 /*bytesDownloaded*/, juce::int64 /*totalBytes*/) {}

    /** Once per download: true only for a package that was received whole and
        matches its size and checksum. */
    virtual void downloadComplete (bool /*success*/, const juce::String& /*error*/) {}

    virtual void installStarted() {}

    /** True once the install script runs; the application then quits. */
    virtual void installComplete (bool /*success*/, const juce::String& /*error*/) {}
};
