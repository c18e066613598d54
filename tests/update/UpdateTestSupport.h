#pragma once

#include "platform/HiddenScript.h"
#include "update/AutoUpdater.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/AppTestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace update_testing
{
    inline constexpr const char* versionPath = "/api/torvelin/version/latest";
    inline constexpr const char* packagePath = "/files/package";

    /** Every notification of an updater, in order, as text:
        "checkStarted", "checkComplete 1 1.1.0", "downloadStarted", "progress",
        "downloadComplete 0 <error>", "installStarted", "installComplete 1 ".
        Progress notifications are kept apart so that their number, which
        depends on timing, never shifts the others. */
    struct RecordingListener : AutoUpdaterListener
    {
        void updateCheckStarted() override { events.add ("checkStarted"); }
        void updateCheckComplete (bool available, const UpdateInfo& info) override
        {
            events.add ("checkComplete " + juce::String ((int) available) + " " + info.version);
            lastInfo = info;
        }
        void downloadStarted() override { events.add ("downloadStarted"); }
        void downloadProgress (float p, juce::int64 received, juce::int64 total) override
        {
            progress.push_back ({ p, received, total });
        }
        void downloadComplete (bool ok, const juce::String& error) override { events.add ("downloadComplete " + juce::String ((int) ok) + " " + error); }
        void installStarted() override { events.add ("installStarted"); }
        void installComplete (bool ok, const juce::String& error) override { events.add ("installComplete " + juce::String ((int) ok) + " " + error); }

        bool has (const juce::String& prefix) const
        {
            for (auto& e : events)
                if (e.startsWith (prefix))
                    return true;
            return false;
        }

        struct Progress
        {
            float fraction;
            juce::int64 received, total;
        };

        juce::StringArray events;
        std::vector<Progress> progress;
        UpdateInfo lastInfo;
    };

    /** What the platform was asked to start and whether the application was
        asked to quit, in the order it happened. [any thread] */
    struct LaunchRecord
    {
        void add (const juce::String& what)
        {
            const juce::ScopedLock lock (mutex);
            order.add (what);
        }

        juce::StringArray get() const
        {
            const juce::ScopedLock lock (mutex);
            return order;
        }

        juce::CriticalSection mutex;
        juce::StringArray order;
        juce::String scriptText; // the script as it was when it was started
        std::atomic<bool> starterAnswer { true };
    };

    inline juce::String sha256Of (const juce::MemoryBlock& data)
    {
        return juce::SHA256 (data).toHexString();
    }

    inline juce::MemoryBlock someBytes (size_t size, const char* head)
    {
        juce::MemoryBlock data (size);
        juce::Random random (1234);
        for (size_t i = 0; i < size; ++i)
            data[i] = (char) random.nextInt (256);
        std::memcpy (data.getData(), head, juce::jmin (size, std::strlen (head)));
        return data;
    }

    /** ZIP dates start in 1980: JUCE's writer would shift a negative year. */
    inline juce::Time entryTime() { return juce::Time (2024, 4, 1, 12, 0); }

    /** A ZIP archive built by JUCE, with one entry per name and text. */
    inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (auto& [name, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name, entryTime());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** A ZIP archive holding a program and a symbolic link (to the folder
        given, which must exist) stored the way unix zip tools store one. */
    inline juce::MemoryBlock zipWithLink (const juce::File& scratch)
    {
        const auto link = scratch.getChildFile ("link");
        link.deleteFile();
        scratch.getChildFile ("target").create();
        scratch.getChildFile ("target").createSymbolicLink (link, true);

        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("new program", 11, true), 0, "TORVELIN.exe", entryTime());
        builder.addFile (link, 0, "Resources/link");
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** The reply of a version check offering a release. */
    inline juce::String releaseJson (const juce::String& version,
                                     const juce::String& versionCode,
                                     const juce::String& downloadUrl = {},
                                     const juce::String& checksum = {},
                                     juce::int64 fileSize = 0,
                                     bool force = false)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("version", version);
        o->setProperty ("versionCode", versionCode.containsOnly ("0123456789") ? juce::var (versionCode.getLargeIntValue()) : juce::var (versionCode));
        o->setProperty ("releaseNotes", "Better limiter.\nFaster start.");
        o->setProperty ("downloadUrl", downloadUrl);
        o->setProperty ("checksum", checksum);
        o->setProperty ("fileSize", fileSize);
        o->setProperty ("minOsVersion", "10.0");
        o->setProperty ("forceUpdate", force);
        o->setProperty ("releaseDate", "2024-05-01T12:00:00Z");
        return juce::JSON::toString (juce::var (o));
    }

    /** Runs the message loop until the updater's thread has ended and every
        notification it posted has been delivered. */
    inline bool settle (AutoUpdater& updater)
    {
        const auto ended = app_testing::pumpUntil ([&] { return ! updater.isBusy(); }, 10000);
        app_testing::pumpPending (50);
        return ended;
    }

    /** A local update server, plain http to it allowed, and the script
        starter replaced by a recorder, for the life of a test. The data
        folder is the test's own. */
    struct UpdateEnvironment
    {
        UpdateEnvironment()
        {
            AutoUpdater::setLoopbackHttpAllowed (true);
            platform::overrideHiddenScriptStarter ([r = launches] (const juce::File& script)
                                                   {
                                                       r->scriptText = script.loadFileAsString();
                                                       r->add ("start " + script.getFileName());
                                                       return r->starterAnswer.load();
                                                   });
        }

        ~UpdateEnvironment()
        {
            platform::overrideHiddenScriptStarter (nullptr);
            AutoUpdater::setLoopbackHttpAllowed (false);
        }

        /** Points the settings file at the local server. */
        void useLocalServer()
        {
            AutoUpdater::getSettingsFile().getParentDirectory().createDirectory();
            juce::XmlElement xml ("AutoUpdaterSettings");
            xml.setAttribute ("autoCheckEnabled", "1");
            xml.setAttribute ("lastCheckTime", juce::Time().toISO8601 (true));
            xml.setAttribute ("updateServer", server.baseUrl() + "/api/torvelin");
            xml.writeTo (AutoUpdater::getSettingsFile());
        }

        /** A release served with its package. */
        void offer (const juce::MemoryBlock& package, juce::String checksum, juce::int64 size, const juce::String& url = {}, bool force = false)
        {
            server.route (packagePath, LocalHttpServer::bytes (package));
            server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100", url.isEmpty() ? server.baseUrl() + packagePath : url, checksum, size, force)));
        }

        LocalHttpServer server;
        std::shared_ptr<LaunchRecord> launches = std::make_shared<LaunchRecord>();
    };

    /** Temporary data folders and the update environment. */
    struct UpdaterFixture : ::testing::Test, UpdateEnvironment
    {
        /** No automatic check, and a quit that is only recorded. The time-outs
            are long enough for a loaded machine to answer locally. */
        AutoUpdater::Options options() const
        {
            AutoUpdater::Options o;
            o.firstCheckDelayMs = 24 * 3600 * 1000;
            o.checkTimeoutMs = 10000;
            o.downloadTimeoutMs = 10000;
            o.executable = folders.root.getChildFile ("Program Files").getChildFile ("TORVELIN").getChildFile ("TORVELIN.exe");
            o.requestQuit = [r = launches] { r->add ("quit"); };
            return o;
        }

        /** The shortest time-outs, for a server that is meant to stall. */
        AutoUpdater::Options stallingOptions() const
        {
            auto o = options();
            o.checkTimeoutMs = 1000;
            o.downloadTimeoutMs = 1000;
            return o;
        }

        /** An updater whose notifications reach the listener. */
        std::unique_ptr<AutoUpdater> makeUpdater (AutoUpdater::Options o)
        {
            auto u = std::make_unique<AutoUpdater> (o);
            u->addListener (&listener);
            return u;
        }

        std::unique_ptr<AutoUpdater> makeUpdater() { return makeUpdater (options()); }

        /** An updater that has checked and knows of the offered release; the
            check's own notifications are forgotten. */
        std::unique_ptr<AutoUpdater> checkedUpdater (AutoUpdater::Options o)
        {
            auto u = makeUpdater (o);
            EXPECT_TRUE (checkAndWait (*u));
            listener.events.clear();
            return u;
        }

        std::unique_ptr<AutoUpdater> checkedUpdater() { return checkedUpdater (options()); }

        bool checkAndWait (AutoUpdater& updater, bool manual = true)
        {
            const auto before = listener.events.size();
            updater.checkForUpdates (manual);
            return app_testing::pumpUntil ([&]
                                           {
                                               for (int i = before; i < listener.events.size(); ++i)
                                                   if (listener.events[i].startsWith ("checkComplete"))
                                                       return true;
                                               return false;
                                           },
                                           10000);
        }

        testing_support::ScopedTempFolders folders;
        RecordingListener listener;
    };
} // namespace update_testing
