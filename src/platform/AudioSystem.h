#pragma once

#include "platform/AudioEndpoint.h"
#include "platform/EndpointVolume.h"
#include "platform/HResult.h"
#include "platform/RenderStream.h"

#include <memory>
#include <vector>

namespace platform
{
    /** The Windows audio services the system calls: the endpoint enumerator, the
        default endpoint per role, the policy configuration that changes it, and
        activation of an endpoint's volume control or a shared-mode render stream.

        The calls are cut at the steps whose failures the callers log, so that a
        caller writes "Failed to create device enumerator" when createEnumerator
        fails and "Failed to enumerate render devices" when the listing does.
        Callers wrap each use in a platform::ScopedComInitialiser as the COM rules
        of the calling code require; the stand-in does not insist on it.

        Obtain the one in use with platform::audioSystem().

        [any thread] Every method may be called from any thread except the audio
        thread (the volume mirror calls them on the COM notification thread). */
    class AudioSystem
    {
    public:
        virtual ~AudioSystem() = default;

        /** The MMDeviceEnumerator step: fails when the audio service is unavailable. */
        virtual HResult createEnumerator() = 0;

        /** The active playback endpoints in Windows' order (EnumAudioEndpoints for
            eRender, DEVICE_STATE_ACTIVE, then each Item and its friendly name).
            Entries whose name could not be read are included with nameReadable
            false, so that indices and the count match what Windows reports.
            Includes the createEnumerator step: it fails when that does. */
        virtual HResult getActivePlaybackEndpoints (std::vector<AudioEndpoint>& result) = 0;

        /** The default playback endpoint for a role; hr::notFound when there is none. */
        virtual HResult getDefaultPlaybackEndpoint (DeviceRole, AudioEndpoint& result) = 0;

        /** The policy-configuration object step (IPolicyConfig creation). */
        virtual HResult createPolicyConfig() = 0;

        /** IPolicyConfig::SetDefaultEndpoint for one role; includes createPolicyConfig. */
        virtual HResult setDefaultPlaybackEndpoint (const juce::String& endpointId, DeviceRole) = 0;

        /** Activates IAudioEndpointVolume on an active endpoint. */
        virtual HResult activateEndpointVolume (const juce::String& endpointId, std::unique_ptr<EndpointVolume>& result) = 0;

        /** Activates an IAudioClient for shared-mode rendering on an active endpoint. */
        virtual HResult activateRenderStream (const juce::String& endpointId, std::unique_ptr<RenderStream>& result) = 0;
    };
} // namespace platform
