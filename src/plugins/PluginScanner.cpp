#include "plugins/PluginScanner.h"

#include "engine/DamagedFile.h"
#include "platform/ShellFolders.h"

#include <cstdio>

namespace
{
    std::atomic<int> runningScanWorkers { 0 };

    // One whole line per write, so that lines from the workers never interleave.
    void logLine (const juce::String& text)
    {
        const auto line = text.toStdString() + "\n";
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }

    juce::String framing() { return juce::String::repeatedString ("=", 40); }
} // namespace

PluginScanner::PluginScanner()
    : alive (std::make_shared<std::atomic<bool>> (true))
{
    formatManager.addFormat (new juce::VST3PluginFormat());
    loadPluginList();

    const auto folder = getPluginCacheFile().getParentDirectory();

    if (getPluginCacheFile() != juce::File() && ! folder.isDirectory())
    {
        logLine ("First run - creating cache directory: " + folder.getFullPathName());
        folder.createDirectory();
    }
}

PluginScanner::~PluginScanner()
{
    alive->store (false);
    savePluginList();
}

juce::File PluginScanner::getPluginCacheFile()
{
    const auto dataFolder = platform::getDataFolder();
    return dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile ("plugins.xml");
}

bool PluginScanner::needsInitialScan()
{
    return ! getPluginCacheFile().existsAsFile();
}

void PluginScanner::loadPluginList()
{
    const auto cacheFile = getPluginCacheFile();
    logLine ("Looking for plugin cache at: " + cacheFile.getFullPathName());

    if (! cacheFile.existsAsFile())
    {
        logLine ("No plugin cache found (first run)");
        return;
    }

    const auto xml = juce::XmlDocument::parse (cacheFile);

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
    {
        logLine ("ERROR: Failed to parse plugin cache XML");
        // Out of the way of the save at exit, and the first-run scan is offered again.
        damaged_file::setAside (cacheFile);
        return;
    }

    knownPluginList.recreateFromXml (*xml);
    logLine ("Loaded " + juce::String (knownPluginList.getNumTypes()) + " plugins from cache!");
}

void PluginScanner::savePluginList()
{
    const auto cacheFile = getPluginCacheFile();
    const auto folder = cacheFile.getParentDirectory();
    const bool folderExists = cacheFile != juce::File() && folder.isDirectory();

    logLine (framing());
    logLine ("savePluginList called");
    logLine ("Known plugins: " + juce::String (knownPluginList.getNumTypes()));
    logLine ("Cache file path: " + cacheFile.getFullPathName());
    logLine ("Parent dir: " + (cacheFile == juce::File() ? juce::String() : folder.getFullPathName()));
    logLine (juce::String ("Parent dir exists: ") + (folderExists ? "YES" : "NO"));
    logLine (framing());

    if (cacheFile == juce::File())
    {
        // Without a data folder the path would be built on the filesystem root.
        logLine ("ERROR: Failed to create directory: no application data folder");
        return;
    }

    if (folderExists)
    {
        logLine ("Directory already exists");
    }
    else
    {
        logLine ("Creating directory: " + folder.getFullPathName());
        const auto result = folder.createDirectory();

        if (result.failed())
        {
            logLine ("ERROR: Failed to create directory: " + result.getErrorMessage());
            return;
        }

        logLine ("Directory created successfully");
    }

    if (const auto xml = knownPluginList.createXml())
    {
        logLine ("XML created with " + juce::String (xml->getNumChildElements()) + " child elements");
        logLine ("Attempting to write to: " + cacheFile.getFullPathName());

        if (xml->writeTo (cacheFile))
        {
            logLine ("SUCCESS: Saved " + juce::String (knownPluginList.getNumTypes()) + " plugins to cache!");
            logLine ("File size: " + juce::String (juce::jmax ((juce::int64) 0, cacheFile.getSize())) + " bytes");
        }
        else
        {
            logLine ("ERROR: writeTo() returned false!");
            logLine ("Trying to write directly...");
            const auto text = xml->toString();
            logLine ("XML string length: " + juce::String (text.length()));
            logLine (cacheFile.replaceWithText (text) ? "SUCCESS with replaceWithText!"
                                                      : "ERROR: replaceWithText also failed!");
        }
    }
    else
    {
        logLine ("ERROR: createXml() returned null");
    }

    logLine (framing());
}

juce::OwnedArray<juce::AudioPluginFormat> PluginScanner::createScanFormats()
{
    juce::OwnedArray<juce::AudioPluginFormat> formats;
    formats.add (new juce::VST3PluginFormat());
    return formats;
}

void PluginScanner::scanFileAsync (const juce::String& filePath, ScanCallback callback)
{
    auto found = std::make_shared<juce::OwnedArray<juce::PluginDescription>>();

    logLine ("scanFileAsync starting for: " + filePath);
    logLine ("Format manager has " + juce::String (formatManager.getNumFormats()) + " formats registered");

    auto formats = std::make_shared<juce::OwnedArray<juce::AudioPluginFormat>> (createScanFormats());
    auto sharedCallback = std::make_shared<ScanCallback> (std::move (callback));
    auto scannerAlive = alive;

    auto deliver = [found, scannerAlive, sharedCallback]
    {
        juce::MessageManager::callAsync ([found, scannerAlive, sharedCallback]
        {
            if (! scannerAlive->load())
                return;

            logLine ("[MainThread] Calling callback with " + juce::String (found->size()) + " plugins");

            if (*sharedCallback)
                (*sharedCallback) (*found);
        });
    };

    ++runningScanWorkers;

    const bool launched = juce::Thread::launch ([filePath, found, formats, deliver]
    {
        logLine ("[Thread] Scanning file: " + filePath);

        for (auto* format : *formats)
        {
            if (! found->isEmpty())
                break;

            logLine ("[Thread] Trying format: " + format->getName());
            format->findAllTypesForFile (*found, filePath);
            logLine ("[Thread] Format " + format->getName() + " found " + juce::String (found->size()) + " plugins");
        }

        logLine ("[Thread] Scan complete, total plugins: " + juce::String (found->size()));

        if (found->isEmpty())
            logLine ("[Thread] Nothing to load in " + filePath + ": " + describeEmptyScan (filePath));

        deliver();
        --runningScanWorkers;
    });

    if (! launched)
    {
        // The caller still gets its one answer.
        --runningScanWorkers;
        logLine ("ERROR: Could not start the scan thread for: " + filePath);
        deliver();
    }
}

int PluginScanner::getNumRunningScanWorkers()
{
    return runningScanWorkers.load();
}

juce::String PluginScanner::describeEmptyScan (const juce::String& filePath)
{
    const auto file = juce::File::createFileWithoutCheckingPath (filePath);

    if (! file.exists())
        return "no such file or folder";

    if (! file.hasFileExtension (".vst3"))
        return "not a .vst3 file or bundle";

   #if JUCE_LINUX || JUCE_BSD
    if (file.existsAsFile())
        return "a plain file, not a VST3 bundle folder";
   #endif

    if (file.existsAsFile())
        return "the plug-in module could not be loaded or offers no effect";

   #if JUCE_WINDOWS
    const auto modules = file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.vst3");
   #else
    const auto modules = file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
   #endif

    if (modules.isEmpty())
        return "the bundle holds no plug-in module";

    return "the plug-in module could not be loaded or offers no effect";
}
