#include "platform/SpawnedProcess.h"

#if JUCE_WINDOWS

namespace platform
{
    struct SpawnedProcess::Native
    {
        juce::ChildProcess child;
    };

    SpawnedProcess::SpawnedProcess() : native (std::make_unique<Native>()) {}
    SpawnedProcess::~SpawnedProcess() = default;

    bool SpawnedProcess::start (const juce::StringArray& arguments) { return native->child.start (arguments, 0); }
    bool SpawnedProcess::isRunning() { return native->child.isRunning(); }
    void SpawnedProcess::kill() { native->child.kill(); }
    bool SpawnedProcess::waitForProcessToFinish (int timeoutMs) { return native->child.waitForProcessToFinish (timeoutMs); }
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
    };

    SpawnedProcess::SpawnedProcess() : native (std::make_unique<Native>()) {}
    SpawnedProcess::~SpawnedProcess() = default;

    bool SpawnedProcess::start (const juce::StringArray& arguments)
    {
        if (native->pid != 0 || arguments.isEmpty())
            return false;

        // Everything the new process is given is made here, before it exists.
        std::vector<std::string> storage;
        for (const auto& argument : arguments)
            storage.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init (&actions) != 0)
            return false;

        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t pid = 0;
        const auto result = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (result != 0)
            return false;

        native->pid = pid;
        return true;
    }

    bool SpawnedProcess::isRunning()
    {
        if (native->pid == 0)
            return false;

        int status = 0;
        const auto result = ::waitpid (native->pid, &status, WNOHANG);

        if (result == 0)
            return true;

        if (result < 0 && errno == EINTR)
            return true;

        // Ended (and now collected), or not ours to collect any more.
        native->pid = 0;
        return false;
    }

    void SpawnedProcess::kill()
    {
        if (native->pid != 0)
            ::kill (native->pid, SIGKILL);
    }

    bool SpawnedProcess::waitForProcessToFinish (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        while (isRunning())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }
} // namespace platform

#endif
