#include "update/UpdatePackage.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using update_testing::sha256Of;
using update_testing::someBytes;
using update_testing::zipOf;

namespace
{
    struct PackageFolder : ::testing::Test
    {
        juce::File write (const juce::String& name, const juce::MemoryBlock& data)
        {
            auto f = temp.getFile().getChildFile (name);
            f.replaceWithData (data.getData(), data.getSize());
            return f;
        }

        juce::File emptyFolder (const juce::String& name)
        {
            auto f = temp.getFile().getChildFile (name);
            f.createDirectory();
            return f;
        }

        PackageFolder() { temp.getFile().createDirectory(); }
        ~PackageFolder() override { temp.getFile().deleteRecursively(); }

        juce::TemporaryFile temp;
    };
} // namespace

TEST (UpdatePackageChecksum, AcceptsOnlySixtyFourHexDigitsWithAnOptionalPrefix)
{
    const juce::String digest = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    struct Case
    {
        juce::String text, expected;
    };
    const Case cases[] = {
        { digest, digest.toLowerCase() },
        { "sha256:" + digest.toLowerCase(), digest.toLowerCase() },
        { "SHA256:" + digest, digest.toLowerCase() },
        { "  " + digest + " ", digest.toLowerCase() },
        { "", "" },
        { digest.dropLastCharacters (1), "" },
        { digest + "0", "" },
        { digest.replaceCharacter ('F', 'g'), "" },
        { "md5:" + digest, "" },
        { "sha256:", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdatePackage::parseChecksum (c.text), c.expected) << c.text;
}

TEST_F (PackageFolder, MatchesOnlyWithTheRightSizeAndDigest)
{
    const auto data = someBytes (3000, "PK\3\4");
    const auto file = write ("p", data);
    const auto digest = sha256Of (data);

    EXPECT_TRUE (UpdatePackage::matches (file, 3000, digest));
    EXPECT_TRUE (UpdatePackage::matches (file, 3000, "sha256:" + digest.toUpperCase()));

    EXPECT_FALSE (UpdatePackage::matches (file, 2999, digest)) << "wrong size";
    EXPECT_FALSE (UpdatePackage::matches (file, 0, digest)) << "no size";
    EXPECT_FALSE (UpdatePackage::matches (file, 3000, {})) << "no checksum";
    EXPECT_FALSE (UpdatePackage::matches (file, 3000, "sha256:" + sha256Of (someBytes (3000, "MZ")))) << "another file's digest";
    EXPECT_FALSE (UpdatePackage::matches (file.getSiblingFile ("missing"), 3000, digest));
    EXPECT_FALSE (UpdatePackage::matches (juce::File(), 3000, digest));
}

TEST_F (PackageFolder, KindComesFromTheFirstBytesOnly)
{
    using Kind = UpdatePackage::Kind;
    EXPECT_EQ (UpdatePackage::detectKind (write ("a.zip", someBytes (100, "MZ"))), Kind::installer);
    EXPECT_EQ (UpdatePackage::detectKind (write ("b.exe", zipOf ({ { "x", "y" } }))), Kind::archive);
    EXPECT_EQ (UpdatePackage::detectKind (write ("c.exe", someBytes (100, "#!/bin/sh"))), Kind::unknown);
    EXPECT_EQ (UpdatePackage::detectKind (write ("d", someBytes (1, "M"))), Kind::unknown);
    EXPECT_EQ (UpdatePackage::detectKind (write ("e", someBytes (100, "PK\5\6"))), Kind::unknown) << "an empty archive installs nothing";
    EXPECT_EQ (UpdatePackage::detectKind (temp.getFile().getChildFile ("none")), Kind::unknown);
}

TEST_F (PackageFolder, UnpacksNestedEntries)
{
    const auto archive = write ("u.zip", zipOf ({ { "TORVELIN.exe", "new program" }, { "Resources/help.txt", "help" } }));
    const auto folder = emptyFolder ("out");

    EXPECT_EQ (UpdatePackage::extractArchive (archive, folder, nullptr), UpdatePackage::Extraction::done);
    EXPECT_EQ (folder.getChildFile ("TORVELIN.exe").loadFileAsString(), "new program");
    EXPECT_EQ (folder.getChildFile ("Resources/help.txt").loadFileAsString(), "help");
}

TEST_F (PackageFolder, RefusesAWholeArchiveWithAnEntryThatLeavesTheFolder)
{
    const char* names[] = { "../outside.txt", "a/../../outside.txt", "..\\outside.txt", "/etc/outside.txt", "C:\\outside.txt", "file.txt:stream" };

    for (auto* name : names)
    {
        const auto archive = write ("bad.zip", zipOf ({ { "first.txt", "harmless" }, { name, "escaped" } }));
        const auto folder = emptyFolder ("out");

        EXPECT_EQ (UpdatePackage::extractArchive (archive, folder, nullptr), UpdatePackage::Extraction::unsafeEntry) << name;
        EXPECT_FALSE (folder.getChildFile ("first.txt").exists()) << "nothing is written before the check: " << name;
        EXPECT_FALSE (temp.getFile().getChildFile ("outside.txt").exists()) << name;
        folder.deleteRecursively();
    }
}

TEST_F (PackageFolder, RefusesAnArchiveHoldingASymbolicLink)
{
    const auto archive = write ("link.zip", update_testing::zipWithLink (temp.getFile()));
    ASSERT_TRUE (juce::ZipFile (archive).getEntry (1)->isSymbolicLink) << "the fixture holds a link";

    const auto folder = emptyFolder ("out");
    EXPECT_EQ (UpdatePackage::extractArchive (archive, folder, nullptr), UpdatePackage::Extraction::unsafeEntry);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PackageFolder, AnEmptyOrUnreadableArchiveIsRefusedAndAStopEndsUnpacking)
{
    const auto folder = emptyFolder ("out");
    EXPECT_EQ (UpdatePackage::extractArchive (write ("e.zip", zipOf ({})), folder, nullptr), UpdatePackage::Extraction::empty);
    EXPECT_EQ (UpdatePackage::extractArchive (write ("g.zip", someBytes (500, "PK\3\4")), folder, nullptr), UpdatePackage::Extraction::empty);

    const auto archive = write ("s.zip", zipOf ({ { "a", "1" }, { "b", "2" } }));
    EXPECT_EQ (UpdatePackage::extractArchive (archive, folder, [] { return true; }), UpdatePackage::Extraction::failed);
    EXPECT_FALSE (folder.getChildFile ("a").exists());
}
