#include "engine/LoopbackPrimer.h"

#include "engine/EngineLog.h"
#include "engine/EngineSleep.h"
#include "platform/Com.h"
#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using engine_log::log;

namespace
{
    // The shared-mode buffer asked for: 100 ms in units of 100 ns.
    constexpr int64_t bufferDuration100ns = 1000000;
    constexpr int maxInitializeRetries = 3;
    constexpr int initializeRetryDelayMs = 2000;
    constexpr int refillIntervalMs = 20;

    struct LoopbackPrimer
    {
        std::atomic<bool> running { false };
        std::thread thread;
        bool enumerator = false;                       // the enumerator step succeeded
        juce::String device;                           // the cable endpoint's ID
        std::unique_ptr<platform::RenderStream> audioClient;
        bool renderClient = false;                     // the render service was obtained
        std::optional<platform::MixFormat> mixFormat;
        uint32_t bufferFrames = 0;

        // Wakes the worker at once on stop instead of after its next 20 ms wait.
        juce::WaitableEvent stopRequested;
    };

    LoopbackPrimer& primer()
    {
        static LoopbackPrimer state;
        return state;
    }

    bool failAndRelease (const juce::String& line)
    {
        log (line);
        releaseLoopbackPrimer();
        return false;
    }
} // namespace

void releaseLoopbackPrimer()
{
    auto& p = primer();
    p.renderClient = false;
    p.mixFormat.reset();
    p.audioClient.reset();
    p.device.clear();
    p.enumerator = false;
    p.bufferFrames = 0;
}

bool startLoopbackPrimer()
{
    auto& p = primer();
    jassert (! p.running.load());

    log ("Starting loopback primer (continuous silent audio)...");

    // Kept for the life of the thread, as the other users of the audio
    // services on this thread expect COM to stay initialised.
    platform::comInitialize (platform::ComApartment::multiThreaded);

    auto& audio = platform::audioSystem();

    if (platform::failed (audio.createEnumerator()))
        return failAndRelease ("  Failed to create device enumerator");
    p.enumerator = true;

    std::vector<platform::AudioEndpoint> endpoints;
    if (platform::failed (audio.getActivePlaybackEndpoints (endpoints)))
        return failAndRelease ("  Failed to enumerate render devices");

    for (const auto& endpoint : endpoints)
    {
        if (endpoint.nameReadable && endpoint.friendlyName.containsIgnoreCase ("Hi-Fi Cable Input"))
        {
            p.device = endpoint.id;
            log ("  Found Hi-Fi Cable Input device");
            break;
        }
    }

    if (p.device.isEmpty())
        return failAndRelease ("  Hi-Fi Cable Input not found");

    if (platform::failed (audio.activateRenderStream (p.device, p.audioClient)) || p.audioClient == nullptr)
        return failAndRelease ("  Failed to activate audio client");

    platform::MixFormat format;
    p.audioClient->getMixFormat (format);
    p.mixFormat = format;
    auto result = p.audioClient->initialize (bufferDuration100ns);

    for (int retry = 1; platform::failed (result); ++retry)
    {
        if (retry > maxInitializeRetries)
            return failAndRelease ("  Failed to initialize audio client after retries: " + juce::String (result));

        log ("  Audio client init failed (attempt " + juce::String (retry) + "/" + juce::String (maxInitializeRetries)
             + "), error: " + juce::String (result) + " - retrying in 2 seconds...");

        p.audioClient.reset();
        engine_clock::sleepMs (initializeRetryDelayMs);

        result = audio.activateRenderStream (p.device, p.audioClient);
        if (platform::failed (result) || p.audioClient == nullptr)
        {
            if (platform::succeeded (result))
                result = platform::hr::fail;
            log ("  Failed to reactivate audio client on retry");
            continue;
        }

        p.mixFormat.reset();
        p.audioClient->getMixFormat (format);
        p.mixFormat = format;
        result = p.audioClient->initialize (bufferDuration100ns);
    }

    if (platform::failed (p.audioClient->getRenderService()))
        return failAndRelease ("  Failed to get render client");
    p.renderClient = true;

    p.audioClient->getBufferSize (p.bufferFrames);
    if (p.bufferFrames > 0)
        p.audioClient->write (nullptr, p.bufferFrames);

    if (platform::failed (p.audioClient->start()))
        return failAndRelease ("  Failed to start audio client");

    p.stopRequested.reset();
    p.running = true;
    log ("  Loopback primer started - continuous silent audio playing");
    p.thread = std::thread (loopbackPrimerThread);
    return true;
}

void loopbackPrimerThread()
{
    juce::Thread::setCurrentThreadName ("Loopback primer");
    platform::ScopedComInitialiser com (platform::ComApartment::multiThreaded);

    auto& p = primer();
    while (p.running.load())
    {
        uint32_t padding = 0;
        if (platform::failed (p.audioClient->getCurrentPadding (padding)))
            padding = 0;

        if (padding < p.bufferFrames)
            p.audioClient->write (nullptr, p.bufferFrames - padding);

        p.stopRequested.wait (refillIntervalMs);
    }
}

void stopLoopbackPrimer()
{
    auto& p = primer();
    if (! p.running.load())
        return;

    log ("Stopping loopback primer...");
    p.running = false;
    p.stopRequested.signal();

    // Joined before the stream is stopped and released, so the worker never
    // touches a released object.
    if (p.thread.joinable())
        p.thread.join();

    if (p.audioClient != nullptr)
        p.audioClient->stop();

    releaseLoopbackPrimer();
    log ("  Loopback primer stopped");
}

bool isLoopbackPrimerRunning()
{
    return primer().running.load();
}
