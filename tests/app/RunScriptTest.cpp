// scripts/run.sh as a person uses it at a terminal without a display: started
// in a process group of its own (a terminal's foreground job), then Ctrl-C,
// which the terminal sends to that whole group.

#include "fixtures/ProcFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

#if defined(TORVELIN_APP_PATH) && defined(TORVELIN_RUN_SCRIPT)

namespace
{
    struct ProcessInfo
    {
        int pid;
        juce::String name; // as in /proc/<pid>/comm
        int parent;
    };

    juce::Array<ProcessInfo> allProcesses()
    {
        juce::Array<ProcessInfo> result;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            if (pid <= 0)
                continue;
            // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
            const juce::String stat (fixtures::readProcFile (entry.getFile().getChildFile ("stat").getFullPathName().toStdString()));
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (fields.size() > 1 && fields[0] != "Z")
                result.add ({ pid, stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false), fields[1].getIntValue() });
        }
        return result;
    }

    bool isRunningAs (int pid, const juce::String& name)
    {
        for (const auto& p : allProcesses())
            if (p.pid == pid)
                return p.name == name;
        return false;
    }

    int countLinesStartingWith (const juce::File& file, const juce::String& start)
    {
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            n += line.startsWith (start) ? 1 : 0;
        return n;
    }

    template <typename Condition>
    bool waitFor (Condition condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (50);
        }
        return true;
    }
} // namespace

TEST (RunScript, CtrlCWithoutADisplayLetsTheAppFinishQuittingBeforeItsXServerEnds)
{
    const auto root = juce::File::createTempFile ("run-script");
    struct Removed
    {
        juce::File folder;
        ~Removed() { folder.deleteRecursively(); }
    } removed { root };
    ASSERT_TRUE (root.createDirectory());
    const auto runHome = root.getChildFile ("run-home");
    const auto data = runHome.getChildFile (".config").getChildFile ("TORVELIN");
    const auto log = data.getChildFile ("torvelin_debug.log");
    const auto output = root.getChildFile ("output.txt");

    // The built app instead of a set-up and a build; no display, so the
    // script starts an X server itself.
    std::vector<std::string> env;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("DISPLAY=", 0) != 0 && entry.rfind ("XAUTHORITY=", 0) != 0
            && entry.rfind ("TORVELIN_APP=", 0) != 0 && entry.rfind ("TORVELIN_RUN_HOME=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back (std::string ("TORVELIN_APP=") + TORVELIN_APP_PATH);
    env.push_back ("TORVELIN_RUN_HOME=" + runHome.getFullPathName().toStdString());

    std::string script (TORVELIN_RUN_SCRIPT);
    std::vector<char*> argv { script.data(), nullptr }, envp;
    for (auto& e : env)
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
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t scriptPid = -1;
    const auto spawned = posix_spawn (&scriptPid, script.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ASSERT_EQ (spawned, 0);

    // The X servers the script starts, found while it is still their parent,
    // to check that none outlives it (and to end any that would).
    juce::Array<int> xServers;
    auto noteXServers = [&]
    {
        for (const auto& p : allProcesses())
            if (p.parent == scriptPid && p.name == "Xvfb")
                xServers.addIfNotAlreadyThere (p.pid);
    };

    auto scriptEnded = [&]
    {
        siginfo_t info {};
        // Not collected yet: until then its number names no other process group.
        return ::waitid (P_PID, (id_t) scriptPid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == scriptPid;
    };

    // Played for a while: the engine logs its statistics every 500 callbacks of
    // 512 frames.
    constexpr int framesPerStatistics = 500 * 512;
    const bool playing = waitFor ([&]
                                  {
                                      noteXServers();
                                      return scriptEnded() || countLinesStartingWith (log, "Audio callback stats") >= 1;
                                  },
                                  180000);
    const auto framesPlayed = (juce::int64) countLinesStartingWith (log, "Audio callback stats") * framesPerStatistics;
    EXPECT_TRUE (playing && ! scriptEnded()) << output.loadFileAsString();
    EXPECT_EQ (xServers.size(), 1) << "the script runs one X server of its own";

    // Ctrl-C at the terminal.
    ::killpg (scriptPid, SIGINT);
    const bool ended = waitFor (scriptEnded, 120000);
    EXPECT_TRUE (ended) << "the script did not end after Ctrl-C";

    ::killpg (scriptPid, SIGKILL); // anything of it still there after a failure
    int status = 0;
    ASSERT_EQ (::waitpid (scriptPid, &status, 0), scriptPid);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the app's own exit status, passed on";

    for (auto pid : xServers)
    {
        EXPECT_TRUE (waitFor ([pid] { return ! isRunningAs (pid, "Xvfb"); }, 10000)) << "the X server outlived the script";
        if (isRunningAs (pid, "Xvfb"))
            ::kill (pid, SIGKILL);
    }

    const auto logLines = juce::StringArray::fromLines (log.loadFileAsString());
    SCOPED_TRACE (("script output:\n" + output.loadFileAsString()).toStdString());

    // The whole quit sequence ran: the playback device restored, the session
    // and the recording written.
    EXPECT_TRUE (logLines.contains ("[AutoRouting] Restoring original audio device: Speakers (Realtek(R) Audio)"));
    EXPECT_TRUE (logLines.contains ("[AutoRouting] Successfully restored original audio device"));
    EXPECT_TRUE (data.getChildFile ("default_session.sbs").existsAsFile());

    // What the speakers played, not just a file header.
    const auto wav = runHome.getChildFile ("recordings").getChildFile ("Speakers (Realtek(R) Audio).wav");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << wav.getFullPathName() << " (" << wav.getSize() << " bytes)";
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GE (reader->lengthInSamples, framesPlayed) << "at least what the engine had played when Ctrl-C came";

    // The demo tone, not silence.
    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    EXPECT_GT (levels[0].getEnd(), 0.05f);
    EXPECT_LT (levels[0].getStart(), -0.05f);

}

#endif
