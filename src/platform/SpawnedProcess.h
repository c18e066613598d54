#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace platform
{
    /** A program started with its output discarded, that can be watched, ended
        and collected: what juce::ChildProcess offers without its pipe.

        On POSIX systems the process is made with posix_spawn. A child forked from
        this many-threaded process may only use async-signal-safe calls until it
        runs the program, and juce::ChildProcess allocates there; a lock another
        thread held at the fork (a sanitizer's, for one) then never opens and the
        child hangs before it has started.

        Not thread safe: one thread drives a process. */
    class SpawnedProcess
    {
    public:
        SpawnedProcess();
        ~SpawnedProcess(); // neither ends nor waits for the process

        /** Starts arguments[0] (a path) with the rest as its arguments, in this
            process's environment with the variables of extraEnvironment added
            (replacing any of the same name) for the new process only. False
            when it could not be started. */
        bool start (const juce::StringArray& arguments, const juce::StringPairArray& extraEnvironment = {});

        /** True while the process runs; false once it has ended (then collected). */
        bool isRunning();

        /** Ends the process at once (SIGKILL / TerminateProcess). */
        void kill();

        /** Waits up to timeoutMs for the process to end; true once it has. */
        bool waitForProcessToFinish (int timeoutMs);

        /** True once the process has ended by returning or calling exit, whatever
            its code; false while it runs, after a crash or a kill. */
        bool exitedByItself() const noexcept;

    private:
        struct Native;
        std::unique_ptr<Native> native;

        JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
    };
} // namespace platform
