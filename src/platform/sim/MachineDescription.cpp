/*
 * Builds the simulated machine from built-in defaults and an optional JSON description. fromFile
 * checks the file size before reading and hands the text to fromJson. fromJson refuses text that
 * is too large or nested too deeply before parsing, then lays each recognised field over
 * defaultMachine(). On any refusal or parse failure it returns the defaults and sets error.
 * readPlayer lays the player object over the player settings in the same way.
 */
#include "platform/sim/MachineDescription.h"

#include "base/JsonNesting.h"
#include "platform/ShellFolders.h"

#include <algorithm>

namespace platform::sim
{
    MachineDescription MachineDescription::defaultMachine()
    {
        MachineDescription d;
        // Fields in declaration order: no id, active, full volume, not muted.
        d.endpoints.push_back ({ "Speakers (Realtek(R) Audio)", {}, true, 1.0f, false });
        d.defaultEndpointName = "Speakers (Realtek(R) Audio)";
        return d;
    }

    juce::File MachineDescription::descriptionFile()
    {
        const auto folder = platform::getDataFolder();
        // Gives an empty File when the data folder is unknown, so callers can test for that before
        // reading.
        return folder == juce::File() ? juce::File() : folder.getChildFile ("torvelin_machine.json");
    }

    namespace
    {
        PlayerSettings readPlayer (const juce::var& v, PlayerSettings p)
        {
            // Anything other than an object leaves the settings passed in unchanged.
            if (! v.isObject())
                return p;

            const auto type = v.getProperty ("type", "").toString();
            // An unknown or missing type keeps the current kind.
            if (type == "sine")
                p.kind = PlayerSettings::Kind::sine;
            else if (type == "wav" || type == "file")
                p.kind = PlayerSettings::Kind::wavFile;
            else if (type == "silence")
                p.kind = PlayerSettings::Kind::silence;

            p.frequency = (double) v.getProperty ("frequency", p.frequency);
            p.amplitude = (float) (double) v.getProperty ("amplitude", (double) p.amplitude);
            p.loop = (bool) v.getProperty ("loop", p.loop);

            const auto file = v.getProperty ("file", "").toString();
            // A relative path is ignored, keeping the previous file.
            if (file.isNotEmpty() && juce::File::isAbsolutePath (file))
                p.file = juce::File (file);

            return p;
        }
    } // namespace

    MachineDescription MachineDescription::fromFile (const juce::File& file, juce::String* error)
    {
        // The size is checked before loading, so an oversized file is never read; maxJsonBytes /
        // 1024 makes the message say 1024 KB.
        if (file.getSize() > maxJsonBytes)
        {
            if (error != nullptr)
                *error = "the description is larger than " + juce::String (maxJsonBytes / 1024) + " KB";
            return defaultMachine();
        }
        return fromJson (file.loadFileAsString(), error);
    }

    MachineDescription MachineDescription::fromJson (const juce::String& json, juce::String* error)
    {
        auto d = defaultMachine();

        // refuse returns d as it stands, which is still the default machine because refuse is used
        // only before any field is applied.
        const auto refuse = [&] (const juce::String& why)
        {
            if (error != nullptr)
                *error = why;
            return d;
        };

        if ((juce::int64) json.getNumBytesAsUTF8() > maxJsonBytes)
            return refuse ("the description is larger than " + juce::String (maxJsonBytes / 1024) + " KB");
        // Measured on the raw text, so over-deep input never reaches juce::JSON::parse.
        if (deepestJsonNesting (json, maxJsonDepth) > maxJsonDepth)
            return refuse ("the description is nested deeper than " + juce::String (maxJsonDepth) + " levels");

        juce::var root;
        const auto result = juce::JSON::parse (json, root);

        if (result.failed() || ! root.isObject())
        {
            if (error != nullptr)
                *error = result.failed() ? result.getErrorMessage() : juce::String ("the description is not a JSON object");
            return d;
        }

        // A present endpoints array replaces the default list entirely, even when it is empty, and
        // clears the default name unless "default" supplies one below.
        if (auto* list = root.getProperty ("endpoints", {}).getArray())
        {
            d.endpoints.clear();
            for (auto& e : *list)
            {
                EndpointDescription ep;
                // An entry may be a bare name string; for one, getProperty on a non-object returns
                // its fallback, so the id is empty and the flags keep their defaults. Entries
                // without a name are skipped.
                ep.name = e.isString() ? e.toString() : e.getProperty ("name", "").toString();
                if (ep.name.isEmpty())
                    continue;
                ep.id = e.getProperty ("id", "").toString();
                ep.active = (bool) e.getProperty ("active", true);
                // Clamped to 0..1, so 1.5 becomes 1.
                ep.volume = juce::jlimit (0.0f, 1.0f, (float) (double) e.getProperty ("volume", 1.0));
                ep.muted = (bool) e.getProperty ("muted", false);
                d.endpoints.push_back (ep);
            }
            d.defaultEndpointName = {};
        }

        d.cable = (bool) root.getProperty ("cable", d.cable);
        d.flexAsioInstalled = (bool) root.getProperty ("flexAsio", d.flexAsioInstalled);

        if (auto* drivers = root.getProperty ("asioDrivers", {}).getArray())
            for (auto& name : *drivers)
                if (name.toString().isNotEmpty() && ! name.toString().containsAnyOf ("\\/"))
                    d.otherAsioDrivers.add (name.toString());

        d.defaultEndpointName = root.getProperty ("default", d.defaultEndpointName).toString();
        d.player = readPlayer (root.getProperty ("player", {}), d.player);

        // Only an absolute path: a relative one would land wherever the process happens to run.
        const auto recordings = root.getProperty ("recordings", "").toString();
        if (recordings.isNotEmpty() && juce::File::isAbsolutePath (recordings) && ! juce::File (recordings).isRoot())
            d.recordingsFolder = juce::File (recordings);

        // Clamped to between 1 second and an hour, so 0 becomes 1 and 7200 becomes 3600.
        d.maxRecordSeconds = juce::jlimit (1.0, 3600.0, (double) root.getProperty ("maxRecordSeconds", d.maxRecordSeconds));
        return d;
    }
} // namespace platform::sim
