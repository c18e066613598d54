/*
 * Resolves shell folders from per-folder test overrides or from the platform's locations, and
 * turns empty and root paths into the empty File. The data folder and the log folder are derived
 * from these. getSpecialFolder reads the overrides under overrideLock and validates the result
 * outside it.
 */
#include "platform/ShellFolders.h"

#include "base/DebugLog.h"

#include <array>
#include <mutex>

namespace platform
{
    namespace
    {
        std::mutex overrideLock;
        // Indexed by the SpecialFolder value. An empty optional falls back to realFolder; a set
        // one wins even when it holds an empty File.
        std::array<std::optional<juce::File>, 5> overrides;

        juce::File realFolder (SpecialFolder folder)
        {
            switch (folder)
            {
                case SpecialFolder::appData:
                    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
                case SpecialFolder::documents:
                    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
                case SpecialFolder::profile:
                    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
                case SpecialFolder::commonVst3:
                   #if JUCE_WINDOWS
                    return juce::File ("C:\\Program Files\\Common Files\\VST3");
                   #else
                    // Where Linux packages install VST3 bundles for every user.
                    return juce::File ("/usr/lib/vst3");
                   #endif
                case SpecialFolder::programFiles:
                   #if JUCE_WINDOWS
                    return juce::File ("C:\\Program Files");
                   #else
                    return juce::File ("/opt");
                   #endif
            }
            // Reached only for a value outside the enum, and gives the empty File.
            return {};
        }

        // A root path is refused, so a derived folder such as the data folder cannot resolve to
        // the filesystem root itself.
        bool isUsable (const juce::File& f)
        {
            return f != juce::File() && f.getFullPathName().isNotEmpty() && ! f.isRoot();
        }
    } // namespace

    juce::File getSpecialFolder (SpecialFolder folder)
    {
        juce::File result;
        {
            std::lock_guard<std::mutex> lock (overrideLock);
            if (auto& o = overrides[(size_t) folder])
                result = *o;
            else
                result = realFolder (folder);
        }
        return isUsable (result) ? result : juce::File();
    }

    juce::File getDataFolder()
    {
        auto appData = getSpecialFolder (SpecialFolder::appData);
        return appData == juce::File() ? juce::File() : appData.getChildFile ("TORVELIN");
    }

    juce::Result createFolder (const juce::File& folder)
    {
        // One more attempt per level a racing creator can have made in between.
        auto result = folder.createDirectory();
        // Up to eight more attempts while the folder is still missing. A try that failed because
        // another thread made a parent in between may succeed on the next pass, and any attempt
        // counts once the folder exists.
        for (int attempt = 0; attempt < 8 && result.failed() && ! folder.isDirectory(); ++attempt)
            result = folder.createDirectory();
        return folder.isDirectory() ? juce::Result::ok() : result;
    }

    void overrideSpecialFolder (SpecialFolder folder, std::optional<juce::File> path)
    {
        std::lock_guard<std::mutex> lock (overrideLock);
        overrides[(size_t) folder] = std::move (path);
    }
} // namespace platform

// Creates the data folder when its path is known, ignores a creation failure, and returns the path
// either way.
juce::File debugLogFolder()
{
    const auto folder = platform::getDataFolder();
    if (folder != juce::File())
        platform::createFolder (folder);
    return folder;
}
