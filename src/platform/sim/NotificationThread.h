#pragma once

#include "platform/EndpointVolume.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::sim
{
    /** The "COM" thread that delivers endpoint-volume notifications, one at a
        time and in the order they were queued, never on the thread that caused
        the change. [any thread] */
    class NotificationThread
    {
    public:
        NotificationThread();
        ~NotificationThread();

        void post (VolumeNotificationClient*, VolumeNotification);

        /** Drops the client's queued notifications and waits for a delivery to it
            in progress on the notification thread (unless called from there). */
        void cancel (VolumeNotificationClient*);

        /** Waits until everything queued so far is delivered. */
        void flush();

    private:
        void run();

        struct Item
        {
            VolumeNotificationClient* client;
            VolumeNotification data;
        };

        std::mutex lock;
        std::condition_variable changed;
        std::deque<Item> queue;
        VolumeNotificationClient* delivering = nullptr;
        bool quit = false;
        std::thread thread;
    };
} // namespace platform::sim
