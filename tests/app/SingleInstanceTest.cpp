#include "platform/SingleInstance.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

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
