/*
 * Tests the update check of AutoUpdater against a local HTTP server from the shared fixture. It
 * covers the request that is sent, when a release counts as offered, and how unreadable, erroring,
 * unreachable and redirecting replies are reported. It also covers what the settings file keeps:
 * the server address, the automatic-check switch, and the time of the last check that reached the
 * server. Each test routes the version path to a canned reply, builds an updater, and waits for
 * the check to settle before it reads the listener's events, the last error and the latest info. A
 * check ends with an event of the form "checkComplete <offered 1 or 0> <version>".
 */
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace update_testing;

namespace
{
    struct UpdateCheck : UpdaterFixture
    {
        // Returns null when the settings file is missing or cannot be parsed.
        std::unique_ptr<juce::XmlElement> settings() const { return juce::parseXML (AutoUpdater::getSettingsFile()); }
    };
} // namespace

TEST_F (UpdateCheck, AsksTheConfiguredServerWithTheRunningVersion)
{
    useLocalServer();
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    auto updater = makeUpdater();

    ASSERT_TRUE (checkAndWait (*updater));

    // The query carries the running version and its code, 1.0.20 and 10020, which the offered code
    // is compared against.
    EXPECT_EQ (server.requests(), juce::StringArray ("/api/torvelin/version/latest?platform=windows&currentVersion=1.0.20&versionCode=10020"));
    EXPECT_EQ (listener.events, juce::StringArray ("checkStarted", "checkComplete 1 1.1.0"));
    EXPECT_EQ (updater->getLatestInfo().versionCode, 10100);
    EXPECT_EQ (updater->getLatestInfo().releaseNotes, "Better limiter.\nFaster start.");
    EXPECT_TRUE (updater->getLastCheckError().isEmpty());

    // The time of a check that reached the server is stored, with the setting.
    auto xml = settings();
    ASSERT_NE (xml, nullptr);
    // An empty or unreadable lastCheckTime would not give a time after the epoch, so this shows
    // that a real time was written.
    EXPECT_GT (juce::Time::fromISO8601 (xml->getStringAttribute ("lastCheckTime")).toMilliseconds(), 0);
    EXPECT_EQ (xml->getStringAttribute ("updateServer"), server.baseUrl() + "/api/torvelin");
}

TEST_F (UpdateCheck, OffersOnlyAReleaseWithAHigherCode)
{
    useLocalServer();
    // The version text is the same in every row, so only the code decides. Against the running
    // 10020, 10100 is higher and is offered, while the equal 10020 and the lower 10019 are not.
    const std::pair<const char*, bool> codes[] = { { "10100", true }, { "10020", false }, { "10019", false } };

    for (auto& [code, offered] : codes)
    {
        server.route (versionPath, LocalHttpServer::json (releaseJson ("1.2.3", code)));
        // A fresh updater for each row keeps an earlier offer from carrying over.
        auto updater = makeUpdater();
        ASSERT_TRUE (checkAndWait (*updater)) << code;
        EXPECT_EQ (listener.events.strings.getLast(), juce::String ("checkComplete ") + (offered ? "1" : "0") + " 1.2.3") << code;
        EXPECT_TRUE (updater->getLastCheckError().isEmpty()) << "a release that is not newer is an answer, not a failure";
    }
}

TEST_F (UpdateCheck, ARepliedButUnusableAnswerIsAFailureThatForgetsTheOldOffer)
{
    useLocalServer();
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        const char* error;
    };
    // The two runs of 60000 brackets check that deep nesting is reported as unreadable instead of
    // exhausting the stack. The second run sits after a double quote inside single quotes, so it
    // is still reached if that quote is treated as the start of a string. The 404 row carries a
    // valid release body, which must still not be used.
    const Case cases[] = {
        { "garbage", LocalHttpServer::json ("<html>Service unavailable</html>"), "The update server's reply could not be read." },
        { "a JSON array", LocalHttpServer::json ("[1,2,3]"), "The update server's reply could not be read." },
        { "nested deep enough to exhaust a parser's stack", LocalHttpServer::json (juce::String::repeatedString ("[", 60000)), "The update server's reply could not be read." },
        { "nested as deep behind a double quote in single quotes", LocalHttpServer::json ("{\"version\":\"9.9\",\"versionCode\":99999,\"x\":['\"'," + juce::String::repeatedString ("[", 60000)), "The update server's reply could not be read." },
        { "not found", LocalHttpServer::status (404, releaseJson ("9.9.9", "99999")), "The update server replied with an error (HTTP 404)." },
        { "server error", LocalHttpServer::status (500), "The update server replied with an error (HTTP 500)." },
        { "too large", LocalHttpServer::json ("{\"version\":\"" + juce::String::repeatedString ("x", 70000) + "\",\"versionCode\":99999}"), "The update server's reply was too large." },
    };

    for (auto& c : cases)
    {
        // Each row first gets a good offer of 1.1.0, so the test can see that the bad reply then
        // clears it.
        server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
        auto updater = makeUpdater();
        ASSERT_TRUE (checkAndWait (*updater)) << c.name;
        ASSERT_EQ (updater->getLatestInfo().version, "1.1.0");

        // Deleting the file shows whether the failed check writes it again; the assertion at the
        // end shows that a server that replied counts as reached, and so the file is rewritten.
        AutoUpdater::getSettingsFile().deleteFile();
        server.route (versionPath, c.reply);
        ASSERT_TRUE (checkAndWait (*updater)) << c.name;

        EXPECT_EQ (listener.events.strings.getLast(), "checkComplete 0 ") << c.name;
        EXPECT_EQ (updater->getLastCheckError(), c.error) << c.name;
        // An unusable reply resets the info to a default UpdateInfo, which is why
        // downloadAndInstall then has nothing to fetch.
        EXPECT_EQ (updater->getLatestInfo(), UpdateInfo()) << c.name;
        EXPECT_FALSE (updater->downloadAndInstall().wasOk()) << "nothing left to download: " << c.name;
        EXPECT_TRUE (AutoUpdater::getSettingsFile().existsAsFile()) << "the server was reached: " << c.name;
    }
}

TEST_F (UpdateCheck, AServerThatCannotBeReachedChangesNothing)
{
    useLocalServer();
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    auto updater = makeUpdater (stallingOptions());
    ASSERT_TRUE (checkAndWait (*updater));
    // Taken after a good check, so each failure below must leave the file byte for byte as it was,
    // together with the 1.1.0 offer.
    const auto before = AutoUpdater::getSettingsFile().loadFileAsString();

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    };
    const Case cases[] = {
        { "stalled server", [&] { server.route (versionPath, LocalHttpServer::stalled()); }, "The update server could not be reached." },
        { "redirect loop", [&] { server.route (versionPath, LocalHttpServer::redirect (versionPath)); }, "The update server redirected too many times." },
        { "redirect to plain http elsewhere", [&] { server.route (versionPath, LocalHttpServer::redirect ("http://updates.example.com/x")); }, "The update server's address is not a secure (https) address." },
    };

    for (auto& c : cases)
    {
        c.arrange();
        const auto requestsBefore = server.requests().size();
        ASSERT_TRUE (checkAndWait (*updater)) << c.name;

        EXPECT_EQ (listener.events.strings.getLast(), "checkComplete 0 ") << c.name;
        EXPECT_EQ (updater->getLastCheckError(), c.error) << c.name;
        EXPECT_EQ (updater->getLatestInfo().version, "1.1.0") << "kept: " << c.name;
        EXPECT_EQ (AutoUpdater::getSettingsFile().loadFileAsString(), before) << c.name;
        if (juce::String (c.name) == "redirect loop")
        {
            // The first request plus one for each redirect followed, after which the updater gives
            // up.
            EXPECT_EQ (server.requests().size() - requestsBefore, 1 + UpdateRequest::maxRedirects);
        }
    }
}

TEST_F (UpdateCheck, AClosedPortIsReportedAsUnreachable)
{
    // A port that was just free: nothing listens there.
    int closedPort = 0;
    {
        // Binding to port 0 takes a free port. The socket is closed at the end of the block, so
        // nothing listens there.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        closedPort = probe.getBoundPort();
    }

    // The folder must exist for replaceWithText to write the file, and the file must be written
    // before makeUpdater, which reads the setting.
    folders.dataFolder().createDirectory();
    AutoUpdater::getSettingsFile().replaceWithText ("<AutoUpdaterSettings autoCheckEnabled=\"1\" lastCheckTime=\"\" updateServer=\"http://127.0.0.1:"
                                                    + juce::String (closedPort) + "/api/torvelin\"/>");
    auto updater = makeUpdater();
    ASSERT_TRUE (checkAndWait (*updater));
    EXPECT_EQ (listener.events, juce::StringArray ("checkStarted", "checkComplete 0 "));
    EXPECT_EQ (updater->getLastCheckError(), "The update server could not be reached.");
}

TEST_F (UpdateCheck, AServerSettingThatIsNotHttpsIsIgnored)
{
    const std::pair<juce::String, bool> cases[] = {
        { "http://updates.example.com/api/torvelin", true },
        { "ftp://updates.example.com/api/torvelin", true },
        { server.baseUrl() + "/api/torvelin", false }, // plain http to this machine, without the test switch
    };

    for (auto& [address, withSwitch] : cases)
    {
        // With the switch on, plain http and ftp to another host are still refused; with it off,
        // plain http even to this machine is refused. In every case the updater falls back to the
        // default address.
        AutoUpdater::setLoopbackHttpAllowed (withSwitch);
        folders.dataFolder().createDirectory();
        AutoUpdater::getSettingsFile().replaceWithText ("<AutoUpdaterSettings autoCheckEnabled=\"1\" lastCheckTime=\"\" updateServer=\"" + address + "\"/>");

        auto updater = makeUpdater();
        EXPECT_EQ (updater->getServerAddress(), AutoUpdater::defaultServerAddress) << address;
    }
}

TEST_F (UpdateCheck, RedirectsWithinTheRulesAreFollowed)
{
    useLocalServer();
    // One relative redirect and one absolute redirect on the same server; the test then expects
    // two redirects plus the final request, which makes 3.
    server.route (versionPath, LocalHttpServer::redirect ("/moved/latest"));
    server.route ("/moved/latest", LocalHttpServer::redirect (server.baseUrl() + "/final"));
    server.route ("/final", LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    auto updater = makeUpdater();

    ASSERT_TRUE (checkAndWait (*updater));
    EXPECT_EQ (listener.events.strings.getLast(), "checkComplete 1 1.1.0");
    EXPECT_EQ (server.requests().size(), 3);
}

TEST_F (UpdateCheck, AUserRequestDuringARunningCheckStartsNothingButMarksItAsAskedFor)
{
    useLocalServer();
    server.route (versionPath, LocalHttpServer::stalled());
    auto updater = makeUpdater (stallingOptions());

    // The automatic check sends its one request and stalls, so the manual request that follows
    // arrives while it is running.
    updater->checkForUpdates (false);
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return server.requests().size() == 1; }));
    EXPECT_FALSE (updater->isManualCheck());

    updater->checkForUpdates (true);
    EXPECT_TRUE (updater->isManualCheck());
    // Only one checkStarted is expected, which shows that the manual request started no second
    // check.
    ASSERT_TRUE (settle (*updater));

    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_EQ (listener.events, juce::StringArray ("checkStarted", "checkComplete 0 "));
    EXPECT_TRUE (updater->isManualCheck()) << "the answer counts as asked for";
}

TEST_F (UpdateCheck, DestroyingTheUpdaterDuringAStalledCheckCancelsIt)
{
    useLocalServer();
    server.route (versionPath, LocalHttpServer::stalled());
    auto o = options();
    o.checkTimeoutMs = 120000; // far longer than any test may take
    auto updater = makeUpdater (o);

    updater->checkForUpdates (true);
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return server.requests().size() == 1; }));

    // With a 120000 ms timeout, only the destruction can end the check.
    updater.reset(); // returns only once the thread has ended by itself
    // Gives any late queued call the chance to reach the listener, which the event check below
    // would then catch.
    app_testing::pumpPending (50);

    auto xml = settings();
    ASSERT_NE (xml, nullptr) << "the settings file is whole";
    EXPECT_EQ (xml->getStringAttribute ("updateServer"), server.baseUrl() + "/api/torvelin");
    EXPECT_EQ (listener.events, juce::StringArray ("checkStarted")) << "nothing reaches a listener once the updater is gone";
}

TEST_F (UpdateCheck, AutomaticChecksFollowTheSettingAndItIsKept)
{
    useLocalServer();
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.0.0", "10000")));

    auto o = options();
    // The first automatic check starts after 10 ms instead of after its usual delay.
    o.firstCheckDelayMs = 10;
    {
        auto updater = makeUpdater (o);
        EXPECT_TRUE (updater->isAutoCheckEnabled());
        ASSERT_TRUE (app_testing::pumpUntil ([&] { return listener.has ("checkComplete"); }));
        // 86400000 ms is 24 * 60 * 60 * 1000.
        EXPECT_EQ (updater->getCheckTimerInterval(), 86400000) << "then once a day";
        EXPECT_FALSE (updater->isManualCheck());
    }

    auto xml = settings();
    xml->setAttribute ("autoCheckEnabled", "0");
    xml->writeTo (AutoUpdater::getSettingsFile());
    // Cleared so that the events checked below come only from the second updater.
    listener.events.clear();
    {
        auto updater = makeUpdater (o);
        EXPECT_FALSE (updater->isAutoCheckEnabled());
        EXPECT_EQ (updater->getCheckTimerInterval(), 0);
        app_testing::pumpPending (100);
        EXPECT_TRUE (listener.events.isEmpty()) << "no automatic check";

        ASSERT_TRUE (checkAndWait (*updater)) << "a check asked for still runs";
    }
    // The manual check wrote the settings file again, and the switch was kept as 0.
    EXPECT_EQ (settings()->getStringAttribute ("autoCheckEnabled"), "0");
}

TEST_F (UpdateCheck, SettingsFileHasTheTwoAttributesAndNoServerUnlessOneWasSet)
{
    {
        auto updater = makeUpdater();
        EXPECT_EQ (updater->getServerAddress(), "https://updates.torvelin.com/api/torvelin");
    }

    const auto text = AutoUpdater::getSettingsFile().loadFileAsString();
    // The file starts with an XML declaration followed by CRLF, and with no server set only the
    // two attributes are written, in this order.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    auto xml = settings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "AutoUpdaterSettings");
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "autoCheckEnabled");
    EXPECT_EQ (xml->getStringAttribute ("autoCheckEnabled"), "1");
    EXPECT_EQ (xml->getAttributeName (1), "lastCheckTime");

    // A damaged file gives the defaults.
    AutoUpdater::getSettingsFile().replaceWithText ("<AutoUpdaterSettings autoCheckEnabled=");
    auto updater = makeUpdater (options());
    EXPECT_TRUE (updater->isAutoCheckEnabled());
}
