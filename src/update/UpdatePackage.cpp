/*
 * Checks a downloaded package before use and unpacks an archive. detectKind looks only at the
 * first bytes. matches compares the exact size first, then hashes the whole file with SHA-256 and
 * compares it with parseChecksum's normalised digest. extractArchive checks every entry with
 * isSafeEntryName in a first pass, before a second pass writes any file.
 */
#include "update/UpdatePackage.h"

#include <juce_cryptography/juce_cryptography.h>

UpdatePackage::Kind UpdatePackage::detectKind (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return Kind::unknown;

    // Zeroed, and got says how many bytes are real, so a one-byte file comes out as unknown.
    unsigned char head[4] = {};
    const auto got = in.read (head, (int) sizeof (head));

    if (got >= 2 && head[0] == 'M' && head[1] == 'Z')
        return Kind::installer;

    if (got == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4)
        return Kind::archive;

    return Kind::unknown;
}

juce::String UpdatePackage::parseChecksum (const juce::String& checksum)
{
    auto digest = checksum.trim();
    // "SHA256:ABC…" loses its seven-character prefix and is lower-cased before the 64-digit check.
    if (digest.startsWithIgnoreCase ("sha256:"))
        digest = digest.substring (7);

    digest = digest.toLowerCase();
    if (digest.length() != 64 || ! digest.containsOnly ("0123456789abcdef"))
        return {};

    return digest;
}

bool UpdatePackage::matches (const juce::File& file, juce::int64 expectedSize, const juce::String& checksum)
{
    const auto expected = parseChecksum (checksum);
    // The size is compared first, so a file of the wrong size is refused without being hashed. A
    // missing or zero expected size refuses every file.
    if (expected.isEmpty() || expectedSize < 1 || ! file.existsAsFile() || file.getSize() != expectedSize)
        return false;

    return juce::SHA256 (file).toHexString() == expected;
}

bool UpdatePackage::isSafeEntryName (const juce::String& name, const juce::File& folder)
{
    const auto path = name.replaceCharacter ('\\', '/');

    // A colon is a drive letter or an alternate data stream on Windows.
    if (path.isEmpty() || path.startsWithChar ('/') || path.containsChar (':'))
        return false;

    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    // Only a whole ".." part is refused; a name such as "a..b" passes on to the final containment
    // check.
    if (parts.contains (".."))
        return false;

    return folder.getChildFile (path).isAChildOf (folder);
}

UpdatePackage::Extraction UpdatePackage::extractArchive (const juce::File& archive,
                                                         const juce::File& folder,
                                                         const std::function<bool()>& shouldStop)
{
    juce::ZipFile zip (archive);

    if (zip.getNumEntries() == 0)
        return Extraction::empty;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        // Unix links carry their type in the top bits; Windows marks reparse points.
        const auto isReparsePoint = (entry->externalFileAttributes & 0x400u) != 0;

        if (entry->isSymbolicLink || isReparsePoint || ! isSafeEntryName (entry->filename, folder))
            return Extraction::unsafeEntry;
    }

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // An empty shouldStop never stops. A stop leaves the entries already written in the
        // folder.
        if (shouldStop != nullptr && shouldStop())
            return Extraction::failed;

        if (zip.uncompressEntry (i, folder, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no).failed())
            return Extraction::failed;
    }

    return Extraction::done;
}
