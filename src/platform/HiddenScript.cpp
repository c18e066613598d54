/*
 * Hidden-script starts go through a replaceable starter kept behind starterLock; with no starter
 * installed a start reports false, and the process identifier comes from getpid.
 */
#include "platform/HiddenScript.h"

#include <mutex>
#include <unistd.h>

namespace platform
{
    namespace
    {
        std::mutex starterLock;
        std::function<bool (const juce::File&)> starterOverride;
    } // namespace

    bool startHiddenScript (const juce::File& script)
    {
        // The starter is copied under the lock and called outside it, so a slow starter never
        // holds starterLock and may itself call overrideHiddenScriptStarter.
        std::function<bool (const juce::File&)> starter;
        {
            std::lock_guard<std::mutex> lock (starterLock);
            starter = starterOverride;
        }

        if (starter != nullptr)
            return starter (script);

        return false;
    }

    void overrideHiddenScriptStarter (std::function<bool (const juce::File&)> starter)
    {
        std::lock_guard<std::mutex> lock (starterLock);
        starterOverride = std::move (starter);
    }

    juce::uint32 currentProcessId() noexcept
    {
        return (juce::uint32) ::getpid();
    }
} // namespace platform
