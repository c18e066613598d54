#pragma once

// Processes a test starts as a person or another program would, in a process
// group of their own, and what /proc says of the processes running.

#include <juce_core/juce_core.h>

#include "fixtures/ProcFile.h"

#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support
{
    struct ProcessStatus
    {
        int pid = 0;
        juce::String name; // as in /proc/<pid>/comm
        int parent = 0;
        int group = 0;
    };

    /** Every process that has not ended; ended ones waiting to be collected
        (zombies) are left out. */
    inline juce::Array<ProcessStatus> runningProcesses()
    {
        juce::Array<ProcessStatus> result;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            if (pid <= 0)
                continue;
            // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its last ')'.
            const juce::String stat (fixtures::readProcFile (entry.getFile().getChildFile ("stat").getFullPathName().toStdString()));
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (fields.size() > 2 && fields[0] != "Z")
                result.add ({ pid, stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
                              fields[1].getIntValue(), fields[2].getIntValue() });
        }
        return result;
    }

    /** This process's environment without the variables named, then the entries added ("NAME=value"). */
    inline std::vector<std::string> environmentWithout (std::initializer_list<std::string> names,
                                                        std::initializer_list<std::string> added = {})
    {
        std::vector<std::string> result;
        for (auto** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool removed = false;
            for (const auto& name : names)
                removed = removed || entry.rfind (name + "=", 0) == 0;
            if (! removed)
                result.push_back (entry);
        }
        result.insert (result.end(), added.begin(), added.end());
        return result;
    }

    /** Starts a program in a process group of its own, whose number is the
        program's pid, as a terminal starts a foreground job: whatever it starts
        can be found and ended with it. Its standard output goes to the file,
        its standard error too or nowhere, and it reads nothing. -1 when it
        could not be started. */
    inline pid_t startInOwnProcessGroup (const std::string& program, std::vector<std::string> environment,
                                         const juce::File& output, bool errorsToOutputToo)
    {
        std::string path (program);
        std::vector<char*> argv { path.data(), nullptr }, envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto outputPath = output.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errorsToOutputToo)
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t pid = -1;
        const auto spawned = posix_spawn (&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        return spawned == 0 ? pid : -1;
    }

    /** Whether a child has ended, leaving it uncollected: until it is
        collected its number names no other process or process group. */
    inline bool hasEnded (pid_t child)
    {
        siginfo_t info {};
        return ::waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    }

    /** Polls the condition until it holds or the time is up (no message loop
        runs meanwhile); returns its last value. */
    inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (50);
        return condition();
    }

    /** A folder of its own for one test, removed with everything in it. */
    struct ScopedFolder
    {
        explicit ScopedFolder (const juce::String& prefix) : folder (juce::File::createTempFile (prefix)) { folder.createDirectory(); }
        ~ScopedFolder() { folder.deleteRecursively(); }
        ScopedFolder (const ScopedFolder&) = delete;
        ScopedFolder& operator= (const ScopedFolder&) = delete;

        juce::File folder;
    };
} // namespace testing_support
