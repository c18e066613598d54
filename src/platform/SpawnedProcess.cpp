/*
 * Starts a program and tracks whether it still runs and how it ended, with one Native struct per
 * platform behind the same methods. On Windows it wraps juce::ChildProcess and sets any extra
 * environment variables in this process only around the start, under a process-wide mutex,
 * restoring them afterwards. Elsewhere it builds argv and a full environment block first, then
 * calls posix_spawn with stdout and stderr opened on /dev/null. It then polls with
 * waitpid(WNOHANG). Only isRunning collects the child and records whether it exited normally, so
 * waitForProcessToFinish and exitedByItself depend on it.
 */
#include "platform/SpawnedProcess.h"

#if JUCE_WINDOWS

#include <mutex>
#include <vector>
#include <windows.h>

namespace platform
{
    struct SpawnedProcess::Native
    {
        juce::ChildProcess child;
        bool started = false;
    };

    SpawnedProcess::SpawnedProcess() : native (std::make_unique<Native>()) {}
    SpawnedProcess::~SpawnedProcess() = default;

    // With no extra variables the start needs no environment change or locking; started is kept so
    // exitedByItself can tell a failed start from a finished child.
    bool SpawnedProcess::start (const juce::StringArray& arguments, const juce::StringPairArray& extraEnvironment)
    {
        if (extraEnvironment.size() == 0)
            return native->started = native->child.start (arguments, 0);

        // juce::ChildProcess hands the new process a copy of this one's
        // environment: the variables are set only around the start, one start at
        // a time, and what they were is put back.
        static std::mutex environmentLock;
        // Serialises starts that carry extra variables, so one start's temporary values are never
        // saved or restored by another.
        const std::lock_guard<std::mutex> guard (environmentLock);

        struct Saved { juce::String name, value; bool existed; };
        std::vector<Saved> saved;
        for (const auto& name : extraEnvironment.getAllKeys())
        {
            wchar_t buffer[32768];
            const auto length = ::GetEnvironmentVariableW (name.toWideCharPointer(), buffer, (DWORD) juce::numElementsInArray (buffer));
            // A returned length of 0 is treated as the variable being absent, so restoring deletes
            // it by passing nullptr instead of setting a value.
            saved.push_back ({ name, length > 0 ? juce::String (buffer) : juce::String(), length > 0 });
            ::SetEnvironmentVariableW (name.toWideCharPointer(), extraEnvironment[name].toWideCharPointer());
        }

        native->started = native->child.start (arguments, 0);

        // Restored whether or not the start succeeded, because a started child already holds its
        // own copy of the environment.
        for (const auto& s : saved)
            ::SetEnvironmentVariableW (s.name.toWideCharPointer(), s.existed ? s.value.toWideCharPointer() : nullptr);

        return native->started;
    }

    bool SpawnedProcess::isRunning() { return native->child.isRunning(); }
    void SpawnedProcess::kill() { native->child.kill(); }
    bool SpawnedProcess::waitForProcessToFinish (int timeoutMs) { return native->child.waitForProcessToFinish (timeoutMs); }

    // Needs a successful start and a child that has ended; exit codes from 0xC0000000 up count as
    // crashes, so exit code 3 counts as exiting by itself and 0xC0000005 does not.
    bool SpawnedProcess::exitedByItself() const noexcept
    {
        // An unhandled exception ends a process with its NTSTATUS error code.
        return native->started && ! native->child.isRunning() && native->child.getExitCode() < 0xC0000000u;
    }
} // namespace platform

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace platform
{
    struct SpawnedProcess::Native
    {
        pid_t pid = 0;   // 0: none, or ended and collected
        // Set by isRunning when it collects the child; each successful start resets it.
        bool exitedByItself = false;
    };

    SpawnedProcess::SpawnedProcess() : native (std::make_unique<Native>()) {}
    SpawnedProcess::~SpawnedProcess() = default;

    bool SpawnedProcess::start (const juce::StringArray& arguments, const juce::StringPairArray& extraEnvironment)
    {
        // A child not yet collected blocks a new start, so one object never tracks two processes;
        // an empty list has no program path to run.
        if (native->pid != 0 || arguments.isEmpty())
            return false;

        // Everything the new process is given is made here, before it exists.
        std::vector<std::string> storage;
        for (const auto& argument : arguments)
            storage.push_back (argument.toStdString());

        // The pointers are taken only after storage is fully built, so no later push_back can move
        // the strings they point into; storage must outlive posix_spawn.
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        const auto extraNames = extraEnvironment.getAllKeys();
        std::vector<std::string> environmentStorage;
        // Copies the current environment minus every entry whose name is overridden, so each name
        // appears once: with extra {LANG: C}, an inherited LANG=en_US.UTF-8 is dropped and LANG=C
        // is appended below.
        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto name = juce::String (text.substr (0, text.find ('=')));
            if (! extraNames.contains (name)) // case-sensitive, as the environment is
                environmentStorage.push_back (text);
        }
        for (const auto& name : extraNames)
            environmentStorage.push_back ((name + "=" + extraEnvironment[name]).toStdString());

        std::vector<char*> envp;
        for (auto& s : environmentStorage)
            envp.push_back (s.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init (&actions) != 0)
            return false;

        // Only stdout and stderr are redirected; stdin is left as inherited.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t pid = 0;
        // argv[0] is not looked up on PATH (that would be posix_spawnp), so it has to name the
        // program file itself.
        const auto result = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        // Destroyed right after the call on success and failure alike, since the child has already
        // been set up from it.
        posix_spawn_file_actions_destroy (&actions);

        if (result != 0)
            return false;

        native->pid = pid;
        native->exitedByItself = false;
        return true;
    }

    bool SpawnedProcess::isRunning()
    {
        if (native->pid == 0)
            return false;

        int status = 0;
        // WNOHANG turns this into a poll: a result of 0 means the child still runs.
        const auto result = ::waitpid (native->pid, &status, WNOHANG);

        if (result == 0)
            return true;

        // An interrupted call says nothing about the child, so it is reported as running and the
        // next call polls again.
        if (result < 0 && errno == EINTR)
            return true;

        // Ended (and now collected), or not ours to collect any more.
        native->exitedByItself = result == native->pid && WIFEXITED (status);
        // Clearing pid turns later kill calls into no-ops and allows a new start; a failure other
        // than EINTR, such as ECHILD, also ends up here, with exitedByItself false.
        native->pid = 0;
        return false;
    }

    void SpawnedProcess::kill()
    {
        // Only signals the child; it is collected by a later isRunning or waitForProcessToFinish,
        // and a pid already collected (now 0) is never signalled.
        if (native->pid != 0)
            ::kill (native->pid, SIGKILL);
    }

    bool SpawnedProcess::waitForProcessToFinish (int timeoutMs)
    {
        // A negative timeout becomes 0, so a child still running is checked once and false is
        // returned at once.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        while (isRunning())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            // Polls every 2 ms because the waitpid in isRunning never blocks.
            juce::Thread::sleep (2);
        }
        return true;
    }

    bool SpawnedProcess::exitedByItself() const noexcept
    {
        // Only as fresh as the last isRunning call: false until that call has seen the child end.
        return native->exitedByItself;
    }
} // namespace platform

#endif
