#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace platform
{
    /** Lets a later launch of the program reach the running one.

        On Windows JUCE's own single-instance mechanism delivers a second launch's
        command line; on Linux it only stops the second process. There the running
        instance listens on a local socket private to the user (the abstract
        namespace, keyed by name and user id, so nothing is left on disk after a
        crash), and a later launch hands its command line over before JUCE starts. */
    class SingleInstance
    {
    public:
        using Callback = std::function<void (const juce::String& commandLine)>;

        /** Starts listening under the key. Every hand-over received is delivered
            to the callback on the message thread, never after destruction. */
        SingleInstance (const juce::String& key, Callback onAnotherInstance);
        ~SingleInstance();

        /** False when another process already listens under the key, or where
            the platform needs no listener of ours. */
        bool isListening() const noexcept;

        /** [any thread] In a later launch: hands the command line to the running
            instance under the key. True once that instance has received it;
            false when none is running (the caller then starts normally). */
        static bool handOver (const juce::String& key, const juce::String& commandLine);

    private:
        class Listener;
        std::unique_ptr<Listener> listener;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };
} // namespace platform
