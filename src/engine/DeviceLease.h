#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <condition_variable>
#include <memory>
#include <mutex>

/** Use of the engine's device manager by a worker thread, such as the one that
    opens a driver's control panel, which may block for as long as the user
    keeps that panel open.

    While a lease is out, the device stays as it is: the engine skips or puts
    off its own changes of the device (driver type, buffer size, sample rate,
    restart, recovery), and its destructor waits for the lease to come back
    before it closes the device. One lease at a time.

    The lease is taken on the message thread (so the engine cannot go away
    between the decision and the worker's start) and may be released on any
    thread; after releasing it, the worker must not touch the engine again. */
class DeviceLease
{
public:
    /** Hands out the leases of one device manager; lives in its engine. */
    class Holder
    {
    public:
        explicit Holder (juce::AudioDeviceManager&);
        ~Holder();

        /** A lease, or null when one is already out. */
        std::unique_ptr<DeviceLease> tryLease();

        /** [any thread] True while a lease is out. */
        bool isLeased() const;

        /** Blocks until no lease is out. */
        void waitUntilReturned();

    private:
        friend class DeviceLease;
        void giveBack();

        juce::AudioDeviceManager& manager;
        mutable std::mutex lock;
        std::condition_variable returned;
        bool leased = false;

        JUCE_DECLARE_NON_COPYABLE (Holder)
    };

    /** [any thread] Gives the lease back. */
    ~DeviceLease();

    /** [any thread, while the lease is held] The leased device manager. Its
        device types are already scanned, so asking for them changes nothing. */
    juce::AudioDeviceManager& deviceManager() const noexcept { return holder.manager; }

private:
    explicit DeviceLease (Holder& h) : holder (h) {}

    Holder& holder;

    JUCE_DECLARE_NON_COPYABLE (DeviceLease)
};
