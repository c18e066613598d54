#pragma once

#include "base/DebugLog.h"
#include "engine/AudioEngine.h"
#include "DescribedDevice.h"
#include "TestSupport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <string>
#include <vector>

namespace engine_test
{
    /** Channel storage for one callback, with pointers that may be set to null. */
    struct Channels
    {
        Channels (int numChannels, int numSamples)
            : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
        {
            for (auto& c : data)
                pointers.push_back (c.data());
        }

        float* const* get() { return pointers.empty() ? nullptr : pointers.data(); }
        int size() const { return (int) pointers.size(); }

        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
    };

    /** Runs one block through the engine's callback. */
    inline void runBlock (AudioEngine& engine, Channels& ins, Channels& outs, int numSamples)
    {
        engine.audioDeviceIOCallbackWithContext (ins.get(), ins.size(), outs.get(), outs.size(), numSamples, {});
    }

    /** The debug log's lines so far (embedded "\r" dropped). */
    inline std::vector<std::string> readDebugLog (const testing_support::ScopedTempFolders& folders)
    {
        flushDebugLog();
        juce::StringArray lines;
        lines.addLines (folders.dataFolder().getChildFile ("torvelin_debug.log").loadFileAsString().removeCharacters ("\r"));
        std::vector<std::string> result;
        for (auto& l : lines)
            result.push_back (l.toStdString());
        if (! result.empty() && result.back().empty())
            result.pop_back();
        return result;
    }

    inline int indexOf (const std::vector<std::string>& lines, const std::string& line, int from = 0)
    {
        for (int i = std::max (from, 0); i < (int) lines.size(); ++i)
            if (lines[(size_t) i] == line)
                return i;
        return -1;
    }

    inline int countOf (const std::vector<std::string>& lines, const std::string& line)
    {
        int n = 0;
        for (auto& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }

    /** A fresh data folder and log, and process-wide callback counters as at start-up. */
    struct EngineTestEnvironment
    {
        EngineTestEnvironment()
        {
            folders.profile().createDirectory(); // a user profile folder always exists
            resetDebugLogForTesting();
            AudioEngine::resetCallbackCountersForTesting();
        }

        ~EngineTestEnvironment() { resetDebugLogForTesting(); }

        testing_support::ScopedTempFolders folders;
    };
} // namespace engine_test
