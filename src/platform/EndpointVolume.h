#pragma once

#include "platform/HResult.h"

namespace platform
{
    /** Data of one volume/mute change notification. */
    struct VolumeNotification
    {
        float masterVolume = 1.0f; // scalar 0..1
        bool muted = false;
    };

    /** Receives volume/mute changes of one endpoint.

        [COM thread] onVolumeNotify is called on the platform's notification
        thread, never on the thread that registered, one notification at a time
        and in the order of the changes. */
    class VolumeNotificationClient
    {
    public:
        virtual ~VolumeNotificationClient() = default;
        virtual void onVolumeNotify (const VolumeNotification&) = 0;
    };

    /** The volume and mute control of one playback endpoint (IAudioEndpointVolume).
        Obtained from AudioSystem::activateEndpointVolume; it stays usable after
        the endpoint disappears, its calls then fail with hr::deviceInvalidated.

        [any thread] All methods may be called from any thread except the audio thread. */
    class EndpointVolume
    {
    public:
        virtual ~EndpointVolume() = default;

        virtual HResult getMasterVolumeScalar (float& level) = 0;
        /** Changes the level (clamped to 0..1); registered clients hear of it when it really changed. */
        virtual HResult setMasterVolumeScalar (float level) = 0;
        virtual HResult getMute (bool& muted) = 0;
        virtual HResult setMute (bool muted) = 0;

        /** Starts notifications to the client, which must outlive its registration. */
        virtual HResult registerNotify (VolumeNotificationClient*) = 0;

        /** Stops notifications: once this returns, the client is never called again
            (queued notifications are dropped and a delivery in progress on another
            thread is waited for). Safe to call from inside the client's own callback. */
        virtual HResult unregisterNotify (VolumeNotificationClient*) = 0;
    };
} // namespace platform
