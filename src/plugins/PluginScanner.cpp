/*
 * Keeps the known VST3 plug-in list, loading it from plugins.xml in the data folder and saving it
 * back, and fills it by examining files in child processes through PluginExaminer. A single-file
 * scan runs on a detached thread and posts its one answer to the message thread. A full scan
 * collects files from the search folders. For each file it runs the examination on a worker
 * thread, while its own thread watches for cancel, skip and a timeout question. Link is shared by
 * the scanner and every thread and posted call: its alive flag says whether the scanner still
 * exists, and its counter lets the destructor wait. Found plug-ins reach knownPluginList only
 * through calls posted to the message thread.
 */
#include "plugins/PluginScanner.h"

#include "base/ConsoleLine.h"
#include "base/DamagedFile.h"
#include "base/XmlNesting.h"
#include "engine/DetachedThread.h"
#include "platform/PluginFolders.h"
#include "platform/ShellFolders.h"
#include "plugins/PluginExaminer.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Counts the scan threads of every scanner in the process, next to each Link's own count.
    // getNumRunningScanThreads reports this total.
    std::atomic<int> runningScanThreads { 0 };

    juce::String framing() { return juce::String::repeatedString ("=", 40); }

    void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    // How long the destructor waits for the scan threads it told to stop: each
    // ends within one poll, since the examining processes are killed at once.
    constexpr int threadEndTimeoutMs = 5000;
} // namespace

//==============================================================================
/** What the scanner shares with its threads and posted calls. */
struct PluginScanner::Link
{
    explicit Link (PluginScanner& s) : scanner (&s) {}

    PluginScanner* const scanner; // to be used on the message thread, while alive
    // The destructor clears this first. Every thread and posted call checks it before it goes on
    // or touches the scanner.
    std::atomic<bool> alive { true };
    // The threads of this scanner that are still running. The destructor polls this until it
    // reaches zero, for at most threadEndTimeoutMs.
    std::atomic<int> runningThreads { 0 };

    // Called before a thread is launched, so the count can't read zero between the launch and the
    // start of the thread. When a launch fails, the caller must call threadEnded to undo it.
    void threadStarting()
    {
        ++runningThreads;
        ++runningScanThreads;
    }

    void threadEnded()
    {
        --runningScanThreads;
        --runningThreads;
    }

    // Keeps only a weak reference, so an examination that has ended frees itself. Expired entries
    // are pruned on each call, so the list holds about as many entries as there are examinations
    // still running.
    void track (const std::shared_ptr<FileExamination>& examination)
    {
        const std::lock_guard<std::mutex> guard (lock);
        examinations.erase (std::remove_if (examinations.begin(), examinations.end(), [] (auto& e) { return e.expired(); }),
                            examinations.end());
        examinations.push_back (examination);
    }

    void abandonAll();

private:
    std::mutex lock;
    std::vector<std::weak_ptr<FileExamination>> examinations;
};

/** One file's examination, shared by the thread that waits for it and the worker
    that runs it; it lives as long as either holds it. */
struct PluginScanner::FileExamination
{
    FileExamination (const juce::String& p, const juce::File& e) : path (p), executable (e) {}

    const juce::String path;
    const juce::File executable;
    juce::OwnedArray<juce::PluginDescription> found; // written by the worker before done
    PluginExaminer::Outcome outcome = PluginExaminer::Outcome::finished;
    std::atomic<bool> done { false };
    std::atomic<bool> abandoned { false }; // ends the examining process
};

// Marks every examination that some thread still holds as abandoned. Each PluginExaminer::examine
// sees this on its next poll through shouldStop and kills its process.
void PluginScanner::Link::abandonAll()
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto& weak : examinations)
        if (auto examination = weak.lock())
            examination->abandoned = true;
}

/** Everything one full scan's thread needs; nothing of it is the scanner's. */
struct PluginScanner::FullScan
{
    std::shared_ptr<Link> link;
    juce::Array<juce::File> folders;
    ScanTimings timings;
    juce::File executable;
    ProgressCallback progress;
    CompletionCallback completion;
    TimeoutCallback timeout;
    SharedFlag cancel, skip;

    // A null flag reads as not set, so a caller may pass no cancel or no skip flag.
    bool isSet (const SharedFlag& flag) const { return flag != nullptr && flag->load(); }
};

//==============================================================================
PluginScanner::PluginScanner()
    : examinerExecutable (PluginExaminer::getDefaultExecutable()),
      link (std::make_shared<Link> (*this))
{
    // This is the only registered format. getFormatNames therefore yields one name, and the loop
    // in scanFileAsync examines each file once.
    formatManager.addFormat (new juce::VST3PluginFormat());
    loadPluginList();

    const auto folder = getPluginCacheFile().getParentDirectory();

    // Without a data folder the cache file is an empty File and no folder is created. Otherwise a
    // missing folder is made now, on first run.
    if (getPluginCacheFile() != juce::File() && ! folder.isDirectory())
    {
        writeConsoleLine ("First run - creating cache directory: " + folder.getFullPathName());
        platform::createFolder (folder);
    }
}

PluginScanner::~PluginScanner()
{
    // The order matters. alive goes false first, so posted calls and shouldStop checks stop. Then
    // the running examinations are abandoned, so their processes are killed and their threads end
    // within one poll.
    link->alive = false;
    link->abandonAll();

    // Waits at most threadEndTimeoutMs. A thread that outlives the wait touches only Link and its
    // own shared state, because every use of the scanner is in a posted call that checks alive.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) threadEndTimeoutMs;
    while (link->runningThreads.load() > 0 && juce::Time::getMillisecondCounter() < deadline)
        sleepMs (2);

    // Additions still posted at this point are never made, because alive is already false. The
    // list is saved with what it holds now.
    savePluginList();
}

juce::File PluginScanner::getPluginCacheFile()
{
    const auto dataFolder = platform::getDataFolder();
    // An empty File stands for no data folder. Callers check for it, so nothing builds a path on
    // the filesystem root.
    return dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile ("plugins.xml");
}

bool PluginScanner::needsInitialScan()
{
    return ! getPluginCacheFile().existsAsFile();
}

void PluginScanner::loadPluginList()
{
    const auto cacheFile = getPluginCacheFile();
    writeConsoleLine ("Looking for plugin cache at: " + cacheFile.getFullPathName());

    if (! cacheFile.existsAsFile())
    {
        writeConsoleLine ("No plugin cache found (first run)");
        return;
    }

    // KNOWNPLUGINS is the root tag that KnownPluginList::createXml writes. Any other root, or text
    // that doesn't parse, counts as a damaged cache.
    const auto xml = parseXmlFileWithinNesting (cacheFile);

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
    {
        writeConsoleLine ("ERROR: Failed to parse plugin cache XML");
        // Out of the way of the save at exit, and the first-run scan is offered again.
        damaged_file::setAside (cacheFile);
        return;
    }

    knownPluginList.recreateFromXml (*xml);
    writeConsoleLine ("Loaded " + juce::String (knownPluginList.getNumTypes()) + " plugins from cache!");
}

void PluginScanner::savePluginList()
{
    const auto cacheFile = getPluginCacheFile();
    const auto folder = cacheFile.getParentDirectory();
    const bool folderExists = cacheFile != juce::File() && folder.isDirectory();

    writeConsoleLine (framing());
    writeConsoleLine ("savePluginList called");
    writeConsoleLine ("Known plugins: " + juce::String (knownPluginList.getNumTypes()));
    writeConsoleLine ("Cache file path: " + cacheFile.getFullPathName());
    writeConsoleLine ("Parent dir: " + (cacheFile == juce::File() ? juce::String() : folder.getFullPathName()));
    writeConsoleLine (juce::String ("Parent dir exists: ") + (folderExists ? "YES" : "NO"));
    writeConsoleLine (framing());

    // The checks above only fill the log. This is the first test that stops the save.
    if (cacheFile == juce::File())
    {
        // Without a data folder the path would be built on the filesystem root.
        writeConsoleLine ("ERROR: Failed to create directory: no application data folder");
        return;
    }

    if (folderExists)
    {
        writeConsoleLine ("Directory already exists");
    }
    else
    {
        writeConsoleLine ("Creating directory: " + folder.getFullPathName());
        const auto result = platform::createFolder (folder);

        if (result.failed())
        {
            writeConsoleLine ("ERROR: Failed to create directory: " + result.getErrorMessage());
            return;
        }

        writeConsoleLine ("Directory created successfully");
    }

    // When createXml gives null, nothing is written and any existing cache file stays as it was.
    if (const auto xml = knownPluginList.createXml())
    {
        writeConsoleLine ("XML created with " + juce::String (xml->getNumChildElements()) + " child elements");
        writeConsoleLine ("Attempting to write to: " + cacheFile.getFullPathName());

        if (xml->writeTo (cacheFile))
        {
            writeConsoleLine ("SUCCESS: Saved " + juce::String (knownPluginList.getNumTypes()) + " plugins to cache!");
            writeConsoleLine ("File size: " + juce::String (juce::jmax ((juce::int64) 0, cacheFile.getSize())) + " bytes");
        }
        else
        {
            writeConsoleLine ("ERROR: writeTo() returned false!");
            writeConsoleLine ("Trying to write directly...");
            // A second try through replaceWithText. Its result is only logged, because the method
            // returns nothing either way.
            const auto text = xml->toString();
            writeConsoleLine ("XML string length: " + juce::String (text.length()));
            writeConsoleLine (cacheFile.replaceWithText (text) ? "SUCCESS with replaceWithText!"
                                                      : "ERROR: replaceWithText also failed!");
        }
    }
    else
    {
        writeConsoleLine ("ERROR: createXml() returned null");
    }

    writeConsoleLine (framing());
}

juce::StringArray PluginScanner::getFormatNames() const
{
    juce::StringArray names;
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
        names.add (formatManager.getFormat (i)->getName());
    return names;
}

bool PluginScanner::examineOnWorker (std::shared_ptr<Link> sharedLink, std::shared_ptr<FileExamination> examination)
{
    // The lambda holds its own shared pointers, so the examination and Link stay alive even if the
    // scanner is destroyed while the process runs.
    auto body = [sharedLink, examination]
    {
        // shouldStop answers true once the waiting thread abandons this file or the scanner is
        // gone. examine then kills the child process.
        examination->outcome = PluginExaminer::examine (examination->executable,
                                                        examination->path,
                                                        examination->found,
                                                        [&] { return examination->abandoned.load() || ! sharedLink->alive.load(); });
        // Set only after outcome and found are written, because readers take done as the sign that
        // both are final.
        examination->done = true;
        sharedLink->threadEnded();
    };

    // Tracked before the launch, so an abandonAll that runs at once still reaches this
    // examination.
    sharedLink->track (examination);
    sharedLink->threadStarting();

    if (launchDetachedThread (std::move (body)))
        return true;

    // On a failed launch the counts are undone and the examination is marked done with
    // couldNotStart. The caller's wait loop then ends at once with nothing found.
    sharedLink->threadEnded();
    examination->outcome = PluginExaminer::Outcome::couldNotStart;
    examination->done = true;
    return false;
}

// The callback gets exactly one call on the message thread, even when nothing was found or no
// thread could start. It gets no call if the scanner is gone by the time the posted call runs.
void PluginScanner::scanFileAsync (const juce::String& filePath, ScanCallback callback)
{
    writeConsoleLine ("scanFileAsync starting for: " + filePath);
    writeConsoleLine ("Format manager has " + juce::String (formatManager.getNumFormats()) + " formats registered");

    auto examination = std::make_shared<FileExamination> (filePath, examinerExecutable);
    auto sharedCallback = std::make_shared<ScanCallback> (std::move (callback));
    auto sharedLink = link;

    auto deliver = [examination, sharedLink, sharedCallback]
    {
        juce::MessageManager::callAsync ([examination, sharedLink, sharedCallback]
        {
            // Once the scanner has been destroyed, the callback is dropped.
            if (! sharedLink->alive.load())
                return;

            writeConsoleLine ("[MainThread] Calling callback with " + juce::String (examination->found.size()) + " plugins");

            if (*sharedCallback)
                (*sharedCallback) (examination->found);
        });
    };

    sharedLink->track (examination);
    sharedLink->threadStarting();

    // The format names are copied now, so the thread never reads formatManager.
    const bool launched = launchDetachedThread ([examination, sharedLink, formatNames = getFormatNames(), deliver]
    {
        writeConsoleLine ("[Thread] Scanning file: " + examination->path);

        for (const auto& formatName : formatNames)
        {
            // Stops at the first format that found anything. If no format ran at all, outcome
            // keeps its initial value, finished.
            if (! examination->found.isEmpty())
                break;

            // The examining process asks the VST3 format, the only one registered.
            writeConsoleLine ("[Thread] Trying format: " + formatName);
            examination->outcome = PluginExaminer::examine (examination->executable,
                                                            examination->path,
                                                            examination->found,
                                                            [&] { return examination->abandoned.load() || ! sharedLink->alive.load(); });
            writeConsoleLine ("[Thread] Format " + formatName + " found " + juce::String (examination->found.size()) + " plugins");
        }

        const auto n = examination->found.size();
        writeConsoleLine ("[Thread] Scan complete, total plugins: " + juce::String (n));

        // The outcome becomes a reason only when nothing was found. For finished,
        // describeEmptyScan looks at the path itself. For example, a path that doesn't exist gives
        // "no such file or folder".
        if (n == 0)
        {
            juce::String reason;
            switch (examination->outcome)
            {
                case PluginExaminer::Outcome::crashed:       reason = "the plug-in crashed while it was examined"; break;
                case PluginExaminer::Outcome::abandoned:     reason = "the scan was stopped"; break;
                case PluginExaminer::Outcome::couldNotStart: reason = "the examining process could not be started"; break;
                case PluginExaminer::Outcome::noAnswer:      reason = "the examining process ended without an answer"; break;
                case PluginExaminer::Outcome::refused:       reason = "this process examines plug-ins for another and starts no examinations"; break;
                case PluginExaminer::Outcome::finished:      reason = describeEmptyScan (examination->path); break;
            }
            writeConsoleLine ("[Thread] Nothing to load in " + examination->path + ": " + reason);
        }

        // Set done, then post the answer, then call threadEnded, so the thread counts as running
        // until its answer is on its way.
        examination->done = true;
        deliver();
        sharedLink->threadEnded();
    });

    // The examination never ran, so deliver posts an empty found list.
    if (! launched)
    {
        // The caller still gets its one answer.
        sharedLink->threadEnded();
        writeConsoleLine ("ERROR: Could not start the scan thread for: " + filePath);
        deliver();
    }
}

// Copies everything the scan thread needs into FullScan, including the timings as they are now, so
// later changes to the scanner don't reach a scan that is already running.
void PluginScanner::startFullScan (ProgressCallback progress,
                                   CompletionCallback completion,
                                   TimeoutCallback timeout,
                                   SharedFlag cancel,
                                   SharedFlag skip)
{
    auto scan = std::make_shared<FullScan>();
    scan->link = link;
    scan->folders = platform::getPluginSearchFolders();
    scan->timings = timings;
    scan->executable = examinerExecutable;
    scan->progress = std::move (progress);
    scan->completion = std::move (completion);
    scan->timeout = std::move (timeout);
    scan->cancel = std::move (cancel);
    scan->skip = std::move (skip);

    link->threadStarting();
    // threadEnded runs only after runFullScan returns, so the destructor waits until all of the
    // scan's calls have been posted.
    if (! launchDetachedThread ([scan] { runFullScan (scan); scan->link->threadEnded(); }))
    {
        link->threadEnded();
        writeConsoleLine ("ERROR: Could not start the plugin scan thread");
        // The caller still hears the end, so a dialog waiting for it can close.
        juce::MessageManager::callAsync ([scan]
        {
            if (scan->completion)
                scan->completion();
        });
    }
}

// Runs on its own thread. It reads only Link and FullScan directly. Anything that touches the
// scanner or the caller goes through post.
void PluginScanner::runFullScan (std::shared_ptr<FullScan> scan)
{
    auto& link = *scan->link;
    const auto& timings = scan->timings;

    auto post = [] (std::function<void()> call) { juce::MessageManager::callAsync (std::move (call)); };

    writeConsoleLine ("Starting full plugin scan with timeout support...");

    juce::Array<juce::File> files;
    for (const auto& folder : scan->folders)
    {
        if (! link.alive.load())
            break;

        // Folders from the search list that are empty or missing are passed over.
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            continue;

        writeConsoleLine ("Collecting files from: " + folder.getFullPathName());
        files.addArray (platform::findVst3PluginsBelow (folder));
    }

    const int total = files.size();
    writeConsoleLine ("Found " + juce::String (total) + " VST3 files to scan");
    int pluginsFound = 0;

    for (int index = 0; index < total; ++index)
    {
        if (scan->isSet (scan->cancel))
        {
            writeConsoleLine ("Scan cancelled by user");
            break;
        }

        if (! link.alive.load())
        {
            writeConsoleLine ("Scan stopped: the scanner is closing");
            break;
        }

        // A skip request applies to one file only. It is cleared before each file, so a skip set
        // between files doesn't carry over.
        if (scan->skip != nullptr)
            scan->skip->store (false);

        const auto& file = files.getReference (index);
        const auto fileName = file.getFileName();
        const int current = index + 1;

        // Counts from 1: with 3 files the calls carry 1/3, 2/3 and 3/3.
        if (scan->progress)
            post ([scan, current, total, fileName] { scan->progress (current, total, fileName); });

        writeConsoleLine ("[" + juce::String (current) + "/" + juce::String (total) + "] Scanning: " + fileName);

        const bool isWaveShell = fileName.containsIgnoreCase ("WaveShell");
        if (isWaveShell)
            writeConsoleLine ("  WaveShell detected - this may take several minutes...");
        // A file whose name contains WaveShell, in any letter case, gets the longer limit.
        const auto limitMs = isWaveShell ? timings.waveShellLimitMs : timings.fileLimitMs;

        auto examination = std::make_shared<FileExamination> (file.getFullPathName(), scan->executable);
        // If the worker can't start, the examination is already done, so the wait below ends at
        // once.
        if (! examineOnWorker (scan->link, examination))
            writeConsoleLine ("  Could not start a worker for " + fileName);

        const auto start = std::chrono::steady_clock::now();
        bool questionAsked = false, skipped = false, stopped = false;

        while (! examination->done.load())
        {
            if (! link.alive.load())
            {
                stopped = true;
                break;
            }

            if (scan->isSet (scan->cancel))
            {
                writeConsoleLine ("  Scan cancelled while waiting for " + fileName);
                stopped = true;
                break;
            }

            if (scan->isSet (scan->skip))
            {
                writeConsoleLine ("  User chose to skip " + fileName);
                skipped = true;
                break;
            }

            // The timeout question is asked at most once per file. After that the loop only waits
            // for done, skip, cancel or closing.
            if (! questionAsked && scan->timeout)
            {
                const auto elapsedMs = (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

                if (elapsedMs > limitMs)
                {
                    questionAsked = true;
                    writeConsoleLine ("  Timeout reached for " + fileName + " (" + juce::String (elapsedMs) + "ms)");

                    // Shared by this thread and the posted call. withdrawn tells the call that the
                    // scan has moved on, and answered and skip carry the reply back.
                    struct Question
                    {
                        std::atomic<bool> answered { false }, skip { false }, withdrawn { false };
                    };
                    auto question = std::make_shared<Question>();

                    post ([scan, question, fileName]
                    {
                        // Not asked about a file the scan has left meanwhile, nor
                        // once the scanner is gone: the answer would change nothing.
                        const bool ask = ! question->withdrawn.load() && scan->link->alive.load();
                        const bool skipIt = ask && scan->timeout (fileName);
                        question->skip = skipIt;
                        question->answered = true;
                    });

                    // Also stops waiting when the examination finishes or the scanner closes, so
                    // an unanswered question doesn't hold up the scan.
                    while (! question->answered.load() && ! examination->done.load() && link.alive.load())
                        sleepMs (timings.questionPollMs);

                    // Set even after an answer, so a posted call that hasn't run yet won't ask
                    // about a file the scan has already left.
                    question->withdrawn = true;

                    if (question->answered.load() && question->skip.load())
                    {
                        writeConsoleLine ("  User chose to skip " + fileName + " after timeout");
                        skipped = true;
                        break;
                    }
                    // Without a skip, the examination keeps running past its limit. continue goes
                    // straight back to the checks without sleeping.
                    continue;
                }
            }

            sleepMs (timings.pollMs);
        }

        if (skipped || stopped)
        {
            // Ends the examining process; nothing it found counts.
            examination->abandoned = true;
            continue;
        }

        const int n = examination->found.size();
        // A cancel that arrives after the file finished still keeps that file's results out.
        if (n > 0 && ! scan->isSet (scan->cancel))
        {
            pluginsFound += n;
            writeConsoleLine ("  Found " + juce::String (n) + " plugins in " + fileName);

            for (auto* description : examination->found)
            {
                // Each description is copied into the posted call, because the examination is
                // released when this iteration ends.
                post ([scan, copy = *description]
                {
                    if (scan->link->alive.load())
                        scan->link->scanner->knownPluginList.addType (copy);
                });
            }

            // Saved after each file that found plug-ins, so the cache already holds what was found
            // if the program ends during the scan.
            post ([scan]
            {
                if (scan->link->alive.load())
                    scan->link->scanner->savePluginList();
            });
        }
    }

    writeConsoleLine ("Scan complete. Total plugins found: " + juce::String (pluginsFound));

    // completion runs even when the scanner is gone, so whoever waits for the end of the scan
    // still hears it. Only the save depends on alive.
    post ([scan]
    {
        if (scan->link->alive.load())
            scan->link->scanner->savePluginList();

        if (scan->completion)
            scan->completion();
    });
}

int PluginScanner::getNumRunningScanThreads()
{
    return runningScanThreads.load();
}

// Gives the likeliest reason a path yielded nothing, checking the most basic causes first: the
// path exists, then the extension, then the file or bundle layout.
juce::String PluginScanner::describeEmptyScan (const juce::String& filePath)
{
    const auto file = juce::File::createFileWithoutCheckingPath (filePath);

    if (! file.exists())
        return "no such file or folder";

    if (! file.hasFileExtension (".vst3"))
        return "not a .vst3 file or bundle";

   #if JUCE_LINUX || JUCE_BSD
    // Here a VST3 plug-in must be a bundle folder, so a plain .vst3 file is reported as such.
    if (file.existsAsFile())
        return "a plain file, not a VST3 bundle folder";
   #endif

    if (file.existsAsFile())
        return "the plug-in module could not be loaded or offers no effect";

   #if JUCE_WINDOWS
    // Searches recursively under Contents. On Windows the bundle's modules are .vst3 files; on
    // other platforms it looks for .so files.
    const auto modules = file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.vst3");
   #else
    const auto modules = file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
   #endif

    if (modules.isEmpty())
        return "the bundle holds no plug-in module";

    return "the plug-in module could not be loaded or offers no effect";
}
