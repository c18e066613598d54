#include "app/TorvelinApplication.h"
#include "base/DebugLog.h"
#include "platform/SingleInstance.h"
#include "plugins/PluginExaminer.h"

#if JUCE_LINUX || JUCE_BSD

    #include <cstdlib>
    #include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TorvelinApplication(); }

int main (int argc, char* argv[])
{
    // The plug-in scanner starts this executable to examine one plug-in file
    // in a process of its own; that needs neither a display nor the application.
    if (const juce::StringArray arguments (argv + 1, argc - 1); PluginExaminer::isExamineCommand (arguments))
        return PluginExaminer::runExamineCommand (arguments);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cerr << "TORVELIN needs a display. Without one, run it under Xvfb:\n"
                  << "    xvfb-run -a -s \"-screen 0 1280x1024x24\" " << argv[0] << "\n";
        return 1;
    }

    // JUCE stops a second launch here without telling the first one: hand the
    // command line to the running instance ourselves, and leave.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        arguments.add (arg.containsChar (' ') ? arg.quoted() : arg);
    }
    if (platform::SingleInstance::handOver (TorvelinApplication::getSingleInstanceKey(), arguments.joinIntoString (" ")))
    {
        debugLog ("TORVELIN is already running for this user - handed this start over to it");
        flushDebugLog();
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

#elif JUCE_WINDOWS

JUCE_CREATE_APPLICATION_DEFINE (TorvelinApplication)

// Examine mode must be handled before JUCE's single-instance check, which would
// otherwise hand the plug-in scanner's request to the running application.
extern "C" JUCE_MAIN_FUNCTION
{
    if (const auto arguments = juce::JUCEApplicationBase::getCommandLineParameterArray(); PluginExaminer::isExamineCommand (arguments))
        return PluginExaminer::runExamineCommand (arguments);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}

#else

START_JUCE_APPLICATION (TorvelinApplication)

#endif
