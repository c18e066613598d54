#include "platform/SingleInstance.h"

#include "AppLaunch.h"
#include "ProcessSupport.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    juce::String uniqueKey()
    {
        return "torvelin-test-" + juce::Uuid().toString();
    }
} // namespace

TEST (SingleInstance, ALaterLaunchReachesTheRunningInstanceOnTheMessageThread)
{
    const auto key = uniqueKey();
    juce::StringArray received;
    bool onMessageThread = true;

    platform::SingleInstance running (key, [&] (const juce::String& commandLine)
                                      {
                                          onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                                          received.add (commandLine);
                                      });
    ASSERT_TRUE (running.isListening());

    // A second listener under the same key is the later launch: it must not take over.
    platform::SingleInstance later (key, [] (const juce::String&) {});
    EXPECT_FALSE (later.isListening());

    // Hand-overs block until received, so make them from another thread while the loop runs.
    bool first = false, second = false;
    std::thread launcher ([&]
                          {
                              first = platform::SingleInstance::handOver (key, "--minimized");
                              second = platform::SingleInstance::handOver (key, juce::String::fromUTF8 (u8"\"/päth/with space\" -x"));
                          });
    EXPECT_TRUE (app_testing::pumpUntil ([&] { return received.size() == 2; }));
    launcher.join();

    EXPECT_TRUE (first);
    EXPECT_TRUE (second);
    EXPECT_TRUE (onMessageThread);
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0], "--minimized");
    EXPECT_EQ (received[1], juce::String::fromUTF8 (u8"\"/päth/with space\" -x"));
}

TEST (SingleInstance, HandOverFailsWhenNothingRunsAndAfterTheInstanceEnded)
{
    const auto key = uniqueKey();
    EXPECT_FALSE (platform::SingleInstance::handOver (key, "x"));

    {
        platform::SingleInstance running (key, [] (const juce::String&) {});
        ASSERT_TRUE (running.isListening());
    }
    EXPECT_FALSE (platform::SingleInstance::handOver (key, "x"));

    // The key is free again for the next run.
    platform::SingleInstance next (key, [] (const juce::String&) {});
    EXPECT_TRUE (next.isListening());
}

TEST (SingleInstance, NothingIsDeliveredAfterTheInstanceIsDestroyed)
{
    const auto key = uniqueKey();
    int calls = 0;
    auto running = std::make_unique<platform::SingleInstance> (key, [&] (const juce::String&) { ++calls; });

    // Received (acknowledged) but not yet delivered: the posted call is still queued.
    ASSERT_TRUE (platform::SingleInstance::handOver (key, "x"));
    running.reset();
    app_testing::pumpPending();
    EXPECT_EQ (calls, 0);
}

#ifdef TORVELIN_APP_PATH
namespace
{
    juce::String debugLogOf (const juce::File& home)
    {
        return home.getChildFile (".config/TORVELIN/torvelin_debug.log").loadFileAsString();
    }

    const juce::String engineStarted = "AudioEngine::initialise() complete";
    const juce::String handedOver = "TORVELIN is already running for this user - handed this start over to it";
} // namespace

// Started as users would: one instance per user (here: per data folder), none
// keeping out another user's, and a second start of the same user's handing
// over with a line in its log instead of vanishing without a word.
TEST (SingleInstanceLaunch, TwoUsersRunSideBySideAndASecondStartHandsOverAndSaysSo)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const auto root = juce::File::createTempFile ("torvelin-users");
    const auto alice = root.getChildFile ("alice"), bob = root.getChildFile ("bob");
    ASSERT_TRUE (alice.createDirectory() && bob.createDirectory());

    {
        app_testing::LaunchedApp first (TORVELIN_APP_PATH, alice, { "--minimized" });
        ASSERT_TRUE (first.started());
        ASSERT_TRUE (testing_support::waitFor ([&] { return debugLogOf (alice).contains (engineStarted) || ! first.isRunning(); }));
        ASSERT_TRUE (first.isRunning()) << debugLogOf (alice);

        app_testing::LaunchedApp otherUser (TORVELIN_APP_PATH, bob, { "--minimized" });
        ASSERT_TRUE (testing_support::waitFor ([&] { return debugLogOf (bob).contains (engineStarted) || ! otherUser.isRunning(); }));
        EXPECT_TRUE (otherUser.isRunning()) << "the other user's start was kept out: " << debugLogOf (bob);

        app_testing::LaunchedApp again (TORVELIN_APP_PATH, alice, { "--minimized" });
        ASSERT_TRUE (again.waitForExit (60000));
        EXPECT_EQ (again.exitCode(), 0);
        EXPECT_TRUE (debugLogOf (alice).contains (handedOver)) << debugLogOf (alice);
        EXPECT_FALSE (debugLogOf (bob).contains (handedOver));
        EXPECT_TRUE (first.isRunning());

        // Both quit as a log-off would.
        first.stop();
        otherUser.stop();
        EXPECT_EQ (first.exitCode(), 0);
        EXPECT_EQ (otherUser.exitCode(), 0);
    }

    root.deleteRecursively();
}
#endif
