#include "engine/VolumeMonitor.h"

#include "platform/Com.h"
#include "platform/Platform.h"

#include <cmath>
#include <cstdio>

namespace
{
    // Shared by every monitor, as the log shows one stream of volume changes.
    std::atomic<float> lastLoggedVolume { -1.0f };

    void log (const juce::String& text)
    {
        const auto line = ("[VolumeMonitor] " + text + "\n").toStdString();
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }
} // namespace

//==============================================================================
/** The notification object registered with the source endpoint. Reference
    counted as the platform's callback objects are; its owner is detached under
    a lock before the monitor goes, so a notification that is already on its
    way when the monitor stops never reaches it. */
class VolumeMonitor::VolumeCallback : public platform::VolumeNotificationClient
{
public:
    explicit VolumeCallback (VolumeMonitor* ownerToNotify) : owner (ownerToNotify) {}

    uint32_t addRef() noexcept { return ++refCount; }

    uint32_t release() noexcept
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    /** [COM thread] */
    void onVolumeNotify (const platform::VolumeNotification& data) override
    {
        const std::lock_guard<std::mutex> guard (ownerLock);
        if (owner != nullptr)
            owner->onVolumeChanged (data.masterVolume, data.muted);
    }

    /** Returns once no notification is using the owner any more. */
    void detachOwner()
    {
        const std::lock_guard<std::mutex> guard (ownerLock);
        owner = nullptr;
    }

private:
    ~VolumeCallback() override = default;

    std::atomic<uint32_t> refCount { 1 };
    std::mutex ownerLock;
    VolumeMonitor* owner = nullptr;
};

//==============================================================================
VolumeMonitor::~VolumeMonitor()
{
    stop();
    release();
}

bool VolumeMonitor::start (const juce::String& sourceName, const juce::String& newTargetName)
{
    if (running.load())
        return true;

    // Whatever an earlier failed start left behind goes before this one takes anything.
    release();
    targetName = newTargetName;

    const auto com = platform::comInitialize (platform::ComApartment::multiThreaded);
    if (platform::failed (com) && com != platform::hr::changedMode)
    {
        log ("VolumeMonitor: Failed to initialize COM");
        return false;
    }

    auto& audio = platform::audioSystem();

    if (platform::failed (audio.createEnumerator()))
    {
        log ("VolumeMonitor: Failed to create device enumerator");
        return false;
    }
    enumerator = true;

    platform::AudioEndpoint source;
    if (platform::succeeded (audio.getDefaultPlaybackEndpoint (platform::DeviceRole::console, source)) && source.id.isNotEmpty())
    {
        sourceDevice = source.id;
        log ("VolumeMonitor: Monitoring DEFAULT playback device (what volume keys control)");
    }
    else
    {
        std::vector<platform::AudioEndpoint> endpoints;
        if (platform::succeeded (audio.getActivePlaybackEndpoints (endpoints)))
        {
            for (auto& endpoint : endpoints)
            {
                if (endpoint.nameReadable && endpoint.friendlyName.contains (sourceName))
                {
                    sourceDevice = endpoint.id;
                    break;
                }
            }
        }

        if (sourceDevice.isEmpty())
        {
            log ("VolumeMonitor: Source device not found: " + sourceName);
            release();
            return false;
        }

        log ("VolumeMonitor: Found source device by name");
    }

    if (platform::failed (audio.activateEndpointVolume (sourceDevice, endpointVolume)) || endpointVolume == nullptr)
    {
        log ("VolumeMonitor: Failed to get volume interface");
        release();
        return false;
    }

    callback = new VolumeCallback (this);
    if (platform::failed (endpointVolume->registerNotify (callback)))
    {
        log ("VolumeMonitor: Failed to register callback");
        release();
        return false;
    }

    running = true;
    log ("VolumeMonitor: Started - mirroring '" + sourceName + "' to '" + targetName + "'");

    // A notification may arrive while the level is read: it is newer than the
    // reading, which must then not be applied over it.
    uint32_t notificationsBefore = 0;
    {
        const std::lock_guard<std::mutex> guard (applyLock);
        notificationsBefore = notificationsApplied;
    }

    float level = 1.0f;
    if (platform::failed (endpointVolume->getMasterVolumeScalar (level)))
        level = 1.0f;

    bool isMutedNow = false;
    if (platform::failed (endpointVolume->getMute (isMutedNow)))
        isMutedNow = false;

    const std::lock_guard<std::mutex> guard (applyLock);
    if (notificationsApplied == notificationsBefore)
        apply (level, isMutedNow);
    return true;
}

void VolumeMonitor::stop()
{
    if (! running.exchange (false))
        return;

    if (endpointVolume != nullptr && callback != nullptr)
        endpointVolume->unregisterNotify (callback);

    release();
    log ("VolumeMonitor: Stopped");
}

void VolumeMonitor::release()
{
    if (callback != nullptr)
    {
        callback->detachOwner();

        // The volume control goes first: with it goes any registration that an
        // unregister could not undo, so the callback is never called once freed.
        endpointVolume.reset();
        callback->release();
        callback = nullptr;
    }

    endpointVolume.reset();
    sourceDevice.clear();
    enumerator = false;
}

void VolumeMonitor::resetLoggedVolumeForTesting()
{
    lastLoggedVolume.store (-1.0f);
}

void VolumeMonitor::onVolumeChanged (float level, bool isMutedNow)
{
    if (! running.load())
        return;

    const std::lock_guard<std::mutex> guard (applyLock);
    ++notificationsApplied;
    apply (level, isMutedNow);
}

void VolumeMonitor::apply (float level, bool isMutedNow)
{
    volume.store (level);
    muted.store (isMutedNow);

    if (isMutedNow)
    {
        applyToTarget ([] (platform::EndpointVolume& target) { target.setMute (true); });
        log ("VolumeMonitor: Muted target device");
        return;
    }

    applyToTarget ([] (platform::EndpointVolume& target) { target.setMute (false); });
    applyToTarget ([level] (platform::EndpointVolume& target) { target.setMasterVolumeScalar (level); });

    if (std::abs (level - lastLoggedVolume.load()) >= 0.1f)
    {
        log ("VolumeMonitor: Volume -> " + juce::String ((int) (level * 100.0f)) + "%");
        lastLoggedVolume.store (level);
    }
}

// The target is looked up afresh for each setting, so an endpoint that comes
// or goes in between is honoured; when nothing matches the setting is dropped.
void VolumeMonitor::applyToTarget (const std::function<void (platform::EndpointVolume&)>& setting) const
{
    auto& audio = platform::audioSystem();

    std::vector<platform::AudioEndpoint> endpoints;
    if (platform::failed (audio.getActivePlaybackEndpoints (endpoints)))
        return;

    for (auto& endpoint : endpoints)
    {
        if (! endpoint.nameReadable || ! endpoint.friendlyName.contains (targetName))
            continue;

        std::unique_ptr<platform::EndpointVolume> target;
        if (platform::succeeded (audio.activateEndpointVolume (endpoint.id, target)) && target != nullptr)
            setting (*target);

        return;
    }
}
