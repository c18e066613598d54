#pragma once

// Starting the application as a user would, for the few tests that need a
// whole process of it. Every process started here ends with the test.

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace app_testing
{
    /** The application started with its own home folder (so its own data
        folder) and the rest of this process's environment, its output thrown
        away. Stopped and waited for at the latest when this goes. */
    class LaunchedApp
    {
    public:
        LaunchedApp (const juce::String& executable, const juce::File& home, const juce::StringArray& arguments)
        {
            std::vector<std::string> args { executable.toStdString() };
            for (auto& a : arguments)
                args.push_back (a.toStdString());

            std::vector<std::string> env;
            for (auto** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_CONFIG_HOME=", 0) != 0)
                    env.push_back (entry);
            }
            env.push_back ("HOME=" + home.getFullPathName().toStdString());
            env.push_back ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString());

            std::vector<char*> argv, envp;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            for (auto& e : env)
                envp.push_back (e.data());
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            // posix_spawn does not fork the whole process image, so nothing of this
            // (possibly sanitized, multi-threaded) process runs in the child.
            if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);
        }

        ~LaunchedApp() { stop(); }

        bool started() const noexcept { return pid > 0; }

        bool isRunning()
        {
            if (pid <= 0 || exited)
                return false;

            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                noteExit (status);
            return ! exited;
        }

        /** Waits for the process to end by itself; true when it did within the time. */
        bool waitForExit (int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (isRunning() && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (20);
            return ! isRunning();
        }

        /** Asks it to quit as a log-off would, and kills it when it does not. */
        void stop (int graceMs = 30000)
        {
            if (! isRunning())
                return;

            ::kill (pid, SIGTERM);
            if (waitForExit (graceMs))
                return;

            ::kill (pid, SIGKILL);
            int status = 0;
            if (::waitpid (pid, &status, 0) == pid)
                noteExit (status);
        }

        /** The exit status once it ended normally; -1 when it did not (yet). */
        int exitCode() const noexcept { return exitStatus; }

    private:
        void noteExit (int status)
        {
            exited = true;
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        pid_t pid = -1;
        bool exited = false;
        int exitStatus = -1;

        JUCE_DECLARE_NON_COPYABLE (LaunchedApp)
    };
} // namespace app_testing
