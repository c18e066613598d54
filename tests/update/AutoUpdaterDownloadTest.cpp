/*
 * Tests the download and install path of AutoUpdater against a local server. An updater whose
 * check has found an offer downloads the package and checks its size and SHA-256 checksum. It
 * tells an installer from a ZIP archive by the package's bytes, unpacks archives into an extracted
 * folder, writes an update script, and asks the platform to start the script and then to quit. The
 * fixture records those platform requests and the script's text instead of running anything.
 * Listener events follow downloadStarted, downloadComplete, installStarted and installComplete,
 * each with a success flag and a message.
 */
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace update_testing;

namespace
{
    struct UpdateDownload : UpdaterFixture
    {
        // Every test in this file talks to the local server.
        UpdateDownload() { useLocalServer(); }

        /** Downloads and waits until the run has ended and reported. */
        void downloadAndWait (AutoUpdater& updater)
        {
            // The Result only reports whether the run could start. A failed ASSERT in this helper
            // returns only from the helper, not from the test that called it.
            ASSERT_TRUE (updater.downloadAndInstall().wasOk());
            ASSERT_TRUE (settle (updater));
        }

        juce::File updates() const { return AutoUpdater::getUpdatesDirectory(); }

        // Counts only top-level files that start with the package prefix, so the extracted folder
        // and the script are not counted.
        juce::StringArray packagesLeft() const
        {
            juce::StringArray names;
            for (auto& f : updates().findChildFiles (juce::File::findFiles, false, "torvelin_update*"))
                names.add (f.getFileName());
            return names;
        }
    };

    // The full success sequence; the empty text after each 1 means that step carried no message.
    const juce::StringArray installed { "downloadStarted", "downloadComplete 1 ", "installStarted", "installComplete 1 " };
} // namespace

TEST_F (UpdateDownload, AVerifiedArchiveIsUnpackedAndInstalledByTheScriptThenTheAppQuits)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" }, { "Resources/notes.txt", "new notes" } });
    offer (package, sha256Of (package), (juce::int64) package.getSize());

    // Leftovers of an earlier attempt go.
    updates().getChildFile ("extracted").getChildFile ("stale.txt").create();
    updates().getChildFile ("torvelin_update.exe").create();

    auto updater = checkedUpdater();
    downloadAndWait (*updater);

    EXPECT_EQ (listener.events, installed);
    EXPECT_EQ (server.countRequestsFor (packagePath), 1);

    const auto zip = updates().getChildFile ("torvelin_update.zip");
    EXPECT_EQ (updater->getDownloadedFile(), zip);
    juce::MemoryBlock stored;
    ASSERT_TRUE (zip.loadFileAsData (stored));
    EXPECT_EQ (stored, package);
    EXPECT_EQ (packagesLeft(), juce::StringArray ("torvelin_update.zip"));

    const auto extracted = updates().getChildFile ("extracted");
    EXPECT_EQ (extracted.getChildFile ("Resources/notes.txt").loadFileAsString(), "new notes");
    EXPECT_FALSE (extracted.getChildFile ("stale.txt").exists());

    // The script was written, then started through the platform, then the quit asked for.
    EXPECT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat", "quit"));
    const auto appFolder = options().executable.getParentDirectory().getFullPathName();
    // The script copies the whole extracted folder into the folder of the running executable.
    EXPECT_TRUE (launches->scriptText.contains ("xcopy \"" + extracted.getFullPathName() + "\\*\" \"" + appFolder + "\\\" /E /H /Y >NUL\r\n"));
    // The script refers to this process by its ID.
    EXPECT_TRUE (launches->scriptText.contains ("PID eq " + juce::String (platform::currentProcessId())));

    ASSERT_FALSE (listener.progress.empty());
    // The last progress report covers the whole package: fraction 1 with received equal to total
    // equal to the size.
    EXPECT_FLOAT_EQ (listener.progress.back().fraction, 1.0f);
    EXPECT_EQ (listener.progress.back().received, (juce::int64) package.getSize());
    EXPECT_EQ (listener.progress.back().total, (juce::int64) package.getSize());
}

TEST_F (UpdateDownload, AnInstallerIsKnownByItsFirstBytesWhateverItsAddressSays)
{
    // The bytes start with "MZ" while the address ends in ".ZIP", so the kind must come from the
    // content. The checksum is also written with a "sha256:" prefix and in upper case, and is
    // still accepted.
    const auto package = someBytes (200000, "MZ");
    server.route ("/files/setup.ZIP", LocalHttpServer::bytes (package));
    offer (package, "sha256:" + sha256Of (package).toUpperCase(), (juce::int64) package.getSize(), server.baseUrl() + "/files/setup.ZIP");

    auto updater = checkedUpdater();
    downloadAndWait (*updater);

    EXPECT_EQ (listener.events, installed);
    EXPECT_EQ (packagesLeft(), juce::StringArray ("torvelin_update.exe"));
    EXPECT_TRUE (launches->scriptText.contains ("\"" + updates().getChildFile ("torvelin_update.exe").getFullPathName() + "\" /SILENT /SUPPRESSMSGBOXES /NORESTART\r\n"));
    EXPECT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat", "quit"));
}

TEST_F (UpdateDownload, NothingRunsUnlessThePackageIsWholeAndMatches)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    const auto size = (juce::int64) package.getSize();
    const auto digest = sha256Of (package);
    auto tampered = package;
    // Flipping the lowest bit of one byte keeps the size and changes the digest.
    tampered[10] = (char) (tampered[10] ^ 1);

    struct Case
    {
        const char* name;
        juce::String checksum;
        juce::int64 size;
        std::function<void()> serve; // replaces the package's reply
        const char* error;
        int packageRequests;
    };
    // Rows with 0 package requests are refused before any download: a missing checksum, a checksum
    // that is not SHA-256, a size of 0, or 600 MiB above the cap. A size that is off by one is
    // caught only after the download, and under the same checksum message.
    const Case cases[] = {
        { "wrong checksum", sha256Of (someBytes (10, "x")), size, nullptr, "Checksum verification failed", 1 },
        { "tampered bytes", digest, size, [&] { server.route (packagePath, LocalHttpServer::bytes (tampered)); }, "Checksum verification failed", 1 },
        { "announced size too small", digest, size - 1, nullptr, "Checksum verification failed", 1 },
        { "announced size too large", digest, size + 1, nullptr, "Checksum verification failed", 1 },
        { "no checksum", {}, size, nullptr, "Checksum verification failed", 0 },
        { "malformed checksum", "md5:1234", size, nullptr, "Checksum verification failed", 0 },
        { "no size", digest, 0, nullptr, "Checksum verification failed", 0 },
        { "larger than the cap", digest, 600LL * 1024 * 1024, nullptr, "The update package is too large", 0 },
        { "not found", digest, size, [&] { server.route (packagePath, LocalHttpServer::status (404)); }, "Download server replied with an error (HTTP 404)", 1 },
        { "redirect loop", digest, size, [&] { server.route (packagePath, LocalHttpServer::redirect (packagePath)); }, "Download server redirected too many times", 6 },
        { "stalled", digest, size, [&] { server.route (packagePath, LocalHttpServer::stalled()); }, "Failed to connect to download server", 1 },
        { "no length and more than announced", digest, size - 5, [&]
          {
              // Without a length the server sends the full package, 5 bytes more than the offer
              // announced, and the size check must still catch it.
              auto r = LocalHttpServer::bytes (package);
              r.sendLength = false;
              server.route (packagePath, r);
          },
          "Checksum verification failed", 1 },
    };

    for (auto& c : cases)
    {
        offer (package, c.checksum, c.size);
        if (c.serve != nullptr)
            c.serve();
        // The server's counts grow across rows, so each row measures its own requests as a
        // difference.
        const auto before = server.countRequestsFor (packagePath);

        // Only the stalled row uses the stalling options.
        auto updater = checkedUpdater (juce::String (c.name) == "stalled" ? stallingOptions() : options());
        downloadAndWait (*updater);

        EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted", juce::String ("downloadComplete 0 ") + c.error)) << c.name;
        EXPECT_EQ (server.countRequestsFor (packagePath) - before, c.packageRequests) << c.name;
        EXPECT_TRUE (launches->get().isEmpty()) << c.name;
        // After every failure, no package file remains and no script is written.
        EXPECT_TRUE (packagesLeft().isEmpty()) << "nothing unverified is kept: " << c.name;
        EXPECT_FALSE (updates().getChildFile ("update_torvelin.bat").exists()) << c.name;
    }
}

TEST_F (UpdateDownload, RefusesPackagesThatAreNotHttpsOrOfUnknownKind)
{
    // A batch text that is neither an installer nor a ZIP archive.
    const auto script = someBytes (3000, "@echo off\r\n");
    struct Case
    {
        const char* name;
        juce::String url;
        const char* error;
    };
    const Case cases[] = {
        { "plain http elsewhere", "http://downloads.example.com/p.zip", "Download address refused: only secure (https) downloads are allowed" },
        { "a file on this machine", "file:///C:/Windows/System32/cmd.exe", "Download address refused: only secure (https) downloads are allowed" },
        { "neither installer nor archive", server.baseUrl() + packagePath, "The update package is neither an installer nor a ZIP archive" },
    };

    for (auto& c : cases)
    {
        offer (script, sha256Of (script), (juce::int64) script.getSize(), c.url);
        auto updater = checkedUpdater();
        downloadAndWait (*updater);

        EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted", juce::String ("downloadComplete 0 ") + c.error)) << c.name;
        EXPECT_TRUE (launches->get().isEmpty()) << c.name;
        EXPECT_TRUE (packagesLeft().isEmpty()) << c.name;
    }
}

TEST_F (UpdateDownload, AnEmptyDownloadAddressIsReportedNotLeftHanging)
{
    // The offer has a version, a code, a checksum and a size, but an empty address, and the run
    // must end with a report instead of waiting.
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100", "", sha256Of (someBytes (5, "x")), 5)));
    auto updater = checkedUpdater();
    downloadAndWait (*updater);
    EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted", "downloadComplete 0 The update offers no download address"));
}

TEST_F (UpdateDownload, AnUnsafeArchiveIsNeverInstalled)
{
    // The symbolic link in the third archive points here, outside the updates folder.
    const auto scratch = folders.root.getChildFile ("scratch");
    scratch.createDirectory();
    const std::pair<const char*, juce::MemoryBlock> archives[] = {
        { "entry leaving the folder", zipOf ({ { "TORVELIN.exe", "new program" }, { "../evil.bat", "del /q C:\\*" } }) },
        { "entry leaving through a subfolder", zipOf ({ { "TORVELIN.exe", "new program" }, { "sub/../../evil.bat", "del /q C:\\*" } }) },
        { "symbolic link", zipWithLink (scratch) },
    };

    for (auto& [name, package] : archives)
    {
        offer (package, sha256Of (package), (juce::int64) package.getSize());

        auto updater = checkedUpdater();
        downloadAndWait (*updater);

        // The download itself is verified, so the run gets as far as the install and is refused
        // there, before anything is extracted.
        EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted", "downloadComplete 1 ", "installStarted", "installComplete 0 The update archive holds a link or a path outside its folder")) << name;
        EXPECT_TRUE (launches->get().isEmpty()) << name;
        EXPECT_FALSE (updates().getChildFile ("extracted").exists()) << name;
        EXPECT_FALSE (updates().getChildFile ("evil.bat").exists()) << name;
        EXPECT_FALSE (updates().getChildFile ("update_torvelin.bat").exists()) << name;
    }
}

TEST_F (UpdateDownload, AScriptThatDoesNotStartLeavesTheAppRunning)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    offer (package, sha256Of (package), (juce::int64) package.getSize());
    // The recorded start is made to report failure.
    launches->starterAnswer = false;

    auto updater = checkedUpdater();
    downloadAndWait (*updater);

    EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted", "downloadComplete 1 ", "installStarted", "installComplete 0 Installation failed"));
    // Quit is asked for only after the script has started.
    EXPECT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat")) << "no quit";
}

TEST_F (UpdateDownload, TheScriptHoldsNothingTheServerSent)
{
    // Every text the server controls, made to look like commands.
    const juce::String hostile = "x\" & del /q C:\\* & \"%COMSPEC%";
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    server.route ("/files/" + juce::URL::addEscapeChars (hostile, false), LocalHttpServer::bytes (package));

    // The var takes over the DynamicObject and ref-counts it, so no delete is needed.
    auto* o = new juce::DynamicObject();
    o->setProperty ("version", hostile);
    o->setProperty ("versionCode", 10100);
    o->setProperty ("releaseNotes", hostile);
    // The download still reaches packagePath; the hostile text is only in the query string.
    o->setProperty ("downloadUrl", server.baseUrl() + packagePath + "?name=" + juce::URL::addEscapeChars (hostile, true));
    o->setProperty ("checksum", sha256Of (package));
    o->setProperty ("fileSize", (juce::int64) package.getSize());
    o->setProperty ("minOsVersion", hostile);
    server.route (packagePath, LocalHttpServer::bytes (package));
    server.route (versionPath, LocalHttpServer::json (juce::JSON::toString (juce::var (o))));

    auto updater = checkedUpdater();
    downloadAndWait (*updater);

    ASSERT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat", "quit"));
    EXPECT_FALSE (launches->scriptText.contains ("del /q"));
    EXPECT_FALSE (launches->scriptText.contains ("COMSPEC"));
}

TEST_F (UpdateDownload, RetryWhileTheLastRunIsStillEndingIsRefusedWithAReason)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    offer (package, sha256Of (package), (juce::int64) package.getSize());
    server.route (packagePath, LocalHttpServer::stalled());
    auto o = options();
    // With the package stalled and a 120000 ms timeout, the first run is still downloading when
    // the second call comes.
    o.downloadTimeoutMs = 120000;
    auto updater = checkedUpdater (o);

    ASSERT_TRUE (updater->downloadAndInstall().wasOk());
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return server.countRequestsFor (packagePath) == 1; }));

    const auto again = updater->downloadAndInstall();
    EXPECT_TRUE (again.failed());
    EXPECT_EQ (again.getErrorMessage(), "The previous attempt is still ending. Please try again in a moment.");

    updater->checkForUpdates (true);
    // The one version request is the one made by checkedUpdater; the manual check during the
    // download sends none.
    EXPECT_EQ (server.countRequestsFor (versionPath), 1) << "no check while downloading";

    // Quitting mid-download cancels it; nothing unverified stays behind.
    updater.reset();
    app_testing::pumpPending (50);
    EXPECT_EQ (listener.events, juce::StringArray ("downloadStarted"));
    EXPECT_TRUE (packagesLeft().isEmpty());
    EXPECT_TRUE (launches->get().isEmpty());
}

TEST_F (UpdateDownload, WithoutAnOfferedReleaseNothingIsDownloaded)
{
    // An empty version means no release is offered, so downloadAndInstall fails at once and starts
    // no run, which is why no events arrive.
    server.route (versionPath, LocalHttpServer::json (releaseJson ("", "10100")));
    auto updater = checkedUpdater();

    const auto result = updater->downloadAndInstall();
    EXPECT_EQ (result.getErrorMessage(), "No update is available to download.");
    app_testing::pumpPending (50);
    EXPECT_TRUE (listener.events.isEmpty());
}
