#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

/** The list of known VST3 plug-ins, kept in plugins.xml in the data folder, and
    the format manager through which every plug-in is instantiated.

    What a plug-in file holds is found in a separate process (PluginExaminer),
    watched by a worker thread of the scanner: a plug-in that crashes or hangs
    while it is examined cannot take the application down, and an examination
    that is skipped, cancelled or outlived by the scanner is ended by killing
    that process.

    The scan threads and workers share nothing with the scanner but a small
    record that says whether it still exists; what they post to the message
    thread checks it first. The destructor ends every examination still
    running and waits for the threads to finish, so none outlives it. */
class PluginScanner
{
public:
    using ScanCallback = std::function<void (juce::OwnedArray<juce::PluginDescription>&)>;
    using ProgressCallback = std::function<void (int current, int total, juce::String fileName)>;
    using CompletionCallback = std::function<void()>;
    using TimeoutCallback = std::function<bool (juce::String fileName)>;
    using SharedFlag = std::shared_ptr<std::atomic<bool>>;

    /** How long a full scan waits for one file before it asks, and how often it
        looks; tests shorten them. */
    struct ScanTimings
    {
        int fileLimitMs = 30000;
        int waveShellLimitMs = 120000; // files whose name contains "WaveShell"
        int pollMs = 100;
        int questionPollMs = 50; // while the time-out question is open
    };

    /** Loads plugins.xml and makes sure its folder exists. */
    PluginScanner();

    /** Ends the scans still running, then writes plugins.xml. */
    ~PluginScanner();

    /** [any thread] The path of plugins.xml, or an empty File when the system has
        no data folder (nothing is then read or written). */
    static juce::File getPluginCacheFile();

    /** [any thread] True when plugins.xml does not exist as a file. */
    static bool needsInitialScan();

    /** Replaces the known list with the contents of plugins.xml, when there is one. */
    void loadPluginList();

    /** Writes the known list to plugins.xml. */
    void savePluginList();

    /** Finds the plug-ins in one .vst3 file or bundle folder on a worker thread
        and calls back once on the message thread with what was found (possibly
        nothing). Neither changes the known list nor saves it. The callback is not
        called when the scanner is destroyed before the result arrives. */
    void scanFileAsync (const juce::String& filePath, ScanCallback callback);

    /** Scans every plug-in file of the search folders (platform::getPluginSearchFolders)
        on a thread of its own and returns at once. Before each file progress runs;
        a file running past its limit asks timeout once (true: skip it); found
        plug-ins join the known list, saved after every file that yielded any;
        at the end the list is saved and completion runs. All three run on the
        message thread and may be empty. Setting cancel stops the scan, setting
        skip abandons the current file; either flag may be null. */
    void startFullScan (ProgressCallback progress,
                        CompletionCallback completion,
                        TimeoutCallback timeout,
                        SharedFlag cancel,
                        SharedFlag skip);

    /** Test seams: the full scan's time limits, and the program that examines
        files (this executable, started in examine mode, by default). */
    void setScanTimings (const ScanTimings& newTimings) { timings = newTimings; }
    const ScanTimings& getScanTimings() const noexcept { return timings; }
    void setExaminerExecutable (const juce::File& executable) { examinerExecutable = executable; }

    /** [any thread] The number of scan threads and file workers that have not
        ended, across all scanners. */
    static int getNumRunningScanThreads();

    /** [any thread] Why a path yielded no plug-in, in a few words. */
    static juce::String describeEmptyScan (const juce::String& filePath);

    juce::KnownPluginList knownPluginList;
    juce::AudioPluginFormatManager formatManager;

private:
    struct Link;
    struct FileExamination;
    struct FullScan;

    static void runFullScan (std::shared_ptr<FullScan>);
    static bool examineOnWorker (std::shared_ptr<Link>, std::shared_ptr<FileExamination>);

    juce::StringArray getFormatNames() const;

    ScanTimings timings;
    juce::File examinerExecutable;
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanner)
};
