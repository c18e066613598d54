// scripts/run.sh as a person uses it at a terminal without a display: started
// in a process group of its own (a terminal's foreground job), then Ctrl-C,
// which the terminal sends to that whole group.

#include "ProcessSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#if defined(TORVELIN_APP_PATH) && defined(TORVELIN_RUN_SCRIPT)

namespace
{
    bool isRunningAs (int pid, const juce::String& name)
    {
        for (const auto& p : testing_support::runningProcesses())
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
} // namespace

TEST (RunScript, CtrlCWithoutADisplayLetsTheAppFinishQuittingBeforeItsXServerEnds)
{
    const testing_support::ScopedFolder scoped ("run-script");
    const auto& root = scoped.folder;
    const auto runHome = root.getChildFile ("run-home");
    const auto data = runHome.getChildFile (".config").getChildFile ("TORVELIN");
    const auto log = data.getChildFile ("torvelin_debug.log");
    const auto output = root.getChildFile ("output.txt");

    // The built app instead of a set-up and a build; no display, so the
    // script starts an X server itself.
    const auto environment = testing_support::environmentWithout (
        { "DISPLAY", "XAUTHORITY", "TORVELIN_APP", "TORVELIN_RUN_HOME" },
        { std::string ("TORVELIN_APP=") + TORVELIN_APP_PATH, "TORVELIN_RUN_HOME=" + runHome.getFullPathName().toStdString() });
    const auto scriptPid = testing_support::startInOwnProcessGroup (TORVELIN_RUN_SCRIPT, environment, output, true);
    ASSERT_GT (scriptPid, 0);

    // The X servers the script starts, found while it is still their parent,
    // to check that none outlives it (and to end any that would).
    juce::Array<int> xServers;
    auto noteXServers = [&]
    {
        for (const auto& p : testing_support::runningProcesses())
            if (p.parent == scriptPid && p.name == "Xvfb")
                xServers.addIfNotAlreadyThere (p.pid);
    };

    // Not collected yet: until then its number names no other process group.
    auto scriptEnded = [&] { return testing_support::hasEnded (scriptPid); };

    // Played for a while: the engine logs its statistics every 500 callbacks of
    // 512 frames.
    constexpr int framesPerStatistics = 500 * 512;
    const bool playing = testing_support::waitFor (
        [&]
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
    const bool ended = testing_support::waitFor (scriptEnded, 120000);
    EXPECT_TRUE (ended) << "the script did not end after Ctrl-C";

    ::killpg (scriptPid, SIGKILL); // anything of it still there after a failure
    int status = 0;
    ASSERT_EQ (::waitpid (scriptPid, &status, 0), scriptPid);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the app's own exit status, passed on";

    for (auto pid : xServers)
    {
        EXPECT_TRUE (testing_support::waitFor ([pid] { return ! isRunningAs (pid, "Xvfb"); }, 10000)) << "the X server outlived the script";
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
