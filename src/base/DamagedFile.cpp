#include "base/DamagedFile.h"

#include "base/DebugLog.h"

namespace damaged_file
{
    juce::String nameFor (const juce::File& file, juce::Time when)
    {
        return file.getFileNameWithoutExtension() + ".damaged-" + when.formatted ("%Y%m%d-%H%M%S") + file.getFileExtension();
    }

    juce::File setAside (const juce::File& file)
    {
        const auto copy = file.getSiblingFile (nameFor (file, juce::Time::getCurrentTime())).getNonexistentSibling (false);

        // A copy is second best: the reader's next save then replaces the
        // original, but what it held survives under the damaged name.
        const bool kept = file.moveFileTo (copy) || file.copyFileTo (copy);

        if (kept)
            debugLog ((file.getFileName() + " could not be read and was moved aside to " + copy.getFullPathName()
                       + "; starting without it")
                          .toStdString());
        else
            debugLog ((file.getFileName() + " could not be read and could not be moved aside either: "
                       + file.getFullPathName())
                          .toStdString());

        return kept ? copy : juce::File();
    }
} // namespace damaged_file
