/*
 * Runs the updater's two jobs, one at a time, on its own thread: a check that fetches and parses
 * the latest-version reply, and a download that fetches, verifies and renames a package and then
 * starts an install script. startRun records the job and starts the thread, and run dispatches on
 * it. Results reach the listeners only through post, which moves them to the message thread and
 * drops them if the updater is gone by then. ActiveRequest publishes the thread's open request
 * under requestLock so the destructor can cancel it. runHasEnded tells isFreeForANewRun that the
 * thread has posted its last word and is only unwinding.
 */
#include "update/AutoUpdater.h"

#include "base/DebugLog.h"
#include "base/XmlNesting.h"
#include "platform/HiddenScript.h"
#include "platform/ShellFolders.h"
#include "update/CurrentVersion.h"
#include "update/InstallScript.h"

namespace
{
    // Shared by every updater in the process and atomic because any thread may read it; while
    // false, only https addresses pass isAllowedAddress.
    std::atomic<bool> loopbackHttpAllowed { false };

    const char* const settingsTag = "AutoUpdaterSettings";

    juce::String trimmedAddress (const juce::String& address)
    {
        auto a = address.trim();
        while (a.endsWithChar ('/'))
            a = a.dropLastCharacters (1);
        return a;
    }

    // The status code only enters the httpStatus text; none, noConnection and cancelled share the
    // generic "could not be reached" text.
    juce::String checkFailureText (UpdateRequest::Failure failure, int status)
    {
        switch (failure)
        {
            case UpdateRequest::Failure::addressRefused:
                return "The update server's address is not a secure (https) address.";
            case UpdateRequest::Failure::httpStatus:
                return "The update server replied with an error (HTTP " + juce::String (status) + ").";
            case UpdateRequest::Failure::tooManyRedirects:
                return "The update server redirected too many times.";
            case UpdateRequest::Failure::none:
            case UpdateRequest::Failure::noConnection:
            case UpdateRequest::Failure::cancelled:
                break;
        }
        return "The update server could not be reached.";
    }

    // Unlike the check texts, cancelled has its own text here; none and noConnection fall through
    // to connectFailed.
    juce::String downloadFailureText (UpdateRequest::Failure failure, int status)
    {
        switch (failure)
        {
            case UpdateRequest::Failure::addressRefused:
                return "Download address refused: only secure (https) downloads are allowed";
            case UpdateRequest::Failure::httpStatus:
                return "Download server replied with an error (HTTP " + juce::String (status) + ")";
            case UpdateRequest::Failure::tooManyRedirects:
                return "Download server redirected too many times";
            case UpdateRequest::Failure::cancelled:
                return "Download cancelled";
            case UpdateRequest::Failure::none:
            case UpdateRequest::Failure::noConnection:
                break;
        }
        return AutoUpdater::connectFailed;
    }

    // Posted rather than called because performDownload reaches this on the updater thread; when
    // no application object exists, nothing happens.
    void quitTheRunningApplication()
    {
        juce::MessageManager::callAsync ([]
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
    }
} // namespace

//==============================================================================
struct AutoUpdater::ActiveRequest
{
    // After publishing, a stop that was already signalled is honoured here: the destructor cancels
    // only a request it can see under the lock, so one published after that look would otherwise
    // run to its timeout.
    ActiveRequest (AutoUpdater& u, UpdateRequest& r) : updater (u)
    {
        {
            std::lock_guard<std::mutex> lock (updater.requestLock);
            updater.activeRequest = &r;
        }
        // A stop asked for before the request was published must still end it.
        if (updater.threadShouldExit())
            r.cancel();
    }

    // Callers declare this after their request, so it is destroyed first and the destructor can
    // never cancel a request that has gone out of scope.
    ~ActiveRequest()
    {
        std::lock_guard<std::mutex> lock (updater.requestLock);
        updater.activeRequest = nullptr;
    }

    AutoUpdater& updater;
};

//==============================================================================
AutoUpdater::AutoUpdater() : AutoUpdater (Options()) {}

// selfReference must be set before anything is posted; settings load before the timer starts so
// that a stored autoCheckEnabled of false keeps the first check from ever being scheduled.
AutoUpdater::AutoUpdater (Options o)
    : juce::Thread ("TORVELIN Auto-Updater")
    , options (std::move (o))
{
    selfReference = this;
    loadSettings();

    if (autoCheckEnabled)
        startTimer (options.firstCheckDelayMs);
}

AutoUpdater::~AutoUpdater()
{
    // Cleared first so that callbacks already queued by post find no updater and do nothing;
    // stopping the timer keeps a tick from starting another run.
    masterReference.clear();
    stopTimer();

    // The thread is asked to stop and its request cancelled, then awaited for
    // as long as it needs: a thread killed mid-run could leave a lock held or
    // a file half written.
    signalThreadShouldExit();
    {
        std::lock_guard<std::mutex> lock (requestLock);
        if (activeRequest != nullptr)
            activeRequest->cancel();
    }
    // A timeout of -1 waits with no limit.
    waitForThreadToExit (-1);

    // Saved last, once the thread has stopped and can no longer change lastCheckTimeMs.
    saveSettings();
}

void AutoUpdater::setLoopbackHttpAllowed (bool allowed) { loopbackHttpAllowed = allowed; }
bool AutoUpdater::isLoopbackHttpAllowed() { return loopbackHttpAllowed; }

juce::File AutoUpdater::getUpdatesDirectory()
{
    const auto data = platform::getDataFolder();
    // An empty File means there is no data folder; every caller tests for it before use.
    return data == juce::File() ? juce::File() : data.getChildFile ("updates");
}

juce::File AutoUpdater::getSettingsFile()
{
    const auto data = platform::getDataFolder();
    return data == juce::File() ? juce::File() : data.getChildFile ("autoupdate_settings.xml");
}

//==============================================================================
void AutoUpdater::saveSettings()
{
    const auto file = getSettingsFile();
    // Without a data folder, or when its parent folder cannot be created, the settings are not
    // saved.
    if (file == juce::File() || ! platform::createFolder (file.getParentDirectory()))
        return;

    juce::XmlElement xml (settingsTag);
    xml.setAttribute ("autoCheckEnabled", autoCheckEnabled ? "1" : "0");
    // lastCheckTimeMs is written by the check thread, hence the atomic load; true adds
    // milliseconds to the ISO 8601 text.
    xml.setAttribute ("lastCheckTime", juce::Time (lastCheckTimeMs.load()).toISO8601 (true));

    // Written back only when the user set one, so that a later release can
    // move the default.
    if (serverFromSettings)
        xml.setAttribute ("updateServer", serverAddress);

    xml.writeTo (file);
}

void AutoUpdater::loadSettings()
{
    const auto file = getSettingsFile();
    // A missing file keeps every member at its default.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    const auto xml = parseXmlFileWithinNesting (file);
    // An unreadable file likewise keeps the defaults.
    if (xml == nullptr)
        return;

    // An absent attribute counts as enabled.
    autoCheckEnabled = xml->getBoolAttribute ("autoCheckEnabled", true);

    const auto time = xml->getStringAttribute ("lastCheckTime");
    // No stored time leaves lastCheckTimeMs at 0.
    if (time.isNotEmpty())
        lastCheckTimeMs = juce::Time::fromISO8601 (time).toMilliseconds();

    const auto server = trimmedAddress (xml->getStringAttribute ("updateServer"));
    if (server.isNotEmpty())
    {
        // A refused address keeps the default server and leaves serverFromSettings false, so the
        // next save drops it from the file.
        if (UpdateRequest::isAllowedAddress (server, isLoopbackHttpAllowed()))
        {
            serverAddress = server;
            serverFromSettings = true;
        }
        else
        {
            debugLog ("[AutoUpdater] Ignoring the update server setting: only https addresses are used");
        }
    }
}

//==============================================================================
void AutoUpdater::addListener (AutoUpdaterListener* l) { listeners.add (l); }
void AutoUpdater::removeListener (AutoUpdaterListener* l) { listeners.remove (l); }

void AutoUpdater::post (std::function<void (AutoUpdater&)> f)
{
    // The weak reference is captured by value, so a call that runs after the updater was destroyed
    // finds null and skips f.
    juce::MessageManager::callAsync ([weak = selfReference, f = std::move (f)]
                                     {
                                         if (auto* self = weak.get())
                                             f (*self);
                                     });
}

void AutoUpdater::notifyListeners (std::function<void (AutoUpdaterListener&)> f)
{
    // Going through post means a listener is never called inside the call that caused the
    // notification.
    post ([f = std::move (f)] (AutoUpdater& self) { self.listeners.call (f); });
}

void AutoUpdater::postEnd (std::function<void (AutoUpdater&)> f)
{
    // Set before posting, so a listener that starts a new run on hearing the end already finds the
    // run marked as ended.
    runHasEnded = true;
    post (std::move (f));
}

void AutoUpdater::notifyListenersOfEnd (std::function<void (AutoUpdaterListener&)> f)
{
    runHasEnded = true;
    notifyListeners (std::move (f));
}

// A listener may ask for the next run as soon as it hears the last one end,
// while that thread is still closing its connection: a brief wait, never a
// click dropped or refused as busy.
bool AutoUpdater::isFreeForANewRun()
{
    constexpr int unwindWaitMs = 2000;
    // Example: no thread gives true at once; a running thread that has not posted its end gives
    // false without waiting; an ended one is waited for up to 2000 ms, and the result is whether
    // it exited in that time.
    return ! isThreadRunning() || (runHasEnded && waitForThreadToExit (unwindWaitMs));
}

// One progress notification in flight at a time: a fast download must not
// flood the message queue, and each delivery reads the latest values.
void AutoUpdater::postProgress()
{
    // exchange returns the old flag: true means a delivery is already queued and will read the
    // newest values.
    if (progressPosted.exchange (true))
        return;

    post ([] (AutoUpdater& self)
          {
              // Cleared before the values are read, so a write made after this reading posts
              // another delivery.
              self.progressPosted = false;
              const auto p = self.downloadProgress.load();
              const auto received = self.bytesReceived.load(), total = self.bytesTotal.load();
              self.listeners.call ([&] (AutoUpdaterListener& l) { l.downloadProgress (p, received, total); });
          });
}

//==============================================================================
void AutoUpdater::checkForUpdates (bool manual)
{
    // Set even when the call returns early below, so the running check's answer counts as asked
    // for.
    manualCheck = manual;

    // A run still going reports this check's answer when it ends.
    if (! isFreeForANewRun())
        return;

    notifyListeners ([] (AutoUpdaterListener& l) { l.updateCheckStarted(); });
    startRun (JobKind::check);
}

juce::Result AutoUpdater::downloadAndInstall()
{
    // An empty version or a code of 0 or less means the last check offered nothing to install.
    if (latestInfo.version.isEmpty() || latestInfo.versionCode <= 0)
        return juce::Result::fail ("No update is available to download.");

    if (! isFreeForANewRun())
        return juce::Result::fail ("The previous attempt is still ending. Please try again in a moment.");

    // Reset before the thread starts so the first progress delivery cannot show the previous
    // download's figures.
    downloadProgress = 0.0f;
    bytesReceived = 0;
    bytesTotal = 0;
    // The thread works on this copy, while the message thread may replace latestInfo.
    jobInfo = latestInfo;
    notifyListeners ([] (AutoUpdaterListener& l) { l.downloadStarted(); });
    startRun (JobKind::download);
    return juce::Result::ok();
}

void AutoUpdater::timerCallback()
{
    // The first tick comes after firstCheckDelayMs and switches the timer to checkIntervalMs: with
    // the defaults, 30 s after start and then every 86400000 ms.
    if (firstTick)
    {
        firstTick = false;
        startTimer (options.checkIntervalMs);
    }

    manualCheck = false;

    // A tick never waits for a thread to end; a busy tick is skipped and the next interval tries
    // again.
    if (isThreadRunning())
        return;

    notifyListeners ([] (AutoUpdaterListener& l) { l.updateCheckStarted(); });
    startRun (JobKind::check);
}

void AutoUpdater::startRun (JobKind kind)
{
    // Written before startThread, and the thread only reads it.
    job = kind;
    runHasEnded = false;
    startThread();
}

void AutoUpdater::run()
{
    if (job == JobKind::download)
        performDownload (jobInfo);
    else
        performUpdateCheck();
}

//==============================================================================
void AutoUpdater::performUpdateCheck()
{
    const auto url = juce::URL (serverAddress + "/version/latest")
                         .withParameter ("platform", "windows")
                         .withParameter ("currentVersion", current_version::text)
                         .withParameter ("versionCode", juce::String (current_version::code));

    UpdateRequest request (options.checkTimeoutMs, isLoopbackHttpAllowed());
    // Declared after request, so its destructor unpublishes the pointer before the request is
    // destroyed.
    ActiveRequest active (*this, request);

    const auto failure = request.open (url);
    // A cancelled or stopping check posts no end and reports nothing.
    if (failure == UpdateRequest::Failure::cancelled || threadShouldExit())
        return;

    // Runs on the updater thread; the time is stamped and saved only when the server answered.
    auto finish = [this] (bool reached, UpdateInfo info, juce::String error)
    {
        if (reached)
        {
            lastCheckTimeMs = juce::Time::getCurrentTime().toMilliseconds();
            saveSettings();
        }

        if (error.isNotEmpty())
            debugLog (("[AutoUpdater] Update check failed: " + error).toStdString());

        // latestInfo and lastCheckError change only here, on the message thread; an unreached
        // server keeps the previous latestInfo, but listeners are still given an empty UpdateInfo
        // because an error is set.
        postEnd ([reached, info, error] (AutoUpdater& self)
              {
                  if (reached)
                      self.latestInfo = info;
                  self.lastCheckError = error;

                  const auto available = error.isEmpty() && self.latestInfo.isNewerThanRunning();
                  const auto reported = error.isEmpty() ? self.latestInfo : UpdateInfo();
                  self.listeners.call ([&] (AutoUpdaterListener& l) { l.updateCheckComplete (available, reported); });
              });
    };

    // A server that answered, even with an error, counts as reached: what it
    // offered before is forgotten, as for any reply that cannot be read.
    if (failure == UpdateRequest::Failure::httpStatus)
        return finish (true, {}, checkFailureText (failure, request.getStatusCode()));

    if (failure != UpdateRequest::Failure::none)
        return finish (false, {}, checkFailureText (failure, request.getStatusCode()));

    juce::MemoryOutputStream body;
    juce::HeapBlock<char> buffer (4096);

    // The size is tested before each read, so the body can pass the limit by up to one 4096-byte
    // block: with 65536, it stops at most at 69631 bytes and is then refused; exactly 65536 bytes
    // followed by the end is accepted.
    while (! threadShouldExit() && body.getDataSize() <= (size_t) options.maxReplyBytes)
    {
        // Zero or a negative count ends the reply.
        const auto n = request.read (buffer, 4096);
        if (n <= 0)
            break;
        body.write (buffer, (size_t) n);
    }

    // A stop during the read ends the run silently.
    if (threadShouldExit())
        return;

    if (body.getDataSize() > (size_t) options.maxReplyBytes)
        return finish (true, {}, "The update server's reply was too large.");

    juce::var reply;
    if (! UpdateInfo::parseReply (body.toString(), reply))
        return finish (true, {}, "The update server's reply could not be read.");

    finish (true, UpdateInfo::fromJson (reply), {});
}

//==============================================================================
void AutoUpdater::performDownload (const UpdateInfo& info)
{
    // Each failure below is the run's last word, posted as downloadComplete (false, ...).
    auto fail = [this] (const juce::String& error)
    {
        debugLog (("[AutoUpdater] Download failed: " + error).toStdString());
        notifyListenersOfEnd ([error] (AutoUpdaterListener& l) { l.downloadComplete (false, error); });
    };

    if (info.downloadUrl.isEmpty())
        return fail ("The update offers no download address");

    // Without a well-formed checksum and size nothing downloaded could ever be
    // trusted, so nothing is fetched.
    if (UpdatePackage::parseChecksum (info.checksum).isEmpty() || info.fileSize < 1)
        return fail (checksumFailed);

    // With the default, anything over 512 MiB is refused before any connection is made.
    if (info.fileSize > options.maxPackageBytes)
        return fail ("The update package is too large");

    const auto folder = getUpdatesDirectory();
    if (folder == juce::File() || ! folder.createDirectory())
        return fail ("There is no folder for update files");

    // Earlier packages and partial files are removed so that the .part file opens empty, since a
    // FileOutputStream on an existing file appends, and no older package remains.
    for (auto* name : { "torvelin_update.exe", "torvelin_update.zip", "torvelin_update.part" })
        folder.getChildFile (name).deleteFile();

    const auto partFile = folder.getChildFile ("torvelin_update.part");

    UpdateRequest request (options.downloadTimeoutMs, isLoopbackHttpAllowed());
    ActiveRequest active (*this, request);

    const auto failure = request.open (juce::URL (info.downloadUrl));
    if (failure != UpdateRequest::Failure::none)
        return fail (downloadFailureText (failure, request.getStatusCode()));

    // The bytes go to the .part name, so a package that is not whole and verified never carries a
    // final name.
    const auto received = receivePackage (request, partFile, info.fileSize);
    if (received.failed())
    {
        partFile.deleteFile();
        return fail (received.getErrorMessage());
    }

    // Size and checksum are verified before the content is inspected for its kind.
    if (! UpdatePackage::matches (partFile, info.fileSize, info.checksum))
    {
        partFile.deleteFile();
        return fail (checksumFailed);
    }

    const auto kind = UpdatePackage::detectKind (partFile);
    if (kind == UpdatePackage::Kind::unknown)
    {
        partFile.deleteFile();
        return fail ("The update package is neither an installer nor a ZIP archive");
    }

    // An installer becomes the .exe name and a ZIP archive the .zip name.
    const auto package = folder.getChildFile (kind == UpdatePackage::Kind::installer ? "torvelin_update.exe" : "torvelin_update.zip");
    if (! partFile.moveFileTo (package))
    {
        partFile.deleteFile();
        return fail ("The update package could not be saved");
    }

    debugLog ("[AutoUpdater] Update package downloaded and verified");

    // This is not the run's end, because installation follows on the same run, so runHasEnded
    // stays false.
    post ([package] (AutoUpdater& self)
          {
              self.downloadedFile = package;
              self.listeners.call ([] (AutoUpdaterListener& l) { l.downloadComplete (true, {}); });
          });

    // A stop after a good download leaves the package in place, and no end is posted.
    if (threadShouldExit())
        return;

    notifyListeners ([] (AutoUpdaterListener& l) { l.installStarted(); });

    const auto installed = installUpdate (package, kind);

    if (installed.failed())
    {
        debugLog (("[AutoUpdater] Installation failed: " + installed.getErrorMessage()).toStdString());
        // The error text is copied into the lambda because installed goes out of scope before the
        // notification runs.
        notifyListenersOfEnd ([error = installed.getErrorMessage()] (AutoUpdaterListener& l) { l.installComplete (false, error); });
        return;
    }

    debugLog ("[AutoUpdater] Install script started; quitting so that it can replace TORVELIN");
    notifyListenersOfEnd ([] (AutoUpdaterListener& l) { l.installComplete (true, {}); });

    // Called on the updater thread; the default posts the quit to the message thread.
    if (options.requestQuit != nullptr)
        options.requestQuit();
    else
        quitTheRunningApplication();
}

juce::Result AutoUpdater::receivePackage (UpdateRequest& request, const juce::File& target, juce::int64 expectedSize)
{
    // Opens the file emptied by performDownload's deletions.
    juce::FileOutputStream out (target);
    if (out.failedToOpen())
        return juce::Result::fail ("The update package could not be saved");

    bytesTotal = expectedSize;
    juce::HeapBlock<char> buffer (8192);
    juce::int64 received = 0;

    while (! request.isExhausted())
    {
        if (threadShouldExit())
            return juce::Result::fail ("Download cancelled");

        const auto n = request.read (buffer, 8192);
        if (n <= 0)
            break;

        // Never more than was announced: anything beyond it cannot match.
        received += n;
        // Example: with 1000 bytes announced, reads of 800 and then 800 reach 1600, and the run
        // fails before the second block is written; a short package passes here and fails later in
        // matches.
        if (received > expectedSize)
            return juce::Result::fail (checksumFailed);

        if (! out.write (buffer, (size_t) n))
            return juce::Result::fail ("The update package could not be saved");

        bytesReceived = received;
        // expectedSize is at least 1 after performDownload's check, so there is no division by
        // zero.
        downloadProgress = (float) ((double) received / (double) expectedSize);
        postProgress();
    }

    if (threadShouldExit())
        return juce::Result::fail ("Download cancelled");

    // Flushing before reading the status reports write errors that were still buffered.
    out.flush();
    return out.getStatus().wasOk() ? juce::Result::ok() : juce::Result::fail ("The update package could not be saved");
}

//==============================================================================
juce::Result AutoUpdater::installUpdate (const juce::File& package, UpdatePackage::Kind kind)
{
    InstallScript::Paths paths;
    paths.appFolder = options.executable.getParentDirectory().getFullPathName();
    paths.executable = options.executable.getFullPathName();

    if (kind == UpdatePackage::Kind::installer)
    {
        paths.package = package.getFullPathName();
        // The running process's id is written into the installer script text.
        return startInstallScript (InstallScript::forInstaller (paths, platform::currentProcessId()));
    }

    const auto extracted = getUpdatesDirectory().getChildFile ("extracted");
    // Emptied and recreated so that only this package's files are installed.
    if (! extracted.deleteRecursively() || ! extracted.createDirectory())
        return juce::Result::fail (installFailed);

    // The abort callback lets a stop halt extraction part way.
    const auto unpacked = UpdatePackage::extractArchive (package, extracted, [this] { return threadShouldExit(); });
    if (unpacked != UpdatePackage::Extraction::done)
    {
        extracted.deleteRecursively();
        // A partial extraction is removed; only unsafeEntry gets its own text, and every other
        // result gives installFailed.
        return juce::Result::fail (unpacked == UpdatePackage::Extraction::unsafeEntry ? "The update archive holds a link or a path outside its folder"
                                                                                     : installFailed);
    }

    paths.package = extracted.getFullPathName();
    return startInstallScript (InstallScript::forArchive (paths, platform::currentProcessId()));
}

juce::Result AutoUpdater::startInstallScript (const juce::String& text)
{
    const auto script = getUpdatesDirectory().getChildFile ("update_torvelin.bat");

    // A stop, a failed write or a failed launch all give installFailed, and the script is started
    // only when nothing stopped before it.
    if (threadShouldExit() || ! InstallScript::write (script, text) || ! platform::startHiddenScript (script))
        return juce::Result::fail (installFailed);

    return juce::Result::ok();
}
