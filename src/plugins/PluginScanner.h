#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The list of known VST3 plug-ins, kept in plugins.xml in the data folder, and
    the format manager through which every plug-in is found and instantiated.

    Scans run on worker threads that share nothing with the scanner but a flag
    telling them whether it still exists: a worker outliving the scanner (a
    plug-in that hangs while it is examined at exit) never reaches it, and its
    result is dropped. */
class PluginScanner
{
public:
    using ScanCallback = std::function<void (juce::OwnedArray<juce::PluginDescription>&)>;

    /** Loads plugins.xml and makes sure its folder exists. */
    PluginScanner();

    /** Writes plugins.xml. */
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

    /** [any thread] The number of single-file scans whose worker has not ended,
        across all scanners. */
    static int getNumRunningScanWorkers();

    /** [any thread] Why a path yielded no plug-in, in a few words. */
    static juce::String describeEmptyScan (const juce::String& filePath);

    juce::KnownPluginList knownPluginList;
    juce::AudioPluginFormatManager formatManager;

private:
    // Workers examine files with formats of their own, shared with nobody, so
    // that they never use the scanner's members.
    static juce::OwnedArray<juce::AudioPluginFormat> createScanFormats();

    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanner)
};
