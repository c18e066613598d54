#pragma once

#include "platform/AudioSystem.h"
#include "platform/Registry.h"
#include "platform/sim/MachineDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace platform::sim
{
    class EndpointBus;
    class NotificationThread;
    class SignalPlayer;
    class SimAudioDevice;

    /** How started simulated devices get their blocks. */
    enum class ClockMode
    {
        realTime, // a device thread per started device, one block per block duration
        manual    // nothing runs until pumpBlocks is called (deterministic tests)
    };

    /** The simulated Windows machine behind platform::audioSystem() and
        platform::registry(): playback endpoints with volume and mute, the default
        endpoint per role, the registry, the virtual cable, a player, a recorder per
        endpoint, and the knobs tests turn.

        Audio moves only while a simulated device runs. For each block of a started
        device: the player writes into the current multimedia default endpoint; the
        device's input endpoint (the cable, for FlexASIO's loopback) is consumed and
        delivered as input; the callback runs; its output is mixed into the output
        endpoint; then every other endpoint consumes the block. Whatever an endpoint
        consumes is appended to its recording (before the endpoint's own volume).

        Volume and mute changes reach registered clients on one "COM" thread.

        Create one with create(); install it with installMachine (or, in tests,
        ScopedSimulatedMachine). Every method is [any thread] except the audio
        thread, unless it says otherwise. */
    class SimulatedMachine : public AudioSystem,
                             public Registry,
                             public std::enable_shared_from_this<SimulatedMachine>
    {
    public:
        static std::shared_ptr<SimulatedMachine> create (const MachineDescription& = MachineDescription::defaultMachine(),
                                                         ClockMode = ClockMode::manual);
        ~SimulatedMachine() override;

        static constexpr int always = std::numeric_limits<int>::max(); // a failure count that never runs out
        inline static const juce::String defaultOpenError = "FlexASIO: PortAudio error: Unanticipated host error";

        //==============================================================================
        // AudioSystem
        HResult createEnumerator() override;
        HResult getActivePlaybackEndpoints (std::vector<AudioEndpoint>&) override;
        HResult getDefaultPlaybackEndpoint (DeviceRole, AudioEndpoint&) override;
        HResult createPolicyConfig() override;
        HResult setDefaultPlaybackEndpoint (const juce::String& endpointId, DeviceRole) override;
        HResult activateEndpointVolume (const juce::String& endpointId, std::unique_ptr<EndpointVolume>&) override;
        HResult activateRenderStream (const juce::String& endpointId, std::unique_ptr<RenderStream>&) override;

        // Registry
        HResult openKey (RegistryHive, const juce::String& keyPath, RegistryAccess) override;
        HResult queryString (RegistryHive, const juce::String& keyPath, const juce::String& valueName, juce::String* data) override;
        HResult setString (RegistryHive, const juce::String& keyPath, const juce::String& valueName, const juce::String& data) override;
        HResult deleteValue (RegistryHive, const juce::String& keyPath, const juce::String& valueName) override;
        HResult getSubkeyNames (RegistryHive, const juce::String& keyPath, juce::StringArray&) override;

        //==============================================================================
        // Endpoints

        /** Plugs in a new endpoint at the end of the enumeration order; returns its ID. */
        juce::String addEndpoint (const juce::String& name, bool active = true);
        /** Plugs an endpoint in (true) or pulls it out (false). A default that goes
            inactive moves to the first active endpoint, as Windows does. */
        void setEndpointActive (const juce::String& id, bool active);
        void removeEndpoint (const juce::String& id);
        /** Uninstalls the cable: its playback endpoint and capture side are gone. */
        void removeCable();
        /** Makes an endpoint's friendly name unreadable (enumerations pass it over). */
        void setNameReadable (const juce::String& id, bool readable);

        /** The ID of the first endpoint (active or not) whose name is exactly this; empty when none. */
        juce::String endpointId (const juce::String& exactName) const;
        juce::String endpointName (const juce::String& id) const;
        juce::String cableId() const; // empty when the cable is not installed
        juce::StringArray activeEndpointNames() const;
        juce::String defaultEndpointId (DeviceRole) const;

        //==============================================================================
        // Volume, as the user's volume keys change it (registered clients are told)
        void setVolume (const juce::String& id, float level);
        void setMute (const juce::String& id, bool muted);
        float getVolume (const juce::String& id) const;
        bool isMuted (const juce::String& id) const;
        /** Returns once every notification queued so far has been delivered. */
        void flushNotifications();
        /** Runs the action once, on the reading thread, right after the next read of
            an endpoint's level through its volume control: a change the user makes
            between a reader's look and its use of what it saw. */
        void afterNextVolumeRead (std::function<void()> action);
        /** For the volume controls: takes the pending action, if any. */
        std::function<void()> takeVolumeReadAction();

        //==============================================================================
        // FlexASIO and the ASIO driver list
        void setFlexAsioInstalled (bool);
        /** The next count FlexASIO opens fail with the error text (after reading the file). */
        void failNextOpens (int count, const juce::String& errorText = defaultOpenError);
        void setDeviceLatencies (int inputSamples, int outputSamples); // reported by every simulated device

        struct OpenRecord
        {
            juce::String error;               // empty: opened
            juce::String inputDevice;         // as FlexASIO.toml named them
            juce::String outputDevice;
            bool cableStreamRunning = false;  // a render stream (the primer) was running on the cable
            int bufferSize = 0;
            double sampleRate = 0;
        };
        std::vector<OpenRecord> flexAsioOpens() const;

        /** Called by the FlexASIO device's showControlPanel, on the caller's thread. */
        void setControlPanelHandler (std::function<void()>);
        int controlPanelShowCount() const;

        //==============================================================================
        // Failures: each fails the next count calls of that step with the code
        void failEnumeratorCreation (int count, HResult = hr::classNotRegistered);
        void failEnumeration (int count, HResult = hr::fail);
        void failActivation (int count, HResult = hr::deviceInvalidated); // endpoint volume and render streams
        void failRenderInitialize (int count, HResult = hr::deviceInUse);
        void failNotifyRegistration (int count, HResult = hr::fail);
        void failPolicyCreation (int count, HResult = hr::classNotRegistered);
        void failSetDefault (DeviceRole, int count, HResult = hr::fail);
        void denyRegistryWrites (bool);

        // Registry keys (values are set through the Registry calls)
        void createRegistryKey (RegistryHive, const juce::String& keyPath);
        void deleteRegistryKey (RegistryHive, const juce::String& keyPath); // with its subkeys

        //==============================================================================
        // Player and recorder
        void setPlayer (const PlayerSettings&);
        /** What the endpoint played (consumed) so far, before its volume; 2 channels. */
        juce::AudioBuffer<float> recording (const juce::String& endpointId) const;
        void clearRecordings();
        bool writeRecording (const juce::String& endpointId, const juce::File& wavFile) const;
        bool renderStreamRunningOn (const juce::String& endpointId) const;

        //==============================================================================
        // Clock
        ClockMode clockMode() const noexcept { return mode; }
        /** Manual clock: runs n blocks of every started device on the calling thread. */
        void pumpBlocks (int n);
        int startedDeviceCount() const;

        //==============================================================================
        // For the simulated devices and streams only
        struct Endpoint;
        void deviceStarted (SimAudioDevice*);
        void deviceStopped (SimAudioDevice*);
        /** One block of the device's clock (see the class comment). [device thread] */
        void runDeviceBlock (SimAudioDevice&);
        /** Records a FlexASIO open; returns its error text (the device's own, or the failNextOpens one). */
        juce::String recordFlexAsioOpen (OpenRecord);
        bool isActiveRenderName (const juce::String& exactName) const;
        juce::StringArray activeCaptureNames() const;
        std::pair<int, int> deviceLatencies() const;
        void showControlPanel();
        void writeRecordingToFolder (const juce::String& endpointId) const;
        /** The ID of the first active endpoint whose name is exactly this; empty when none. */
        juce::String activeEndpointId (const juce::String& exactName) const;
        const MachineDescription& description() const noexcept { return desc; }

    private:
        SimulatedMachine (const MachineDescription&, ClockMode);

        struct Knob
        {
            int count = 0;
            HResult code = hr::fail;
        };
        struct RegistryKey
        {
            juce::String path;
            std::map<juce::String, std::pair<juce::String, juce::String>> values; // lower-case name -> (name, data)
        };
        struct RegistryHiveData
        {
            std::map<juce::String, RegistryKey> keys; // lower-case path -> key
            juce::StringArray creationOrder;          // lower-case paths
        };

        static bool take (Knob&, HResult& code);
        Endpoint* findById (const juce::String&) const;
        HResult activate (const juce::String& endpointId, Endpoint*&); // the activation knob, then the endpoint's state
        juce::String addEndpointLocked (const EndpointDescription&);
        void fixDefaults();
        void notifyClients (Endpoint&);
        void topUpPlayer (int frames);
        RegistryKey* findKey (RegistryHive, const juce::String& path);
        bool attachVolumeClient (const juce::String& id, VolumeNotificationClient*);
        void detachVolumeClient (const juce::String& id, VolumeNotificationClient*);
        void streamStarted (const juce::String& id, int delta);

        const MachineDescription desc;
        const ClockMode mode;
        const int maxRecordFrames;

        mutable std::recursive_mutex lock;
        std::vector<std::unique_ptr<Endpoint>> endpoints;
        std::map<DeviceRole, juce::String> defaults;
        int nextEndpointNumber = 1;

        RegistryHiveData hives[2];
        bool registryWritesDenied = false;

        Knob enumeratorKnob, enumerationKnob, activationKnob, renderInitKnob, notifyKnob, policyKnob;
        std::map<DeviceRole, Knob> setDefaultKnobs;
        Knob openKnob;
        juce::String openError;
        std::vector<OpenRecord> opens;
        int latencyIn = 0, latencyOut = 0;
        std::function<void()> controlPanelHandler;
        std::function<void()> volumeReadAction;
        int controlPanelCount = 0;

        std::unique_ptr<SignalPlayer> player;
        juce::String playerTarget;
        std::shared_ptr<EndpointBus> playerBus;
        int playerWriter = 0;
        juce::AudioBuffer<float> playerScratch;

        std::recursive_mutex pumpLock;
        std::vector<SimAudioDevice*> startedDevices;
        std::unique_ptr<NotificationThread> notifier;

        friend class SimEndpointVolume;
        friend class SimRenderStream;
    };

    /** The installed machine; installs one from MachineDescription::descriptionFile()
        (or the default machine) with the real-time clock on first use. [any thread] */
    std::shared_ptr<SimulatedMachine> installedMachine();

    /** Replaces the installed machine (nullptr: the next use installs the default
        again) and returns the one that was installed, which may be nullptr. */
    std::shared_ptr<SimulatedMachine> installMachine (std::shared_ptr<SimulatedMachine>);
} // namespace platform::sim
