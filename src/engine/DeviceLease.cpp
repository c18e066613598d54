#include "engine/DeviceLease.h"

DeviceLease::Holder::Holder (juce::AudioDeviceManager& m)
    : manager (m)
{
}

DeviceLease::Holder::~Holder()
{
    waitUntilReturned();
}

std::unique_ptr<DeviceLease> DeviceLease::Holder::tryLease()
{
    // Scanned here, on the message thread: the manager scans lazily, and the
    // holder may then only read.
    manager.getAvailableDeviceTypes();

    std::lock_guard<std::mutex> guard (lock);
    if (leased)
        return nullptr;

    leased = true;
    return std::unique_ptr<DeviceLease> (new DeviceLease (*this));
}

bool DeviceLease::Holder::isLeased() const
{
    std::lock_guard<std::mutex> guard (lock);
    return leased;
}

void DeviceLease::Holder::waitUntilReturned()
{
    std::unique_lock<std::mutex> guard (lock);
    returned.wait (guard, [this] { return ! leased; });
}

void DeviceLease::Holder::giveBack()
{
    // Notified under the lock: a waiter in the destructor cannot return (and
    // free this) before the notification is done.
    std::lock_guard<std::mutex> guard (lock);
    leased = false;
    returned.notify_all();
}

DeviceLease::~DeviceLease()
{
    holder.giveBack();
}
