/*
 * Runs one worker thread that takes queued client and notification pairs in order and delivers
 * each with the lock released, so `post` never calls a client itself. One mutex and condition
 * variable guard the queue, the client being delivered to and the quit flag. Each change to that
 * state wakes all waiters, which is how `cancel` and `flush` learn that a delivery has ended.
 */
#include "platform/sim/NotificationThread.h"

namespace platform::sim
{
    NotificationThread::NotificationThread()
        : thread ([this] { run(); })
    {
    }

    NotificationThread::~NotificationThread()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            // The worker checks quit before the queue, so items still queued at destruction are
            // dropped, not delivered.
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    void NotificationThread::post (VolumeNotificationClient* client, VolumeNotification data)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            queue.push_back ({ client, data });
        }
        changed.notify_all();
    }

    void NotificationThread::cancel (VolumeNotificationClient* client)
    {
        std::unique_lock<std::mutex> l (lock);

        for (auto it = queue.begin(); it != queue.end();)
            it = it->client == client ? queue.erase (it) : std::next (it);

        // On the notification thread itself the wait would never end, because only that thread
        // clears `delivering`.
        if (std::this_thread::get_id() != thread.get_id())
            changed.wait (l, [&] { return delivering != client; });
    }

    void NotificationThread::flush()
    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return queue.empty() && delivering == nullptr; });
    }

    void NotificationThread::run()
    {
        std::unique_lock<std::mutex> l (lock);

        for (;;)
        {
            changed.wait (l, [this] { return quit || ! queue.empty(); });

            if (quit)
                return;

            const auto item = queue.front();
            queue.pop_front();
            delivering = item.client;

            // The lock is released during the callback so the client can post or cancel from
            // inside it without blocking the thread.
            l.unlock();
            item.client->onVolumeNotify (item.data);
            l.lock();

            delivering = nullptr;
            changed.notify_all();
        }
    }
} // namespace platform::sim
