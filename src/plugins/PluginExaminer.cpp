#include "plugins/PluginExaminer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "base/ConsoleLine.h"
#include "base/XmlNesting.h"
#include "platform/HiddenScript.h"
#include "platform/SpawnedProcess.h"

#include <atomic>
#include <cstdlib>

namespace
{
    constexpr const char* resultTag = "EXAMINED_PLUGINS";
    constexpr int pollIntervalMs = 5;
    constexpr int reapTimeoutMs = 2000;

    // juce::File::createTempFile draws on JUCE's shared Random, which is not safe
    // to use from several workers at once and could hand two of them one name.
    juce::File freshResultFile()
    {
        static std::atomic<juce::uint32> counter { 0 };
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto process = juce::String (platform::currentProcessId());

        for (;;)
        {
            const auto name = "vst3-examined-" + process + "-" + juce::String (++counter) + ".xml";
            const auto file = folder.getChildFile (name);
            // One left by an earlier process with the same id would read as this answer.
            if (! file.exists())
                return file;
        }
    }

    void endProcess (platform::SpawnedProcess& child)
    {
        if (child.isRunning())
        {
            child.kill();
            // Collects the ended process so it does not linger as a zombie.
            child.waitForProcessToFinish (reapTimeoutMs);
        }
    }
} // namespace

juce::File PluginExaminer::getDefaultExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool PluginExaminer::isExaminingProcess()
{
    // Read once: the mark is part of how the process was started, and a thread
    // that sets it around a start (Windows) has read it first.
    static const bool examining = std::getenv (examiningVariable) != nullptr;
    return examining;
}

PluginExaminer::Outcome PluginExaminer::examine (const juce::File& executable,
                                                 const juce::String& pluginPath,
                                                 juce::OwnedArray<juce::PluginDescription>& found,
                                                 const std::function<bool()>& shouldStop)
{
    if (isExaminingProcess())
    {
        writeConsoleLine ("ERROR: Not examining " + pluginPath + ": this process was started to examine a plug-in ("
                          + juce::String (examiningVariable) + " is set) but its program does not answer "
                          + commandLineOption + ", so it starts no examining process of its own");
        return Outcome::refused;
    }

    // A fresh name per examination: several may run at once, also from other
    // instances of the program.
    const auto resultFile = freshResultFile();

    juce::StringPairArray childEnvironment (false);
    childEnvironment.set (examiningVariable, pluginPath);

    platform::SpawnedProcess child;
    if (! executable.existsAsFile()
        || ! child.start (juce::StringArray { executable.getFullPathName(), commandLineOption, pluginPath, resultFile.getFullPathName() },
                          childEnvironment))
        return Outcome::couldNotStart;

    for (;;)
    {
        if (shouldStop && shouldStop())
        {
            endProcess (child);
            resultFile.deleteFile();
            return Outcome::abandoned;
        }

        // The result appears whole, by a rename; a plug-in that then hangs while
        // it is unloaded must not hold the answer back.
        if (resultFile.existsAsFile() || ! child.isRunning())
            break;

        juce::Thread::sleep (pollIntervalMs);
    }

    endProcess (child);

    const auto text = resultFile.loadFileAsString();
    resultFile.deleteFile();

    juce::OwnedArray<juce::PluginDescription> reported;
    if (! parseResultText (text, reported))
        return child.exitedByItself() ? Outcome::noAnswer : Outcome::crashed;

    found.addCopiesOf (reported);
    return Outcome::finished;
}

bool PluginExaminer::isExamineCommand (const juce::StringArray& arguments)
{
    return arguments.size() == 3 && arguments[0] == commandLineOption;
}

int PluginExaminer::runExamineCommand (const juce::StringArray& arguments)
{
    if (! isExamineCommand (arguments))
        return 2;

    const auto pluginPath = arguments[1];
    const juce::File resultFile (arguments[2]);

    // JUCE's VST3 host expects a message thread; this thread is it.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::OwnedArray<juce::PluginDescription> found;
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, pluginPath);
    }

    // Written to a temporary file and renamed, so the caller never reads half.
    return resultFile.replaceWithText (createResultText (found)) ? 0 : 1;
}

juce::String PluginExaminer::createResultText (const juce::OwnedArray<juce::PluginDescription>& found)
{
    juce::XmlElement root (resultTag);
    for (auto* description : found)
        root.addChildElement (description->createXml().release());
    return root.toString();
}

bool PluginExaminer::parseResultText (const juce::String& text, juce::OwnedArray<juce::PluginDescription>& found)
{
    const auto root = parseXmlWithinNesting (text);
    if (root == nullptr || ! root->hasTagName (resultTag))
        return false;

    for (auto* element : root->getChildIterator())
    {
        juce::PluginDescription description;
        if (description.loadFromXml (*element))
            found.add (new juce::PluginDescription (description));
    }
    return true;
}
