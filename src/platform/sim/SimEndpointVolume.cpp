/*
 * Forwards volume and mute calls for one endpoint id to the shared machine. Each call first
 * checks, under the machine's lock, that the endpoint still exists and is active. Notification
 * clients are attached through the machine and also kept in a local list. This lets the destructor
 * detach the ones never unregistered. The machine's knobs can make registration fail, and a volume
 * read can run an action the machine hands out.
 */
#include "platform/sim/SimEndpointVolume.h"

#include "platform/sim/SimEndpoint.h"

namespace platform::sim
{
    SimEndpointVolume::SimEndpointVolume (std::shared_ptr<SimulatedMachine> m, const juce::String& endpointId)
        : machine (std::move (m)), id (endpointId)
    {
    }

    SimEndpointVolume::~SimEndpointVolume()
    {
        std::vector<VolumeNotificationClient*> left;
        {
            std::lock_guard<std::mutex> l (clientsLock);
            // The list is taken under `clientsLock` and detached after the lock is released, so no
            // machine call runs while it is held.
            left.swap (clients);
        }
        for (auto* c : left)
            machine->detachVolumeClient (id, c);
    }

    HResult SimEndpointVolume::check() const
    {
        std::lock_guard<std::recursive_mutex> l (machine->lock);
        auto* e = machine->findById (id);
        // A removed or inactive endpoint gives `deviceInvalidated`.
        return e != nullptr && e->active ? hr::ok : hr::deviceInvalidated;
    }

    HResult SimEndpointVolume::getMasterVolumeScalar (float& level)
    {
        if (auto r = check(); failed (r))
            return r;
        level = machine->getVolume (id);

        // Outside the machine's lock: the action may change volumes and wait for their notifications.
        if (auto action = machine->takeVolumeReadAction())
            action();
        return hr::ok;
    }

    HResult SimEndpointVolume::setMasterVolumeScalar (float level)
    {
        if (auto r = check(); failed (r))
            return r;
        machine->setVolume (id, level);
        return hr::ok;
    }

    HResult SimEndpointVolume::getMute (bool& muted)
    {
        if (auto r = check(); failed (r))
            return r;
        muted = machine->isMuted (id);
        return hr::ok;
    }

    HResult SimEndpointVolume::setMute (bool muted)
    {
        if (auto r = check(); failed (r))
            return r;
        machine->setMute (id, muted);
        return hr::ok;
    }

    HResult SimEndpointVolume::registerNotify (VolumeNotificationClient* client)
    {
        if (client == nullptr)
            return hr::invalidArg;
        if (auto r = check(); failed (r))
            return r;

        {
            std::lock_guard<std::recursive_mutex> l (machine->lock);
            HResult code;
            // When `take` reports a code from `notifyKnob`, it is returned instead of registering,
            // and the client is neither attached nor stored.
            if (SimulatedMachine::take (machine->notifyKnob, code))
                return code;
        }

        // The endpoint can vanish between `check` and this call, which is then reported as
        // invalidated.
        if (! machine->attachVolumeClient (id, client))
            return hr::deviceInvalidated;

        std::lock_guard<std::mutex> l (clientsLock);
        clients.push_back (client);
        return hr::ok;
    }

    HResult SimEndpointVolume::unregisterNotify (VolumeNotificationClient* client)
    {
        {
            std::lock_guard<std::mutex> l (clientsLock);
            const auto it = std::find (clients.begin(), clients.end(), client);
            // An unknown or already removed client gives `invalidArg` and leaves the machine
            // untouched. A client registered twice needs two unregisters, since each removes one
            // entry.
            if (it == clients.end())
                return hr::invalidArg;
            clients.erase (it);
        }
        machine->detachVolumeClient (id, client);
        return hr::ok;
    }
} // namespace platform::sim
