#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xlib.h>

#include "plugins/PluginExaminer.h"

// JUCE installs its X error handler only inside a JUCEApplication. Without a
// window manager (bare Xvfb) harmless errors such as a missing WM_STATE atom
// would otherwise make Xlib exit the whole test run.
static int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXErrors);

    // The scanner under test examines plug-ins by starting this executable in
    // examine mode, as the application starts itself.
    if (const juce::StringArray arguments (argv + 1, argc - 1); PluginExaminer::isExamineCommand (arguments))
        return PluginExaminer::runExamineCommand (arguments);

    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
