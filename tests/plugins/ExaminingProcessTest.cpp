#include "plugins/PluginExaminer.h"

#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

#ifdef TORVELIN_SCAN_PROBE_PATH

namespace
{
    /** The processes of one process group that have not ended, zombies left out. */
    juce::Array<int> membersOfGroup (int group)
    {
        juce::Array<int> members;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its last ')'.
            const juce::String stat (fixtures::readProcFile (entry.getFile().getChildFile ("stat").getFullPathName().toStdString()));
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (fields.size() > 2 && fields[2] == juce::String (group) && fields[0] != "Z")
                members.add (entry.getFile().getFileName().getIntValue());
        }
        return members;
    }
} // namespace

// A program that scans but forgets to answer the examine option is started
// again as its own examining process. That second start must refuse to examine
// (it would start a third, and so on without end) and the first must see a
// failed file: two processes in all, both ending by themselves.
TEST (PluginExaminer, AProgramThatDoesNotAnswerTheExamineOptionStartsOneRefusingChildNotAChain)
{
    const auto folder = juce::File::createTempFile ("scan-probe");
    struct Removed
    {
        juce::File folder;
        ~Removed() { folder.deleteRecursively(); }
    } removed { folder };
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("record.txt");
    const auto output = folder.getChildFile ("output.txt");
    const auto plugin = fixtures::gainPlugin().getFullPathName();

    std::vector<std::string> env;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_CONFIG_HOME=", 0) != 0
            && entry.rfind (std::string (PluginExaminer::examiningVariable) + "=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back ("HOME=" + folder.getFullPathName().toStdString());
    env.push_back ("XDG_CONFIG_HOME=" + folder.getChildFile (".config").getFullPathName().toStdString());
    env.push_back ("SCAN_PROBE_PLUGIN=" + plugin.toStdString());
    env.push_back ("SCAN_PROBE_RECORD=" + record.getFullPathName().toStdString());

    std::string program (TORVELIN_SCAN_PROBE_PATH);
    std::vector<char*> argv { program.data(), nullptr }, envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // A group of its own: whatever it starts can be found, and ended, with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto outputPath = output.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t probe = -1;
    const auto spawned = posix_spawn (&probe, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ASSERT_EQ (spawned, 0);

    auto startsRecorded = [&]
    {
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines (record.loadFileAsString()))
            n += line.startsWith ("start ") ? 1 : 0;
        return n;
    };

    // Waits for the program to end, without collecting it yet: while it is a
    // zombie its group's number cannot name another group. A chain of starts
    // ends the wait at once; a hang ends it at the (generous) limit.
    bool ended = false;
    const auto limit = juce::Time::getMillisecondCounter() + 180000u;
    while (juce::Time::getMillisecondCounter() < limit && startsRecorded() <= 2)
    {
        siginfo_t info {};
        if (::waitid (P_PID, (id_t) probe, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == probe)
        {
            ended = true;
            break;
        }
        juce::Thread::sleep (20);
    }

    const auto leftInGroup = membersOfGroup (probe);
    ::killpg (probe, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (probe, &status, 0), probe);

    const auto lines = juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    SCOPED_TRACE (("record:\n" + lines.joinIntoString ("\n")).toStdString());
    EXPECT_TRUE (ended) << "the program started " << startsRecorded() << " processes or did not end";
    EXPECT_TRUE (leftInGroup.isEmpty()) << "processes of the program still ran after it ended";

    // The program, then its examining process: marked, and started with the
    // option it did not answer.
    ASSERT_EQ (startsRecorded(), 2);
    const auto programPid = juce::String ((int) probe);
    EXPECT_EQ (lines[0], "start " + programPid + " examining=no arguments=0");
    EXPECT_TRUE (lines[1].startsWith ("start ") && lines[1].endsWith (" examining=yes arguments=3")) << lines[1];
    const auto childPid = lines[1].fromFirstOccurrenceOf ("start ", false, false).upToFirstOccurrenceOf (" ", false, false);

    // The child refused and found nothing; then the program saw its examining
    // process end without an answer and found nothing either.
    EXPECT_EQ (lines.size(), 4);
    EXPECT_EQ (lines[2], "found " + childPid + " 0");
    EXPECT_EQ (lines[3], "found " + programPid + " 0");
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1);
    EXPECT_TRUE (juce::StringArray::fromLines (output.loadFileAsString())
                     .contains ("[Thread] Nothing to load in " + plugin + ": the examining process ended without an answer"))
        << output.loadFileAsString();

}

#endif
