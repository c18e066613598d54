/*
 * Models a machine's audio endpoints, default-device roles, a two-hive registry and a signal
 * player, with state guarded by one recursive mutex so locked methods can call one another. Tests
 * arm Knob counters through the fail* methods so that the next N calls of a matching operation
 * return a chosen HResult. Each endpoint owns an EndpointBus. In manual clock mode pumpBlocks
 * drives every started SimAudioDevice one block at a time, first topping up the player on the
 * multimedia default and then consuming the other active buses. installedMachine creates one
 * process-wide instance on first use, and installMachine can replace it.
 */
#include "platform/sim/SimulatedMachine.h"

#include "base/DebugLog.h"
#include "platform/Platform.h"
#include "platform/sim/EndpointBus.h"
#include "platform/sim/NotificationThread.h"
#include "platform/sim/SignalPlayer.h"
#include "platform/sim/SimAudioDevice.h"
#include "platform/sim/SimEndpoint.h"
#include "platform/sim/SimEndpointVolume.h"
#include "platform/sim/SimRenderStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>

namespace platform::sim
{
    namespace
    {
        // The single rate used by the player, by every bus's record limit and by written WAV
        // files; for example, maxRecordSeconds of 10 gives maxRecordFrames of 480000.
        constexpr double busRate = 48000.0;

        // A case-insensitive substring test, so any endpoint name containing the phrase counts as
        // a cable.
        bool isCableName (const juce::String& name) { return name.containsIgnoreCase ("Hi-Fi Cable Input"); }
        // Every hive other than localMachine maps to slot 1, so hives has exactly two slots.
        int hiveIndex (RegistryHive h) { return h == RegistryHive::localMachine ? 0 : 1; }
        // Registry paths compare case-insensitively and ignore outer backslashes, so
        // "\\Software\\X\\" and "software\\x" name the same key.
        juce::String normalisedKey (const juce::String& path) { return path.trimCharactersAtStart ("\\").trimCharactersAtEnd ("\\").toLowerCase(); }
    } // namespace

    // Returns a shared_ptr because activateEndpointVolume and activateRenderStream call
    // shared_from_this, which needs the machine to already be owned by one.
    std::shared_ptr<SimulatedMachine> SimulatedMachine::create (const MachineDescription& d, ClockMode m)
    {
        return std::shared_ptr<SimulatedMachine> (new SimulatedMachine (d, m));
    }

    SimulatedMachine::SimulatedMachine (const MachineDescription& d, ClockMode m)
        : desc (d),
          mode (m),
          maxRecordFrames ((int) (busRate * d.maxRecordSeconds)),
          notifier (std::make_unique<NotificationThread>())
    {
        // The cable is added before the listed endpoints only when the description asks for one
        // and no listed name already contains the cable phrase. Being first and active, it becomes
        // the initial default for every role.
        const bool cableListed = std::any_of (d.endpoints.begin(), d.endpoints.end(), [] (auto& e) { return isCableName (e.name); });
        if (d.cable && ! cableListed)
            addEndpointLocked ({ cableRenderName, {}, true, 1.0f, false });

        for (auto& e : d.endpoints)
            addEndpointLocked (e);

        // The named default is applied to all three roles only when it is an existing active
        // endpoint; otherwise the defaults filled in by addEndpointLocked are kept.
        if (auto* e = findById (endpointId (d.defaultEndpointName)); e != nullptr && e->active)
            for (auto role : { DeviceRole::console, DeviceRole::multimedia, DeviceRole::communications })
                defaults[role] = e->id;
        fixDefaults();

        // Both base keys exist from the start, so opening them succeeds even when no drivers are
        // listed; each extra driver becomes a subkey of asioDrivers.
        createRegistryKey (RegistryHive::localMachine, keys::asioDrivers);
        createRegistryKey (RegistryHive::currentUser, keys::run);
        setFlexAsioInstalled (d.flexAsioInstalled);
        for (auto& name : d.otherAsioDrivers)
            createRegistryKey (RegistryHive::localMachine, juce::String (keys::asioDrivers) + "\\" + name);

        setPlayer (d.player);
    }

    SimulatedMachine::~SimulatedMachine()
    {
        // Destroys the notifier in the body, before any other member is destroyed.
        notifier.reset();
    }

    // A count of zero or less means disarmed; the always sentinel is never decremented. For
    // example, a count of 2 makes the next two calls return true with k.code, and the third
    // returns false.
    bool SimulatedMachine::take (Knob& k, HResult& code)
    {
        if (k.count <= 0)
            return false;
        if (k.count != always)
            --k.count;
        code = k.code;
        return true;
    }

    SimulatedMachine::Endpoint* SimulatedMachine::findById (const juce::String& id) const
    {
        // An empty id never matches; addEndpointLocked never stores an empty id, so an empty
        // default role resolves to "not found".
        if (id.isEmpty())
            return nullptr;
        for (auto& e : endpoints)
            if (e->id == id)
                return e.get();
        return nullptr;
    }

    juce::String SimulatedMachine::addEndpointLocked (const EndpointDescription& d)
    {
        // Takes the lock itself, so both the constructor and addEndpoint can call it.
        std::lock_guard<std::recursive_mutex> l (lock);
        auto e = std::make_unique<Endpoint>();
        // A missing id is generated from the counter in hex, zero-padded to 12 digits; for
        // example, 26 ends the id in "00000000001a}".
        e->id = d.id.isNotEmpty() ? d.id
                                  : "{0.0.0.00000000}.{7e4c1d2a-51f0-4b6e-9c3d-" + juce::String::toHexString (nextEndpointNumber).paddedLeft ('0', 12) + "}";
        // The counter advances on every add, including adds with a supplied id.
        ++nextEndpointNumber;
        e->name = d.name;
        e->active = d.active;
        e->isCable = isCableName (d.name);
        e->volume = juce::jlimit (0.0f, 1.0f, d.volume);
        e->muted = d.muted;
        e->bus = std::make_shared<EndpointBus> (maxRecordFrames);
        // The id is copied before the move, because e is empty afterwards.
        const auto id = e->id;
        endpoints.push_back (std::move (e));
        // Every add re-runs fixDefaults, so the first active endpoint fills any role that is empty
        // or points at an inactive endpoint.
        fixDefaults();
        return id;
    }

    // Any role whose endpoint is missing or inactive moves to the first active endpoint in list
    // order. If none is active, the role becomes an empty id, which the lookups treat as absent; a
    // role that is still valid is never moved.
    void SimulatedMachine::fixDefaults()
    {
        juce::String firstActive;
        for (auto& e : endpoints)
            if (e->active)
            {
                firstActive = e->id;
                break;
            }

        for (auto role : { DeviceRole::console, DeviceRole::multimedia, DeviceRole::communications })
        {
            auto* current = findById (defaults[role]);
            if (current == nullptr || ! current->active)
                defaults[role] = firstActive;
        }
    }

    //==============================================================================
    HResult SimulatedMachine::createEnumerator()
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        HResult code;
        return take (enumeratorKnob, code) ? code : hr::ok;
    }

    HResult SimulatedMachine::getActivePlaybackEndpoints (std::vector<AudioEndpoint>& result)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // The result is cleared first, so every failure path leaves it empty.
        result.clear();

        // Failures are checked in order: the enumerator knob first, then the enumeration knob,
        // before any endpoint is listed.
        if (auto r = createEnumerator(); failed (r))
            return r;

        HResult code;
        if (take (enumerationKnob, code))
            return code;

        for (auto& e : endpoints)
            if (e->active)
                result.push_back ({ e->id, e->nameReadable ? e->name : juce::String(), e->nameReadable });

        return hr::ok;
    }

    HResult SimulatedMachine::getDefaultPlaybackEndpoint (DeviceRole role, AudioEndpoint& result)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        result = {};
        // operator[] inserts an empty id for a role that was never set, and findById maps that to
        // nullptr, which gives notFound.
        auto* e = findById (defaults[role]);
        if (e == nullptr || ! e->active)
            return hr::notFound;
        result = { e->id, e->nameReadable ? e->name : juce::String(), e->nameReadable };
        return hr::ok;
    }

    HResult SimulatedMachine::createPolicyConfig()
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        HResult code;
        return take (policyKnob, code) ? code : hr::ok;
    }

    HResult SimulatedMachine::setDefaultPlaybackEndpoint (const juce::String& endpointId, DeviceRole role)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Checks run in order: policy creation, then the per-role knob, then the endpoint itself.
        // An unknown id gives notFound and an inactive endpoint gives deviceInvalidated.
        if (auto r = createPolicyConfig(); failed (r))
            return r;

        HResult code;
        if (take (setDefaultKnobs[role], code))
            return code;

        auto* e = findById (endpointId);
        if (e == nullptr)
            return hr::notFound;
        if (! e->active)
            return hr::deviceInvalidated;

        defaults[role] = e->id;
        return hr::ok;
    }

    // Takes no lock; its two callers hold it. The knob is checked before the lookup, so an armed
    // failure fires even for an unknown id, and endpoint is set even when it is inactive.
    HResult SimulatedMachine::activate (const juce::String& endpointId, Endpoint*& endpoint)
    {
        HResult code;
        if (take (activationKnob, code))
            return code;
        endpoint = findById (endpointId);
        if (endpoint == nullptr)
            return hr::notFound;
        return endpoint->active ? hr::ok : hr::deviceInvalidated;
    }

    HResult SimulatedMachine::activateEndpointVolume (const juce::String& endpointId, std::unique_ptr<EndpointVolume>& result)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        result.reset();
        Endpoint* e = nullptr;
        const auto r = activate (endpointId, e);
        if (succeeded (r))
            result = std::make_unique<SimEndpointVolume> (shared_from_this(), endpointId);
        return r;
    }

    HResult SimulatedMachine::activateRenderStream (const juce::String& endpointId, std::unique_ptr<RenderStream>& result)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        result.reset();
        Endpoint* e = nullptr;
        const auto r = activate (endpointId, e);
        if (succeeded (r))
            result = std::make_unique<SimRenderStream> (shared_from_this(), endpointId, e->bus);
        return r;
    }

    //==============================================================================
    SimulatedMachine::RegistryKey* SimulatedMachine::findKey (RegistryHive hive, const juce::String& path)
    {
        // Takes no lock; every caller holds it. Lookup uses the normalised path.
        auto& keys = hives[hiveIndex (hive)].keys;
        const auto it = keys.find (normalisedKey (path));
        return it == keys.end() ? nullptr : &it->second;
    }

    HResult SimulatedMachine::openKey (RegistryHive hive, const juce::String& keyPath, RegistryAccess access)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // A missing key reports fileNotFound before the write check, and read access is never
        // denied.
        if (findKey (hive, keyPath) == nullptr)
            return hr::fileNotFound;
        if (access == RegistryAccess::write && registryWritesDenied)
            return hr::accessDenied;
        return hr::ok;
    }

    HResult SimulatedMachine::queryString (RegistryHive hive, const juce::String& keyPath, const juce::String& valueName, juce::String* data)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* key = findKey (hive, keyPath);
        if (key == nullptr)
            return hr::fileNotFound;
        // Value names are stored lowercased as map keys, with the original-case name and the data
        // kept in the pair. A null data pointer only tests whether the value exists.
        const auto it = key->values.find (valueName.toLowerCase());
        if (it == key->values.end())
            return hr::fileNotFound;
        if (data != nullptr)
            *data = it->second.second;
        return hr::ok;
    }

    HResult SimulatedMachine::setString (RegistryHive hive, const juce::String& keyPath, const juce::String& valueName, const juce::String& data)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Needs an existing key, since it never creates one, and it honours denyRegistryWrites.
        if (auto r = openKey (hive, keyPath, RegistryAccess::write); failed (r))
            return r;
        findKey (hive, keyPath)->values[valueName.toLowerCase()] = { valueName, data };
        return hr::ok;
    }

    HResult SimulatedMachine::deleteValue (RegistryHive hive, const juce::String& keyPath, const juce::String& valueName)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto r = openKey (hive, keyPath, RegistryAccess::write); failed (r))
            return r;
        // Deleting a value that does not exist reports fileNotFound.
        return findKey (hive, keyPath)->values.erase (valueName.toLowerCase()) > 0 ? hr::ok : hr::fileNotFound;
    }

    HResult SimulatedMachine::getSubkeyNames (RegistryHive hive, const juce::String& keyPath, juce::StringArray& names)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        names.clear();
        if (findKey (hive, keyPath) == nullptr)
            return hr::fileNotFound;

        // Only direct children are listed, in creation order and with their original-case last
        // segment. For example, with a, a\\b and a\\b\\c, asking for "a" uses the prefix "a\\",
        // keeps "a\\b" as "b" and skips "a\\b\\c".
        const auto prefix = normalisedKey (keyPath) + "\\";
        auto& h = hives[hiveIndex (hive)];
        for (auto& path : h.creationOrder)
            if (path.startsWith (prefix) && ! path.substring (prefix.length()).containsChar ('\\'))
                names.add (h.keys[path].path.fromLastOccurrenceOf ("\\", false, false));
        return hr::ok;
    }

    // Creates each missing ancestor in turn, so "A\\B" adds "a" and then "a\\b", once each, to
    // creationOrder. Existing keys keep their path and values, and denyRegistryWrites does not
    // apply here.
    void SimulatedMachine::createRegistryKey (RegistryHive hive, const juce::String& keyPath)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto& h = hives[hiveIndex (hive)];
        const auto parts = juce::StringArray::fromTokens (keyPath.trimCharactersAtStart ("\\").trimCharactersAtEnd ("\\"), "\\", {});

        juce::String path;
        for (auto& part : parts)
        {
            path = path.isEmpty() ? part : path + "\\" + part;
            const auto norm = path.toLowerCase();
            if (h.keys.count (norm) == 0)
            {
                h.keys[norm].path = path;
                h.creationOrder.add (norm);
            }
        }
    }

    void SimulatedMachine::deleteRegistryKey (RegistryHive hive, const juce::String& keyPath)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto& h = hives[hiveIndex (hive)];
        const auto norm = normalisedKey (keyPath);

        // Walks backwards so removing index i does not shift entries still to be visited. It
        // removes the key and every descendant; a missing key is a no-op.
        for (int i = h.creationOrder.size(); --i >= 0;)
        {
            const auto path = h.creationOrder[i];
            if (path == norm || path.startsWith (norm + "\\"))
            {
                h.keys.erase (path);
                h.creationOrder.remove (i);
            }
        }
    }

    void SimulatedMachine::denyRegistryWrites (bool deny)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        registryWritesDenied = deny;
    }

    void SimulatedMachine::setFlexAsioInstalled (bool installed)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Installing creates the key with a fixed CLSID value, overwriting any earlier one.
        // Uninstalling removes both the native and the WOW64 keys with all their subkeys.
        if (installed)
        {
            createRegistryKey (RegistryHive::localMachine, keys::flexAsio);
            findKey (RegistryHive::localMachine, keys::flexAsio)->values["clsid"] = { "CLSID", "{6A1CE4D6-3C0F-4D7E-8F0A-5B2E9C1D4F37}" };
        }
        else
        {
            deleteRegistryKey (RegistryHive::localMachine, keys::flexAsio);
            deleteRegistryKey (RegistryHive::localMachine, keys::flexAsioWow64);
        }
    }

    //==============================================================================
    juce::String SimulatedMachine::addEndpoint (const juce::String& name, bool active)
    {
        // New endpoints start at full volume and unmuted.
        return addEndpointLocked ({ name, {}, active, 1.0f, false });
    }

    void SimulatedMachine::setEndpointActive (const juce::String& id, bool active)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto* e = findById (id))
        {
            e->active = active;
            // A deactivated default moves to the first active endpoint; reactivating the endpoint
            // later does not move the default back.
            fixDefaults();
        }
    }

    void SimulatedMachine::removeEndpoint (const juce::String& id)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // An unknown id removes nothing. A stream still holding the removed endpoint's bus keeps
        // it alive through its shared_ptr.
        endpoints.erase (std::remove_if (endpoints.begin(), endpoints.end(), [&] (auto& e) { return e->id == id; }), endpoints.end());
        fixDefaults();
    }

    void SimulatedMachine::removeCable()
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Removes every endpoint flagged as cable, meaning any endpoint whose name contained the
        // cable phrase when it was added.
        endpoints.erase (std::remove_if (endpoints.begin(), endpoints.end(), [] (auto& e) { return e->isCable; }), endpoints.end());
        fixDefaults();
    }

    void SimulatedMachine::setNameReadable (const juce::String& id, bool readable)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto* e = findById (id))
            e->nameReadable = readable;
    }

    juce::String SimulatedMachine::endpointId (const juce::String& exactName) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Uses an exact, case-sensitive match and returns the first of any duplicate names, or
        // empty when none matches.
        for (auto& e : endpoints)
            if (e->name == exactName)
                return e->id;
        return {};
    }

    juce::String SimulatedMachine::activeEndpointId (const juce::String& exactName) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        for (auto& e : endpoints)
            if (e->active && e->name == exactName)
                return e->id;
        return {};
    }

    juce::String SimulatedMachine::endpointName (const juce::String& id) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        return e != nullptr ? e->name : juce::String();
    }

    juce::String SimulatedMachine::cableId() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        for (auto& e : endpoints)
            if (e->isCable)
                return e->id;
        return {};
    }

    juce::StringArray SimulatedMachine::activeEndpointNames() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        juce::StringArray names;
        for (auto& e : endpoints)
            if (e->active)
                names.add (e->name);
        return names;
    }

    juce::StringArray SimulatedMachine::activeCaptureNames() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        juce::StringArray names;
        // Holds at most one entry: the fixed capture name, present while any cable endpoint is
        // active.
        for (auto& e : endpoints)
            if (e->active && e->isCable)
            {
                names.add (cableCaptureName);
                break;
            }
        return names;
    }

    bool SimulatedMachine::isActiveRenderName (const juce::String& exactName) const
    {
        return activeEndpointId (exactName).isNotEmpty();
    }

    juce::String SimulatedMachine::defaultEndpointId (DeviceRole role) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Uses find rather than operator[] because the method is const, so a role never set gives
        // an empty id.
        const auto it = defaults.find (role);
        return it == defaults.end() ? juce::String() : it->second;
    }

    //==============================================================================
    void SimulatedMachine::notifyClients (Endpoint& e)
    {
        // Runs with the lock held; each attached client is posted the current volume and mute pair
        // through the notifier, which flushNotifications flushes.
        for (auto* client : e.clients)
            notifier->post (client, { e.volume, e.muted });
    }

    void SimulatedMachine::setVolume (const juce::String& id, float level)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto* e = findById (id))
        {
            // Clamps before comparing, so setting 1.5 on an endpoint already at 1.0 sends no
            // notification; only real changes notify.
            level = juce::jlimit (0.0f, 1.0f, level);
            if (e->volume != level)
            {
                e->volume = level;
                notifyClients (*e);
            }
        }
    }

    void SimulatedMachine::setMute (const juce::String& id, bool muted)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto* e = findById (id); e != nullptr && e->muted != muted)
        {
            e->muted = muted;
            notifyClients (*e);
        }
    }

    float SimulatedMachine::getVolume (const juce::String& id) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        return e != nullptr ? e->volume : 0.0f;
    }

    bool SimulatedMachine::isMuted (const juce::String& id) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        return e != nullptr && e->muted;
    }

    void SimulatedMachine::flushNotifications() { notifier->flush(); }

    bool SimulatedMachine::attachVolumeClient (const juce::String& id, VolumeNotificationClient* client)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        if (e == nullptr)
            return false;
        // The same client may be attached twice and then gets two posts; std::remove in detach
        // drops every copy.
        e->clients.push_back (client);
        return true;
    }

    void SimulatedMachine::detachVolumeClient (const juce::String& id, VolumeNotificationClient* client)
    {
        {
            std::lock_guard<std::recursive_mutex> l (lock);
            if (auto* e = findById (id))
                e->clients.erase (std::remove (e->clients.begin(), e->clients.end(), client), e->clients.end());
        }
        notifier->cancel (client); // outside the lock: a delivery in progress may call back into the machine
    }

    void SimulatedMachine::streamStarted (const juce::String& id, int delta)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        if (auto* e = findById (id))
            e->runningStreams += delta;
    }

    bool SimulatedMachine::renderStreamRunningOn (const juce::String& id) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        return e != nullptr && e->runningStreams > 0;
    }

    //==============================================================================
    void SimulatedMachine::failNextOpens (int count, const juce::String& errorText)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Opens injected this way always use hr::fail, and every injected open reports the same
        // error text.
        openKnob = { count, hr::fail };
        openError = errorText;
    }

    juce::String SimulatedMachine::recordFlexAsioOpen (OpenRecord r)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        const auto cable = cableId();
        // Records whether a render stream was running on the cable at the moment of the open.
        r.cableStreamRunning = renderStreamRunningOn (cable);

        HResult code;
        // A record that already carries an error keeps it and does not consume the knob; otherwise
        // an armed knob injects openError. The returned text is empty when no error was given or
        // injected.
        if (r.error.isEmpty() && take (openKnob, code))
            r.error = openError;

        opens.push_back (r);
        return r.error;
    }

    std::vector<SimulatedMachine::OpenRecord> SimulatedMachine::flexAsioOpens() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        return opens;
    }

    void SimulatedMachine::setDeviceLatencies (int in, int out)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        latencyIn = in;
        latencyOut = out;
    }

    std::pair<int, int> SimulatedMachine::deviceLatencies() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        return { latencyIn, latencyOut };
    }

    void SimulatedMachine::setControlPanelHandler (std::function<void()> handler)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        controlPanelHandler = std::move (handler);
    }

    void SimulatedMachine::afterNextVolumeRead (std::function<void()> action)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        volumeReadAction = std::move (action);
    }

    std::function<void()> SimulatedMachine::takeVolumeReadAction()
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Hands the action out and clears it, so each armed action runs at most once.
        return std::exchange (volumeReadAction, nullptr);
    }

    int SimulatedMachine::controlPanelShowCount() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        return controlPanelCount;
    }

    void SimulatedMachine::showControlPanel()
    {
        std::function<void()> handler;
        {
            std::lock_guard<std::recursive_mutex> l (lock);
            // The count rises even when no handler is set. The handler is copied under the lock
            // and called after the lock is released.
            ++controlPanelCount;
            handler = controlPanelHandler;
        }
        if (handler)
            handler();
    }

    // Each fail* call replaces whatever count remains on that knob.
    void SimulatedMachine::failEnumeratorCreation (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); enumeratorKnob = { count, code }; }
    void SimulatedMachine::failEnumeration (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); enumerationKnob = { count, code }; }
    void SimulatedMachine::failActivation (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); activationKnob = { count, code }; }
    void SimulatedMachine::failRenderInitialize (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); renderInitKnob = { count, code }; }
    void SimulatedMachine::failNotifyRegistration (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); notifyKnob = { count, code }; }
    void SimulatedMachine::failPolicyCreation (int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); policyKnob = { count, code }; }
    void SimulatedMachine::failSetDefault (DeviceRole role, int count, HResult code) { std::lock_guard<std::recursive_mutex> l (lock); setDefaultKnobs[role] = { count, code }; }

    //==============================================================================
    void SimulatedMachine::setPlayer (const PlayerSettings& settings)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        // Replacing the player discards the previous SignalPlayer and its state.
        player = std::make_unique<SignalPlayer> (settings, busRate);
    }

    void SimulatedMachine::topUpPlayer (int frames)
    {
        // Runs under the lock held by runDeviceBlock and follows the multimedia default. When that
        // default changes, the writer moves from the old bus to the new one; an empty or unknown
        // target leaves no bus, and nothing is written.
        const auto target = defaultEndpointId (DeviceRole::multimedia);

        if (target != playerTarget)
        {
            if (playerBus != nullptr)
                playerBus->removeWriter (playerWriter);
            playerBus.reset();
            playerTarget = target;
            if (auto* e = findById (target))
            {
                playerBus = e->bus;
                playerWriter = playerBus->addWriter();
            }
        }

        if (playerBus == nullptr || player == nullptr || player->isSilent())
            return;

        // Renders only enough to bring this writer's padding up to the block size; for example,
        // frames 480 with padding 200 renders 280.
        const auto needed = frames - playerBus->getPadding (playerWriter);
        if (needed <= 0)
            return;

        // Stereo scratch that avoids reallocating once it is big enough.
        playerScratch.setSize (2, needed, false, false, true);
        player->render (playerScratch.getArrayOfWritePointers(), needed);
        playerBus->write (playerWriter, playerScratch.getArrayOfReadPointers(), 2, needed);
    }

    juce::AudioBuffer<float> SimulatedMachine::recording (const juce::String& id) const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        auto* e = findById (id);
        // An unknown id gives an empty stereo buffer.
        return e != nullptr ? e->bus->getRecording() : juce::AudioBuffer<float> (2, 0);
    }

    void SimulatedMachine::clearRecordings()
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        for (auto& e : endpoints)
            e->bus->clearRecording();
    }

    bool SimulatedMachine::writeRecording (const juce::String& id, const juce::File& wavFile) const
    {
        const auto audio = recording (id);
        wavFile.getParentDirectory().createDirectory();
        // The old file is deleted so the new stream does not write after leftover contents.
        wavFile.deleteFile();

        std::unique_ptr<juce::OutputStream> stream (wavFile.createOutputStream());
        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        // Writes 48 kHz stereo at 24 bits. If creating the writer fails, the unique_ptr still owns
        // and deletes the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), busRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // owned by the writer now
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    void SimulatedMachine::writeRecordingToFolder (const juce::String& id) const
    {
        // Does nothing when no folder is configured or the id has no name. The file is named after
        // the endpoint with illegal characters made legal, and the write result is ignored.
        if (desc.recordingsFolder == juce::File())
            return;
        const auto name = endpointName (id);
        if (name.isNotEmpty())
            writeRecording (id, desc.recordingsFolder.getChildFile (juce::File::createLegalFileName (name) + ".wav"));
    }

    //==============================================================================
    void SimulatedMachine::deviceStarted (SimAudioDevice* d)
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        startedDevices.push_back (d);
    }

    void SimulatedMachine::deviceStopped (SimAudioDevice* d)
    {
        // Waits for any pumpBlocks running on another thread, using the same order as pumpBlocks:
        // pumpLock first, then lock.
        std::lock_guard<std::recursive_mutex> pump (pumpLock); // not in the middle of a pumped block
        std::lock_guard<std::recursive_mutex> l (lock);
        startedDevices.erase (std::remove (startedDevices.begin(), startedDevices.end(), d), startedDevices.end());
    }

    int SimulatedMachine::startedDeviceCount() const
    {
        std::lock_guard<std::recursive_mutex> l (lock);
        return (int) startedDevices.size();
    }

    void SimulatedMachine::pumpBlocks (int n)
    {
        // Only valid in manual clock mode; each of the n iterations runs one block on every
        // started device.
        jassert (mode == ClockMode::manual);
        std::lock_guard<std::recursive_mutex> pump (pumpLock);

        for (int i = 0; i < n; ++i)
        {
            std::vector<SimAudioDevice*> devices;
            {
                std::lock_guard<std::recursive_mutex> l (lock);
                // The device list is copied under the lock for each block and processed without
                // it, so a device started mid-pump joins at the next block.
                devices = startedDevices;
            }
            for (auto* d : devices)
                runDeviceBlock (*d);
        }
    }

    void SimulatedMachine::runDeviceBlock (SimAudioDevice& device)
    {
        const auto frames = device.getCurrentBufferSizeSamples();
        std::shared_ptr<EndpointBus> input, output;
        std::vector<std::shared_ptr<EndpointBus>> others;

        {
            std::lock_guard<std::recursive_mutex> l (lock);
            // The player is topped up before any device reads, so the multimedia default holds at
            // least a block of player audio.
            topUpPlayer (frames);

            // Inactive or unknown endpoints leave the input or output null.
            if (auto* e = findById (device.inputEndpointId()); e != nullptr && e->active)
                input = e->bus;
            if (auto* e = findById (device.outputEndpointId()); e != nullptr && e->active)
                output = e->bus;

            // Every active bus except the input, including the output, is collected to be consumed
            // after the device block.
            for (auto& e : endpoints)
                if (e->active && e->bus != input)
                    others.push_back (e->bus);
        }

        // Runs without the machine lock; the buses were copied as shared_ptrs, so they outlive a
        // concurrent removeEndpoint.
        device.processBlock (input.get(), output, frames);

        for (auto& bus : others)
            bus->consume (nullptr, 0, frames);
    }

    //==============================================================================
    namespace
    {
        // Guards only the installed pointer, not the machine itself.
        std::mutex installLock;
        std::shared_ptr<SimulatedMachine> installed;
    } // namespace

    std::shared_ptr<SimulatedMachine> installedMachine()
    {
        std::lock_guard<std::mutex> l (installLock);

        // The first call builds the machine, from the description file when it exists, in
        // real-time clock mode; a parse error is logged.
        if (installed == nullptr)
        {
            auto description = MachineDescription::defaultMachine();
            const auto file = MachineDescription::descriptionFile();
            if (file.existsAsFile())
            {
                juce::String error;
                description = MachineDescription::fromFile (file, &error);
                if (error.isNotEmpty())
                    debugLog (("Simulated machine: " + file.getFullPathName() + " not used (" + error + ") - using the default machine").toStdString());
            }
            installed = SimulatedMachine::create (description, ClockMode::realTime);
        }

        return installed;
    }

    std::shared_ptr<SimulatedMachine> installMachine (std::shared_ptr<SimulatedMachine> machine)
    {
        std::lock_guard<std::mutex> l (installLock);
        // Returns the machine that was installed before, possibly null. Installing null makes the
        // next installedMachine call build a fresh machine.
        std::swap (installed, machine);
        return machine;
    }
} // namespace platform::sim
