#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/FixturePlugins.h"
#include "plugins/PluginExaminer.h"

// JUCE installs its X error handler only inside a JUCEApplication. Without a
// window manager (bare Xvfb) harmless errors such as a missing WM_STATE atom
// would otherwise make Xlib exit the whole test run.
static int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

namespace
{
    /** The processes this one started that still run; ended ones are collected. */
    juce::Array<int> runningChildren()
    {
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
        return fixtures::runningChildProcesses();
    }

    /** Every process a test starts ends with it: give them a moment to end by
        themselves, then end them and fail the run, so that nothing outlives it. */
    bool endLeftoverChildren()
    {
        for (int wait = 0; wait < 200 && ! runningChildren().isEmpty(); ++wait)
            juce::Thread::sleep (50);

        const auto left = runningChildren();
        for (auto pid : left)
        {
            const auto command = juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsString().replaceCharacter ('\0', ' ');
            std::fprintf (stderr, "A test left process %d running: %s\n", (int) pid, command.toRawUTF8());
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        return left.isEmpty();
    }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXErrors);

    // The scanner under test examines plug-ins by starting this executable in
    // examine mode, as the application starts itself.
    if (const juce::StringArray arguments (argv + 1, argc - 1); PluginExaminer::isExamineCommand (arguments))
        return PluginExaminer::runExamineCommand (arguments);

    // Fixture plug-ins crash on purpose in the examination children this run
    // starts: there a crash must end the child at once, as it does without a
    // sanitizer, never wait in the sanitizer's report, which can hang on a lock
    // the crash left held. This process has read its own options already.
    for (auto* name : { "ASAN_OPTIONS", "TSAN_OPTIONS" })
        if (const char* value = std::getenv (name))
            ::setenv (name, (std::string (value) + ":handle_segv=0:handle_sigbus=0").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juceInit;

    // The desktop's first use forks a theme query: do it while this process
    // still has one thread, as a fork beside other threads can hang the child
    // for good under a sanitizer.
    if (std::getenv ("DISPLAY") != nullptr)
        juce::Desktop::getInstance().getDisplays();

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    return endLeftoverChildren() ? result : 1;
}
