#pragma once

#include "update/AutoUpdaterListener.h"
#include "update/UpdatePackage.h"
#include "update/UpdateRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

/** Asks the update server for a newer release, 30 seconds after start and
    then once a day while automatic checks are on, and whenever the user asks;
    downloads a release the user accepted, verifies it and installs it through
    update_torvelin.bat, then has the application quit so the script can
    replace it.

    All network and file work runs on one thread, "TORVELIN Auto-Updater",
    which is cancelled, never killed. Its results reach the listeners posted
    to the message thread; only the message thread reads or changes what the
    updater knows (the latest release, the last error, the listener list).

    Message thread only, unless a function says otherwise. */
class AutoUpdater : private juce::Timer,
                    private juce::Thread
{
public:
    struct Options
    {
        int firstCheckDelayMs = 30000;
        int checkIntervalMs = 86400000;
        int checkTimeoutMs = 10000;
        int downloadTimeoutMs = 30000;
        int maxReplyBytes = 64 * 1024;                 // a version reply larger than this is not read
        juce::int64 maxPackageBytes = 512 * 1024 * 1024; // nor a package larger than this
        juce::File executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        /** [any thread] Called once the install script runs. By default the
            running application's systemRequestedQuit, posted to the message thread. */
        std::function<void()> requestQuit;
    };

    AutoUpdater();
    explicit AutoUpdater (Options);
    ~AutoUpdater() override;

    /** A check now. manual marks it as asked for by the user, also when a
        check is already running (that check's answer then counts as asked
        for); then nothing more starts. */
    void checkForUpdates (bool manual);

    /** Downloads and installs latestInfo's release. Refused, with a reason
        to show, when there is no offered release or when the previous run
        is still ending. */
    juce::Result downloadAndInstall();

    void addListener (AutoUpdaterListener*);
    void removeListener (AutoUpdaterListener*);

    const UpdateInfo& getLatestInfo() const noexcept { return latestInfo; }
    bool isManualCheck() const noexcept { return manualCheck; }
    bool isAutoCheckEnabled() const noexcept { return autoCheckEnabled; }

    /** Why the last check gave no usable answer; empty when it did. */
    const juce::String& getLastCheckError() const noexcept { return lastCheckError; }

    /** The package that was last downloaded and verified. */
    const juce::File& getDownloadedFile() const noexcept { return downloadedFile; }

    /** Whether a check or a download run is still going (or ending). [any thread] */
    bool isBusy() const { return isThreadRunning(); }

    /** The address every check starts from: the settings file's "updateServer"
        when it holds an acceptable one, else defaultServerAddress. */
    const juce::String& getServerAddress() const noexcept { return serverAddress; }

    /** Milliseconds until the next automatic check is due, 0 when none is. */
    int getCheckTimerInterval() const noexcept { return getTimerInterval(); }

    static constexpr const char* defaultServerAddress = "https://updates.torvelin.com/api/torvelin";

    static juce::File getUpdatesDirectory();
    static juce::File getSettingsFile();

    /** Switch for tests only: lets checks and downloads use plain http to a
        loopback address. Everything else needs https. [any thread] */
    static void setLoopbackHttpAllowed (bool);
    static bool isLoopbackHttpAllowed();

    void saveSettings();
    void loadSettings();

    // The updater's own texts for what went wrong.
    static constexpr const char* checksumFailed = "Checksum verification failed";
    static constexpr const char* connectFailed = "Failed to connect to download server";
    static constexpr const char* installFailed = "Installation failed";

private:
    enum class JobKind
    {
        check,
        download
    };

    void timerCallback() override;
    void run() override;

    void startRun (JobKind);
    void performUpdateCheck();
    void performDownload (const UpdateInfo&);
    juce::Result receivePackage (UpdateRequest&, const juce::File& target, juce::int64 expectedSize);
    juce::Result installUpdate (const juce::File& package, UpdatePackage::Kind);
    juce::Result startInstallScript (const juce::String& text);

    /** [any thread] Runs the function on the message thread if this updater
        still exists by then. */
    void post (std::function<void (AutoUpdater&)>);
    /** [any thread] Posts a call of every listener. */
    void notifyListeners (std::function<void (AutoUpdaterListener&)>);
    /** [updater thread] Posts the run's last word; after it the thread only unwinds. */
    void postEnd (std::function<void (AutoUpdater&)>);
    void notifyListenersOfEnd (std::function<void (AutoUpdaterListener&)>);
    /** [message thread] True when no run is going: none was started, or the last
        one has posted its end and has finished unwinding. */
    bool isFreeForANewRun();
    void postProgress();

    /** [updater thread] The request the destructor cancels. */
    struct ActiveRequest;

    const Options options;
    UpdateInfo latestInfo;
    bool autoCheckEnabled = true;
    bool manualCheck = false;
    bool firstTick = true;
    juce::String serverAddress { defaultServerAddress };
    bool serverFromSettings = false;
    juce::String lastCheckError;
    juce::File downloadedFile;
    juce::ListenerList<AutoUpdaterListener> listeners;

    // Handed to the thread before it starts; the thread only reads them.
    JobKind job = JobKind::check;
    UpdateInfo jobInfo;

    std::atomic<juce::int64> lastCheckTimeMs { 0 };
    std::atomic<float> downloadProgress { 0.0f };
    std::atomic<juce::int64> bytesReceived { 0 }, bytesTotal { 0 };
    std::atomic<bool> progressPosted { false };
    std::atomic<bool> runHasEnded { true };

    std::mutex requestLock;
    UpdateRequest* activeRequest = nullptr;

    juce::WeakReference<AutoUpdater> selfReference;
    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
