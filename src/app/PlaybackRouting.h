#pragma once

#include <juce_core/juce_core.h>

/** The playback device that was the Windows default before the system made the
    virtual cable the default; an empty deviceId means nothing is remembered. */
struct OriginalAudioDevice
{
    juce::String deviceId;
    juce::String deviceName;
};

/** The endpoint ID of the first active playback endpoint whose friendly name
    contains name, ignoring case (an empty name matches the first endpoint);
    empty when none matches or the enumeration fails. Message thread. */
juce::String findAudioDeviceIdByName (const juce::String& name);

/** Makes the endpoint the default playback device for the multimedia,
    communications and console roles. False for an empty ID or when the
    multimedia role cannot be set (the other two are then not attempted). */
bool setDefaultAudioDevice (const juce::String& deviceId);

/** original_audio_device.xml in the data folder. */
juce::File getOriginalDeviceFile();

/** The remembered device, or an empty record when the file is missing or does not parse. */
OriginalAudioDevice loadOriginalAudioDevice();

bool hasSavedOriginalAudioDevice();

/** The start-up step: lists the playback devices, remembers the current default
    (unless one is remembered already) and makes "Hi-Fi Cable Input" the default.
    Failures are only logged. Message thread. */
void routePlaybackToCable();

/** The quit step: makes the remembered device the default again and forgets it
    when that worked. When the remembered device is gone it never leaves the cable
    as the default while a physical output exists. Message thread. */
void restoreOriginalPlaybackDevice();
