/*
 * Lists the plug-in search folders and walks a folder tree for VST3 entries. findVst3PluginsBelow
 * creates a set of resolved folder paths and passes it to the recursive collect. collect skips any
 * folder whose resolved path is already in the set, so a link back up the tree ends the walk. The
 * platform branch decides whether a ".vst3" directory is entered or reported.
 */
#include "platform/PluginFolders.h"

#include "platform/ShellFolders.h"

#include <cstdlib>
#include <set>

namespace platform
{
    namespace
    {
        // An unknown parent, the empty File, gives an empty File rather than a child path.
        juce::File childOf (const juce::File& parent, const juce::String& relativePath)
        {
            return parent == juce::File() ? juce::File() : parent.getChildFile (relativePath);
        }

        // On Windows the lower-cased full path is the folder's identity, matching its
        // case-insensitive file system. Elsewhere realpath resolves links, and the unresolved path
        // is used when realpath fails.
        juce::String realPathOf (const juce::File& folder)
        {
           #if JUCE_WINDOWS
            return folder.getFullPathName().toLowerCase();
           #else
            if (auto* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
            {
                juce::String path (juce::CharPointer_UTF8 { resolved });
                ::free (resolved);
                return path;
            }
            return folder.getFullPathName();
           #endif
        }

        void collect (const juce::File& folder, std::set<juce::String>& visited, juce::Array<juce::File>& found)
        {
            if (! visited.insert (realPathOf (folder)).second)
                return;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto item = entry.getFile();

               #if JUCE_WINDOWS
                if (entry.isDirectory())
                    collect (item, visited, found);
                else if (item.hasFileExtension (".vst3"))
                    found.add (item);
               #else
                // This test comes before isDirectory, so a ".vst3" bundle folder is listed and not
                // entered.
                if (item.hasFileExtension (".vst3"))
                    found.add (item);
                else if (entry.isDirectory())
                    collect (item, visited, found);
               #endif
            }
        }
    } // namespace

    juce::Array<juce::File> getPluginSearchFolders()
    {
        const auto programFiles = getSpecialFolder (SpecialFolder::programFiles);
        return { getSpecialFolder (SpecialFolder::commonVst3),
                 childOf (getSpecialFolder (SpecialFolder::appData), "VST3"),
                 childOf (programFiles, "Waves/Plug-Ins V14"),
                 childOf (programFiles, "Waves/Plug-Ins V15"),
                 childOf (programFiles, "Waves/Plug-Ins V16") };
    }

    bool looksLikeVst3 (const juce::File& f)
    {
       #if JUCE_WINDOWS
        return f.hasFileExtension (".vst3") && f.existsAsFile();
       #else
        return f.hasFileExtension (".vst3") && f.exists();
       #endif
    }

    juce::Array<juce::File> findVst3PluginsBelow (const juce::File& folder)
    {
        juce::Array<juce::File> found;
        std::set<juce::String> visited;
        // A missing folder, or one that is not a directory, gives an empty list.
        if (folder != juce::File() && folder.isDirectory())
            collect (folder, visited, found);
        return found;
    }
} // namespace platform
