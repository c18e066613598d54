#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace platform::sim
{
    /** What the simulated player plays into the current default playback endpoint. */
    struct PlayerSettings
    {
        enum class Kind
        {
            silence,
            sine,
            wavFile
        };

        Kind kind = Kind::silence;
        double frequency = 440.0; // sine
        float amplitude = 0.25f;  // sine peak, or gain applied to the file
        juce::File file;          // wavFile: any format JUCE reads; played in a loop when loop is set
        bool loop = true;

        /** Faults for the glitch detector: a click is one sample jumped to +1 then
            back; a dropout is a run of exact zeros. Positions count frames from the
            player's start. */
        std::vector<int64_t> clicksAt;
        struct Dropout
        {
            int64_t start = 0;
            int64_t length = 0;
        };
        std::vector<Dropout> dropouts;
    };

    /** One playback endpoint of the simulated machine. */
    struct EndpointDescription
    {
        juce::String name;
        juce::String id; // generated when empty
        bool active = true;
        float volume = 1.0f;
        bool muted = false;
    };

    /** The machine: its playback endpoints (in enumeration order), the virtual cable,
        the ASIO drivers, the player and where recordings go.

        A person on Linux may describe it in "torvelin_machine.json" in the data
        folder, for example:
        {
          "endpoints": [ { "name": "Speakers (Realtek(R) Audio)" },
                         { "name": "Headphones (USB Audio)", "active": false } ],
          "cable": true, "flexAsio": true, "asioDrivers": [ "ASIO4ALL v2" ],
          "default": "Speakers (Realtek(R) Audio)",
          "player": { "type": "sine", "frequency": 440, "amplitude": 0.25 },
          "recordings": "/tmp/torvelin-recordings", "maxRecordSeconds": 60
        }
        Missing fields take the values of defaultMachine(). */
    struct MachineDescription
    {
        std::vector<EndpointDescription> endpoints;
        bool cable = true;              // the "Hi-Fi Cable Input" endpoint, listed before the others
        bool flexAsioInstalled = true;  // the HKLM FlexASIO key and ASIO driver entry
        juce::StringArray otherAsioDrivers;
        juce::String defaultEndpointName; // empty: the first active endpoint
        PlayerSettings player;
        juce::File recordingsFolder;    // where each endpoint's recording is written when a device stops; none when empty
        double maxRecordSeconds = 30.0; // per endpoint; older audio is dropped beyond it

        /** A cable, "Speakers (Realtek(R) Audio)" as the default, FlexASIO installed, a silent player. */
        static MachineDescription defaultMachine();

        /** Reads the JSON form above. Fields that are missing keep their defaults;
            returns the default machine with an error text when the text does not
            parse, or is longer or nested deeper than any description needs (the
            parser recurses once per level, so depth alone could exhaust the stack). */
        static MachineDescription fromJson (const juce::String& json, juce::String* error = nullptr);

        /** fromJson on a file's text; a file over maxJsonBytes is not even read. */
        static MachineDescription fromFile (const juce::File& file, juce::String* error = nullptr);

        static constexpr juce::int64 maxJsonBytes = 1024 * 1024;
        static constexpr int maxJsonDepth = 32;

        static juce::File descriptionFile(); // "torvelin_machine.json" in the data folder (empty File when unknown)
    };

    /** The friendly names the simulated cable uses. */
    inline const char* const cableRenderName = "Hi-Fi Cable Input (VB-Audio Hi-Fi Cable)";
    inline const char* const cableCaptureName = "Hi-Fi Cable Output (VB-Audio Hi-Fi Cable)";
} // namespace platform::sim
