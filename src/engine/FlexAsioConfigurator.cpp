/*
 * Writes FlexASIO.toml in the user profile so that the driver captures from a virtual cable's
 * loopback and plays to a physical endpoint. configure() first checks the registry install keys.
 * It then picks the cable and an output: headphones first, then speakers, then a second listing's
 * first non-virtual endpoint. It rewrites the file only when the file's bytes differ from
 * buildConfigText. Every step reports through log(), which appends under a mutex to
 * flexasio_config.log in the data folder; the file is opened on the first line and again after
 * resetLogForTesting.
 */
#include "engine/FlexAsioConfigurator.h"

#include "platform/Com.h"
#include "platform/Platform.h"
#include "platform/ShellFolders.h"
#include "platform/TomlString.h"

#include <cstring>
#include <fstream>
#include <mutex>

namespace
{
    // Appended to the cable's name for the input device line, which names the cable's loopback
    // capture.
    const juce::String loopbackSuffix (" [Loopback]");

    // Shared log state; reopen asks the next log() call to close the stream, so the file is opened
    // afresh.
    struct ConfigLog
    {
        std::mutex lock;
        std::ofstream stream;
        bool reopen = false;
    };

    // Never destroyed, so that a line logged during static destruction still finds it.
    ConfigLog& configLog()
    {
        static auto* log = new ConfigLog();
        return *log;
    }

    std::vector<platform::AudioEndpoint> listEndpoints (platform::HResult& result)
    {
        // COM stays initialised only for the scope of the listing; the HResult out-parameter
        // carries the listing's result, and the vector holds the endpoints it filled.
        platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);
        std::vector<platform::AudioEndpoint> endpoints;
        result = platform::audioSystem().getActivePlaybackEndpoints (endpoints);
        return endpoints;
    }

    // Matched anywhere in the name with letter case ignored, so "USB Headphones" and "headphones
    // (2)" both count.
    bool isHeadphoneName (const juce::String& name) { return name.containsIgnoreCase ("Headphone"); }

    // The name goes through platform::toTomlBasicString, so it is written as a TOML string value.
    juce::String deviceLine (const juce::String& name) { return "device = " + platform::toTomlBasicString (name); }

    // Logs the count, then "  [i] name" + the first text classify returns for each
    // endpoint with a name; further texts it returns follow as lines of their own.
    template <typename Log, typename Classify>
    void logEndpoints (const std::vector<platform::AudioEndpoint>& endpoints, Log&& log, Classify&& classify)
    {
        log ("Found " + juce::String ((int) endpoints.size()) + " active output devices:");

        for (size_t i = 0; i < endpoints.size(); ++i)
        {
            // Endpoints with unreadable names get no line, but the count above still includes them
            // and the indices stay those of the full vector.
            if (! endpoints[i].nameReadable)
                continue;

            const auto lines = classify (endpoints[i].friendlyName);
            // classify must return at least one text, because lines[0] is read for every named
            // endpoint.
            log ("  [" + juce::String ((int) i) + "] " + endpoints[i].friendlyName + lines[0]);
            for (int l = 1; l < lines.size(); ++l)
                log (lines[l]);
        }
    }
} // namespace

void FlexAsioConfigurator::log (const juce::String& line)
{
    auto& l = configLog();
    std::lock_guard<std::mutex> guard (l.lock);

    // This is set by resetLogForTesting; closing the stream here makes the check below open the
    // file again.
    if (l.reopen)
    {
        l.stream.close();
        l.reopen = false;
    }

    if (! l.stream.is_open())
    {
        // No application-data folder means no log file, never one at the filesystem root.
        const auto folder = platform::getDataFolder();
        if (folder == juce::File())
            return;

        platform::createFolder (folder);
        // Append mode keeps the lines of earlier runs, and binary mode writes each '\n' unchanged.
        l.stream.open (folder.getChildFile ("flexasio_config.log").getFullPathName().toStdString(),
                       std::ios::out | std::ios::app | std::ios::binary);
        if (! l.stream.is_open())
            return;
    }

    l.stream << line.toStdString() << '\n';
    // Flushed after each line, so the file holds everything logged so far.
    l.stream.flush();
}

void FlexAsioConfigurator::resetLogForTesting()
{
    auto& l = configLog();
    std::lock_guard<std::mutex> guard (l.lock);
    // Only sets the flag; the close happens in the next log() call, under the same lock.
    l.reopen = true;
}

bool FlexAsioConfigurator::isFlexAsioInstalled()
{
    auto& registry = platform::registry();
    using platform::RegistryAccess;
    using platform::RegistryHive;

    // Either key is enough: the native one or its WOW64 counterpart.
    return platform::succeeded (registry.openKey (RegistryHive::localMachine, platform::keys::flexAsio, RegistryAccess::read))
        || platform::succeeded (registry.openKey (RegistryHive::localMachine, platform::keys::flexAsioWow64, RegistryAccess::read));
}

bool FlexAsioConfigurator::isVirtualDevice (const juce::String& name)
{
    // A substring match with case ignored, on the same two names that findVirtualCable searches
    // for.
    return name.containsIgnoreCase ("Hi-Fi Cable") || name.containsIgnoreCase ("VB-Audio");
}

juce::String FlexAsioConfigurator::findVirtualCable()
{
    platform::HResult result;
    const auto endpoints = listEndpoints (result);

    // Name order outranks endpoint order: an endpoint matching the first name wins over an earlier
    // endpoint that matches only the second.
    for (auto* wanted : { "Hi-Fi Cable", "VB-Audio" })
        for (auto& e : endpoints)
            if (e.nameReadable && e.friendlyName.containsIgnoreCase (wanted))
                return e.friendlyName;

    return {};
}

juce::String FlexAsioConfigurator::findPhysicalOutputDevice()
{
    log ("Searching for physical output device (headphones preferred)...");

    platform::HResult result;
    const auto endpoints = listEndpoints (result);
    juce::String headphones, speakers;

    // On a failed listing nothing is logged and both choices stay empty, which leads to the
    // warning below.
    if (platform::succeeded (result))
        logEndpoints (endpoints, log, [&] (const juce::String& name) -> juce::StringArray
        {
            if (isVirtualDevice (name))
                return { " (VIRTUAL - skipped)" };

            // Only the first headphone endpoint and the first other physical endpoint are kept;
            // later ones are only logged.
            auto& choice = isHeadphoneName (name) ? headphones : speakers;
            if (choice.isEmpty())
                choice = name;
            return { isHeadphoneName (name) ? " (HEADPHONES)" : " (PHYSICAL)" };
        });

    // Headphones win even when speakers come first in the list: for [0] Speakers and [1]
    // Headphones, [1] is returned.
    if (headphones.isNotEmpty())
    {
        log ("*** USING HEADPHONES: " + headphones);
        return headphones;
    }

    if (speakers.isNotEmpty())
    {
        log ("*** USING SPEAKERS: " + speakers);
        return speakers;
    }

    log ("WARNING: No physical output device found!");
    return {};
}

juce::String FlexAsioConfigurator::findOutputDevice()
{
    platform::ScopedComInitialiser com (platform::ComApartment::singleThreaded);
    auto& audio = platform::audioSystem();

    // Unlike listEndpoints, this path checks enumerator creation itself and logs that failure.
    if (platform::failed (audio.createEnumerator()))
    {
        log ("Failed to create MMDeviceEnumerator");
        return {};
    }

    std::vector<platform::AudioEndpoint> endpoints;
    if (platform::failed (audio.getActivePlaybackEndpoints (endpoints)))
        return {};

    juce::String result, fallback;
    // The first non-virtual endpoint becomes the result, and the first virtual one is kept as the
    // fallback.
    logEndpoints (endpoints, log, [&] (const juce::String& name) -> juce::StringArray
    {
        if (isVirtualDevice (name))
        {
            if (fallback.isEmpty())
                fallback = name;
            return { " (VIRTUAL - skipped)" };
        }

        if (result.isNotEmpty())
            return { " (PHYSICAL)" };

        result = name;
        // The second text is logged on its own line under the chosen endpoint.
        return { " (PHYSICAL)", "    -> Selected as output device" };
    });

    if (result.isNotEmpty())
        return result;

    if (fallback.isNotEmpty())
    {
        log ("WARNING: No physical output device found, using fallback: " + fallback);
        return fallback;
    }

    log ("ERROR: No output devices found at all!");
    return {};
}

juce::File FlexAsioConfigurator::getConfigPath()
{
    const auto profile = platform::getSpecialFolder (platform::SpecialFolder::profile);
    // An empty profile folder gives an empty path, which callers treat as having no config
    // location.
    return profile == juce::File() ? juce::File() : profile.getChildFile ("FlexASIO.toml");
}

bool FlexAsioConfigurator::isConfigCurrent (const juce::String& cable, const juce::String& output)
{
    const auto path = getConfigPath();
    if (path == juce::File() || ! path.existsAsFile())
        return false;

    // Byte for byte what would be written: a file that names the right devices
    // but another backend, buffer or channel count keeps FlexASIO from opening.
    juce::MemoryBlock onDisk;
    if (! path.loadFileAsData (onDisk))
        return false;

    const auto wanted = buildConfigText (cable, output).toStdString();
    // Raw bytes are compared, CR LF ends included, so a file that differs only in its line ends
    // counts as stale.
    return onDisk.getSize() == wanted.size() && std::memcmp (onDisk.getData(), wanted.data(), wanted.size()) == 0;
}

juce::String FlexAsioConfigurator::buildConfigText (const juce::String& cable, const juce::String& output)
{
    const char* const lines[] = {
        "# FlexASIO Configuration for TORVELIN",
        "# Captures from virtual cable, outputs to current Windows default device",
        "",
        "backend = \"Windows WASAPI\"",
        "bufferSizeSamples = 512",
        "",
        "[input]",
        "# Capture audio sent TO the virtual cable (from other apps)",
        nullptr, // input device
        "wasapiExclusiveMode = false",
        "wasapiAutoConvert = true",
        "channels = 2",
        "",
        "[output]",
        "# Output to current Windows default device",
        nullptr, // output device
        "wasapiExclusiveMode = false",
        "wasapiAutoConvert = true",
        "channels = 2",
    };

    juce::String text;
    int deviceLines = 0;

    for (auto* line : lines)
    {
        if (line != nullptr)
            text << line;
        else
            text << deviceLine (deviceLines++ == 0 ? cable + loopbackSuffix : output);

        text << "\r\n"; // FlexASIO.toml has CR LF line ends on every platform
    }

    return text;
}

bool FlexAsioConfigurator::writeConfig (const juce::String& cable, const juce::String& output)
{
    const auto path = getConfigPath();
    log ("Writing FlexASIO config to: " + path.getFullPathName());

    const auto text = buildConfigText (cable, output).toStdString();

    juce::FileOutputStream out (path);
    // The stream opens the existing file, and setPosition(0) with truncate drops the old content
    // so that a shorter text leaves no tail.
    if (path == juce::File() || ! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
    {
        log ("ERROR: Failed to open config file for writing");
        return false;
    }

    out.write (text.data(), text.size());
    out.flush();

    // The stream's status after the flush reports a failed write or flush.
    if (out.getStatus().failed())
    {
        log ("ERROR: Failed to write config file");
        return false;
    }

    log ("FlexASIO configuration written successfully");
    log ("  Input (Loopback): " + cable + loopbackSuffix);
    log ("  Output: " + output);
    return true;
}

bool FlexAsioConfigurator::configure()
{
    log ("=== FlexAsioConfigurator::configure() ===");

    if (! isFlexAsioInstalled())
    {
        log ("FlexASIO is not installed - cannot configure");
        return false;
    }

    log ("FlexASIO is installed");

    // Both searches run before the cable check, so the endpoint listing is logged even when no
    // cable is present.
    const auto cable = findVirtualCable();
    auto output = findPhysicalOutputDevice();

    if (cable.isEmpty())
    {
        log ("ERROR: Hi-Fi Cable not found!");
        log ("Please install VB-Audio Hi-Fi Cable from https://vb-audio.com/Cable/");
        return false;
    }

    if (output.isEmpty())
    {
        log ("WARNING: Could not get Windows default device, falling back to physical device search");
        // Lists the endpoints again and takes the first non-virtual one, or else the first virtual
        // one.
        output = findOutputDevice();

        if (output.isEmpty())
        {
            log ("ERROR: No output device found");
            return false;
        }

        // The fallback can only be a virtual device here; playing into it would
        // feed the system its own output through the loopback.
        if (isVirtualDevice (output))
        {
            log ("ERROR: No physical output device - not using virtual device as output: " + output);
            return false;
        }
    }

    log ("Found virtual cable for input: " + cable);
    log ("Using output: " + output);

    // An empty path fails here, with its own message, before any compare or write.
    if (getConfigPath() == juce::File())
    {
        log ("ERROR: User profile folder not found - cannot write FlexASIO.toml");
        return false;
    }

    // A matching file returns true without being touched, so its contents and timestamp stay as
    // they were.
    if (isConfigCurrent (cable, output))
    {
        log ("Config already correct - skipping write for faster startup");
        return true;
    }

    // The result is writeConfig's, which is false when opening, truncating or writing failed.
    return writeConfig (cable, output);
}
