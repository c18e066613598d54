/*
 * Switches the Windows default playback device to the "Hi-Fi Cable Input" endpoint at start-up and
 * puts the earlier default back at quit. The earlier default is kept as an XML record in the data
 * folder, so it survives between runs. routePlaybackToCable writes that record only when none
 * exists, and restoreOriginalPlaybackDevice deletes it only after the restore worked. When the
 * restore fails, fallBackFromCable can move the default to a physical output instead. Every helper
 * that talks to the audio system opens its own single-threaded COM scope for the length of the
 * call.
 */
#include "app/PlaybackRouting.h"

#include "app/AutoRoutingLog.h"
#include "base/XmlNesting.h"
#include "platform/Com.h"
#include "platform/Platform.h"
#include "platform/ShellFolders.h"

#include <vector>

namespace
{
    using platform::AudioEndpoint;
    using platform::DeviceRole;

    // Hands the text to the auto-routing log as a std::string.
    void log (const juce::String& text) { logAutoRouting (text.toStdString()); }

    /** The active playback endpoints; false when the enumerator or the list fails. */
    bool listActiveEndpoints (std::vector<AudioEndpoint>& endpoints)
    {
        // The COM scope lasts only for this call; the enumeration result is returned after it has
        // been taken.
        const platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);
        return platform::succeeded (platform::audioSystem().getActivePlaybackEndpoints (endpoints));
    }

    // A physical output for the quit fallback: the names the cable's maker gives its endpoints are not.
    bool isVirtualCableName (const juce::String& name)
    {
        return name.containsIgnoreCase ("Hi-Fi Cable") || name.containsIgnoreCase ("VB-Audio");
    }

    AudioEndpoint currentDefault()
    {
        const platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);
        AudioEndpoint endpoint;
        // On failure the result is an empty endpoint, so callers see an empty ID and name rather
        // than an error.
        if (platform::failed (platform::audioSystem().getDefaultPlaybackEndpoint (DeviceRole::multimedia, endpoint)))
            return {};
        return endpoint;
    }

    bool saveOriginalAudioDevice (const AudioEndpoint& device)
    {
        const auto file = getOriginalDeviceFile();
        // A default-constructed File is how getOriginalDeviceFile reports that there is no data
        // folder; the folder is created before the write so a first run can save.
        if (file == juce::File() || ! platform::createFolder (file.getParentDirectory()))
            return false;

        juce::XmlElement xml ("OriginalAudioDevice");
        xml.setAttribute ("deviceId", device.id);
        xml.setAttribute ("deviceName", device.friendlyName);
        // loadOriginalAudioDevice reads only deviceId and deviceName; the time is written for the
        // record only.
        xml.setAttribute ("savedTime", juce::Time::getCurrentTime().toISO8601 (true));
        return xml.writeTo (file);
    }

    /** When the remembered device has vanished and the cable is still the default,
        hand the default to the first physical output rather than leave the system's
        sound going into a cable that nothing reads once we have quit. */
    void fallBackFromCable (const OriginalAudioDevice& original)
    {
        std::vector<AudioEndpoint> endpoints;
        if (! listActiveEndpoints (endpoints))
            return;

        for (auto& e : endpoints)
            if (e.id == original.deviceId)
                return; // still there: the failure was something else, nothing better to pick

        // Only acts while the default still looks like a cable; a default the user picked in the
        // meantime is left alone.
        if (! isVirtualCableName (currentDefault().friendlyName))
            return;

        for (auto& e : endpoints)
        {
            // An unreadable name cannot be told apart from a cable's, so such endpoints are never
            // picked.
            if (! e.nameReadable || isVirtualCableName (e.friendlyName))
                continue;

            log ("Original audio device is no longer available - falling back to: " + e.friendlyName);
            if (setDefaultAudioDevice (e.id))
                log ("Fallback output device is now the default");
            return;
        }
    }
} // namespace

juce::String findAudioDeviceIdByName (const juce::String& name)
{
    std::vector<AudioEndpoint> endpoints;
    if (! listActiveEndpoints (endpoints))
        return {};

    for (auto& e : endpoints)
    {
        if (! e.nameReadable)
            continue;

        // A substring match, so "Hi-Fi Cable Input" also finds longer friendly names; the first
        // match in enumeration order wins and later ones are ignored.
        if (name.isEmpty() || e.friendlyName.containsIgnoreCase (name))
        {
            log ("Found device: " + e.friendlyName + " (ID: " + e.id + ")");
            return e.id;
        }
    }
    return {};
}

bool setDefaultAudioDevice (const juce::String& deviceId)
{
    if (deviceId.isEmpty())
        return false;

    const platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);
    auto& audio = platform::audioSystem();

    // The policy object must exist before any role is set; if it cannot be made, no role is
    // touched.
    if (const auto r = audio.createPolicyConfig(); platform::failed (r))
    {
        log ("Failed to create PolicyConfig: HRESULT=" + platform::toHexString (r));
        return false;
    }

    if (const auto r = audio.setDefaultPlaybackEndpoint (deviceId, DeviceRole::multimedia); platform::failed (r))
    {
        log ("Failed to set default audio device: HRESULT=" + platform::toHexString (r));
        return false;
    }

    // The outcome of these two calls does not affect the return value; success is decided by the
    // multimedia role alone.
    audio.setDefaultPlaybackEndpoint (deviceId, DeviceRole::communications);
    audio.setDefaultPlaybackEndpoint (deviceId, DeviceRole::console);
    log ("Successfully set default audio device");
    return true;
}

juce::File getOriginalDeviceFile()
{
    const auto folder = platform::getDataFolder();
    // With a data folder D the result is D/original_audio_device.xml; with none, an empty File
    // that callers must test for.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("original_audio_device.xml");
}

OriginalAudioDevice loadOriginalAudioDevice()
{
    const auto file = getOriginalDeviceFile();
    if (! file.existsAsFile())
        return {};

    const auto xml = parseXmlFileWithinNesting (file);
    if (xml == nullptr)
        return {};

    // A missing attribute reads back as an empty string, so a record without deviceId counts as
    // nothing remembered.
    return { xml->getStringAttribute ("deviceId"), xml->getStringAttribute ("deviceName") };
}

bool hasSavedOriginalAudioDevice()
{
    // A file that exists but parses to an empty deviceId also gives false here.
    return loadOriginalAudioDevice().deviceId.isNotEmpty();
}

void routePlaybackToCable()
{
    log ("=== TORVELIN Audio Routing Setup ===");
    log ("=== Available Playback Devices ===");

    std::vector<AudioEndpoint> endpoints;
    if (listActiveEndpoints (endpoints))
    {
        log ("Found " + juce::String ((int) endpoints.size()) + " active playback devices:");
        for (size_t i = 0; i < endpoints.size(); ++i)
            log ("  [" + juce::String ((int) i) + "] " + endpoints[i].friendlyName);
    }

    const auto current = currentDefault();
    log ("Current default device: " + current.friendlyName + " (ID: " + current.id + ")");

    // Any default whose name contains "Hi-Fi Cable" ends the setup before the original is saved,
    // so the cable itself is never recorded as the device to restore.
    if (current.friendlyName.containsIgnoreCase ("Hi-Fi Cable"))
    {
        log ("Hi-Fi Cable is already the default - no change needed");
        return;
    }

    // An existing record is kept, so repeated starts keep the first remembered device; an empty ID
    // (the default could not be read) is never saved.
    if (current.id.isNotEmpty() && ! hasSavedOriginalAudioDevice())
    {
        log ("Saving original device: " + current.friendlyName);
        if (saveOriginalAudioDevice (current))
            log ("Saved original audio device: " + current.friendlyName + " (" + current.id + ")");
    }

    log ("Searching for Hi-Fi Cable Input device...");
    const auto cableId = findAudioDeviceIdByName ("Hi-Fi Cable Input");
    // Without the cable nothing changes, but a record saved just above stays on disk for the quit
    // step.
    if (cableId.isEmpty())
    {
        log ("ERROR: Hi-Fi Cable Input not found! Is VB-Audio Hi-Fi Cable installed?");
        return;
    }

    log ("Found Hi-Fi Cable Input, attempting to set as default...");
    if (setDefaultAudioDevice (cableId))
        log ("SUCCESS: Hi-Fi Cable Input is now the Windows default playback device");
    else
        log ("ERROR: Failed to set Hi-Fi Cable as default");
}

void restoreOriginalPlaybackDevice()
{
    if (! hasSavedOriginalAudioDevice())
        return;

    const auto original = loadOriginalAudioDevice();
    if (original.deviceId.isEmpty())
    {
        log ("No original audio device saved to restore");
        return;
    }

    log ("Restoring original audio device: " + original.deviceName);
    if (setDefaultAudioDevice (original.deviceId))
    {
        log ("Successfully restored original audio device");
        // The record is removed only after a successful restore, so the next start saves whatever
        // is the default then.
        if (const auto file = getOriginalDeviceFile(); file.existsAsFile())
        {
            file.deleteFile();
            log ("Cleared saved original audio device");
        }
        return;
    }

    log ("Failed to restore original audio device");
    // The record stays so that a later quit can still restore the device if it comes back.
    fallBackFromCable (original);
}
