#include "plugins/PluginExaminer.h"

#include "ProcessSupport.h"
#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

#ifdef TORVELIN_SCAN_PROBE_PATH

namespace
{
    /** The processes of one process group that have not ended, zombies left out. */
    juce::Array<int> membersOfGroup (int group)
    {
        juce::Array<int> members;
        for (const auto& p : testing_support::runningProcesses())
            if (p.group == group)
                members.add (p.pid);
        return members;
    }
} // namespace

// A program that scans but forgets to answer the examine option is started
// again as its own examining process. That second start must refuse to examine
// (it would start a third, and so on without end) and the first must see a
// failed file: two processes in all, both ending by themselves.
TEST (PluginExaminer, AProgramThatDoesNotAnswerTheExamineOptionStartsOneRefusingChildNotAChain)
{
    const testing_support::ScopedFolder scoped ("scan-probe");
    const auto& folder = scoped.folder;
    const auto record = folder.getChildFile ("record.txt");
    const auto output = folder.getChildFile ("output.txt");
    const auto plugin = fixtures::gainPlugin().getFullPathName();

    const auto environment = testing_support::environmentWithout (
        { "HOME", "XDG_CONFIG_HOME", PluginExaminer::examiningVariable },
        { "HOME=" + folder.getFullPathName().toStdString(),
          "XDG_CONFIG_HOME=" + folder.getChildFile (".config").getFullPathName().toStdString(),
          "SCAN_PROBE_PLUGIN=" + plugin.toStdString(), "SCAN_PROBE_RECORD=" + record.getFullPathName().toStdString() });

    // A group of its own: whatever it starts can be found, and ended, with it.
    const auto probe = testing_support::startInOwnProcessGroup (TORVELIN_SCAN_PROBE_PATH, environment, output, false);
    ASSERT_GT (probe, 0);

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
        if (testing_support::hasEnded (probe))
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
