#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The checks a downloaded package passes before anything of it runs, and the
    unpacking of an archive. [any thread] */
class UpdatePackage
{
public:
    enum class Kind
    {
        unknown,
        installer, // a Windows program: "MZ"
        archive    // a ZIP archive: "PK\3\4"
    };

    /** The kind, from the file's first bytes only: a name or an address says
        nothing about what a file is. */
    static Kind detectKind (const juce::File&);

    /** The lower-case hex digest of a checksum text (64 hex digits, optionally
        preceded by "sha256:" in any case), or an empty text when malformed. */
    static juce::String parseChecksum (const juce::String& checksum);

    /** True only when the file exists, holds exactly expectedSize bytes (1 or
        more) and its SHA-256 equals the well-formed checksum. */
    static bool matches (const juce::File&, juce::int64 expectedSize, const juce::String& checksum);

    enum class Extraction
    {
        done,
        empty,       // no entries, or not a readable archive
        unsafeEntry, // a link, or a path leading outside the folder
        failed       // an entry could not be written, or shouldStop said so
    };

    /** Unpacks every entry into the folder, which must exist and be empty.
        Refuses the whole archive, before writing anything, when it is empty or
        when an entry is a link or would land outside the folder.
        shouldStop is asked between entries. */
    static Extraction extractArchive (const juce::File& archive,
                                      const juce::File& folder,
                                      const std::function<bool()>& shouldStop);

    /** Whether an entry's name stays inside the folder it is unpacked into. */
    static bool isSafeEntryName (const juce::String& name, const juce::File& folder);
};
