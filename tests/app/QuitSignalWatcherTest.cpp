/*
 * Checks that a QuitSignalWatcher turns a raised SIGTERM into exactly one call of its callback,
 * made on the message thread, and into no call before the signal arrives.
 */
#include "app/QuitSignalWatcher.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

TEST (QuitSignalWatcher, ASignalBecomesOneQuitRequestOnTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = false;
    QuitSignalWatcher watcher ([&]
                               {
                                   ++requests;
                                   onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                               });

    app_testing::pumpPending (150);
    EXPECT_EQ (requests, 0);

    std::raise (SIGTERM);
    EXPECT_TRUE (app_testing::pumpUntil ([&] { return requests > 0; }));
    // Pumps on after the first request so that a duplicated request would still arrive and be
    // counted.
    app_testing::pumpPending (250);
    EXPECT_EQ (requests, 1);
    EXPECT_TRUE (onMessageThread);
}
