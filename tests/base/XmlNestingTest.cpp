/*
 * Checks deepestXmlNesting and parseXmlWithinNesting against hand-written texts, against a text
 * right at and just past maxXmlNesting, and against the files the application itself writes. The
 * first suite requires an exact count for each text. Where JUCE parses the text, it also requires
 * that the count never falls below the depth of the tree JUCE builds. Texts counted past the limit
 * must be refused. The writer suite runs each writer while temporary folders are held open, then
 * requires both the count and the parsed tree depth to match the listed depth.
 */
#include "base/XmlNesting.h"

#include "base/DeepXml.h"
#include "dsp/MasteringDSP.h"
#include "engine/MinimalPluginInstance.h"
#include "engine/PluginChain.h"
#include "mastering/Presets.h"
#include "plugins/PluginExaminer.h"
#include "plugins/PluginScanner.h"
#include "plugins/SessionFile.h"
#include "update/AutoUpdater.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // This is the count expected for texts the counter refuses. The limit test shows the same
    // pattern: a document deeper than the limit counts as exactly maxXmlNesting + 1.
    constexpr int beyond = maxXmlNesting + 1;

    // Each level gets its own name and an attribute, so the counter must handle real tags and not
    // just repeated "<a>". For example, nested (2) gives <e0 n="0"><e1 n="1"></e1></e0>.
    juce::String nested (int depth)
    {
        juce::String open, close;
        for (int i = 0; i < depth; ++i)
        {
            open << "<e" << i << " n=\"" << i << "\">";
            // Prepending keeps the closing tags in the reverse order of the opening ones, so the
            // text stays well formed at every depth.
            close = "</e" + juce::String (i) + ">" + close;
        }
        return open + close;
    }

    // text holds raw UTF-8 bytes, some of them deliberately cut short. depth is the exact count
    // expected with maxXmlNesting as the limit.
    struct Case
    {
        const char* name;
        const char* text;
        int depth;
    };

    // Lets gtest print a failing case by its name rather than as raw struct bytes.
    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    // Depth counts element levels, so a lone <R/> is 1 and an empty text is 0. beyond marks every
    // text the count must refuse.
    const Case cases[] = {
        { "Empty", "", 0 },
        { "DeclarationAndEmptyRoot", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<R/>\r\n", 1 },
        { "NestedWithText", "<R><A>x<B/>y</A><C></C></R>", 3 },
        { "SelfClosingSiblings", "<R><A/><A x=\"1\"/><A /></R>", 2 },
        { "WrappedAttributes", "<R\r\n   a=\"1\"\r\n   b='2'>\r\n  <A\r\n    c=\"3\"/>\r\n</R>", 2 },
        { "GapAfterTheOpeningBracket", "< R>< A/></R>", 2 },
        { "CommentContent", "<R><!-- <a><b><c> --><A/></R>", 2 },
        { "CdataContent", "<R><![CDATA[<a><b><c>]]></R>", 1 },
        { "ProcessingInstructions", "<?xml version=\"1.0\"?><?pi <a><b> ?><R><?pi <c> ?></R>", 1 },
        { "AnglesInAttributeValues", "<R a=\"<b><c>\" b='x>y<z/>'><A q=\"/>\"/></R>", 2 },
        { "CommentInsideATag", "<R <!-- x --> a=\"1\"><A/></R>", 2 },
        { "EscapedCharacters", "<R a=\"&lt;&amp;&#60;&#x3C;&quot;\">&lt;b&gt;&apos;&#38;</R>", 1 },
        { "StrayClosingTagsFirst", "</x></x></x><R><A><B/></A></R>", 0 },
        { "UnterminatedComment", "<R><A><!-- <b><c>", 2 },
        // Errors inside a tag end the element there, and JUCE reads on.
        { "QuoteOutsideAValue", "<R><A \"><B><B><B>", 4 },
        { "UnquotedValue", "<R><A b=c><B/>", 2 },
        // Entities JUCE would expand, or take as a name and parse as markup.
        { "DocumentType", "<!DOCTYPE R [<!ENTITY e \"<a><a><a>\">]><R>&e;</R>", beyond },
        { "MarkupAsAnEntityName", "<R>&<a><a><a>;</R>", beyond },
        { "AmpersandWithoutReference", "<R>fish & chips</R>", beyond },
        { "EntityNameAcrossAQuote", "<R a=\"&x\" b=\";\"/>", beyond },
        // JUCE would step past the end of the text: after a malformed hex
        // reference it skips a character, here the end; inside a character
        // cut short it skips the bytes the first one announces.
        { "HexReferenceCutShort", "<R>&#x", beyond },
        { "CharacterCutShortAtTheEnd", "<R>\xf1", beyond },
        { "CharacterCutShortInAValue", "<R a=\"\xe2\x85\"/>", beyond },
        { "WholeCharactersBeyondAscii", "<R a=\"\xc3\xa9\xe4\xb8\xad\"><A/>\xf0\x9f\x8e\xb5</R>", 2 },
        // JUCE's parser never returns from these.
        { "ProcessingInstructionBeforeText", "<R><?p?>x</R>", beyond },
        { "ProcessingInstructionAfterSpace", "<R><A/> \r\n<?p?><!--c-->text</R>", beyond },
    };

    class XmlNesting : public ::testing::TestWithParam<Case>
    {
    };
} // namespace

TEST_P (XmlNesting, CountsWhereJuceWouldDescendAndNeverLess)
{
    const auto& c = GetParam();
    // Decoding from UTF-8 here is what turns the cut-short byte sequences in the cases into the
    // characters the counter has to cope with.
    const auto text = juce::String::fromUTF8 (c.text);
    EXPECT_EQ (deepestXmlNesting (text, maxXmlNesting), c.depth);

    // What the count refuses may be a text JUCE never finishes reading.
    if (c.depth <= maxXmlNesting)
        if (auto parsed = juce::parseXML (text))
        {
            // The count may be above the tree depth but never below it, because texts JUCE reads
            // through errors can descend further than the tree they return.
            EXPECT_LE (deep_xml::elementDepth (*parsed), deepestXmlNesting (text, maxXmlNesting));
        }

    if (c.depth > maxXmlNesting)
    {
        // Anything counted past the limit must come back as nullptr.
        EXPECT_EQ (parseXmlWithinNesting (text), nullptr);
    }
}

// Test names come from the case names, so each name must stay a valid gtest identifier and be
// unique.
INSTANTIATE_TEST_SUITE_P (Texts, XmlNesting, ::testing::ValuesIn (cases), [] (const auto& info) { return std::string (info.param.name); });

TEST (XmlNestingLimit, ParsesUpToTheLimitAndStopsCountingPastIt)
{
    // A text exactly maxXmlNesting deep must still parse, and its tree must be exactly that deep.
    const auto atLimit = parseXmlWithinNesting (nested (maxXmlNesting));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (deep_xml::elementDepth (*atLimit), maxXmlNesting);
    EXPECT_EQ (parseXmlWithinNesting (nested (maxXmlNesting + 1)), nullptr);

    const auto deep = deep_xml::document ("R");
    // With maxXmlNesting as the limit, counting stops one level past it. With a limit twice
    // deep_xml::levels, the full depth of levels + 1 is reported.
    EXPECT_EQ (deepestXmlNesting (deep, maxXmlNesting), maxXmlNesting + 1);
    EXPECT_EQ (deepestXmlNesting (deep, deep_xml::levels * 2), deep_xml::levels + 1);
    EXPECT_EQ (parseXmlWithinNesting (deep), nullptr);

    // The deep document is written to a real file, so the file entry point is checked to refuse it
    // just as the string one does.
    testing_support::ScopedTempFolders folders;
    const auto file = folders.root.getChildFile ("deep.xml");
    ASSERT_TRUE (file.replaceWithText (deep));
    EXPECT_EQ (parseXmlFileWithinNesting (file), nullptr);
    // A missing file also yields nullptr rather than an empty element.
    EXPECT_EQ (parseXmlFileWithinNesting (folders.root.getChildFile ("missing.xml")), nullptr);
}

namespace
{
    // processBlock is a no-op, which is enough for the chain to hold and save a plugin.
    struct SilentPlugin : MinimalPluginInstance
    {
        using MinimalPluginInstance::MinimalPluginInstance;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    };

    // The name and the maker contain &, <, double quotes and an apostrophe, so every writer that
    // stores them must escape them for the file to parse at the listed depth.
    juce::PluginDescription describedPlugin()
    {
        juce::PluginDescription d;
        d.name = "Gain & <Co> \"Quoted\"";
        d.manufacturerName = "Maker's";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "C:\\Program Files\\Common Files\\VST3\\Gain.vst3";
        d.category = "Fx|Dynamics";
        d.uniqueId = d.deprecatedUid = 1234;
        d.numInputChannels = d.numOutputChannels = 2;
        return d;
    }

    /** One kind of file the system writes, written by the system, and how deep it is. */
    struct Writer
    {
        const char* name;
        std::function<juce::String()> write;
        int depth;
    };

    void PrintTo (const Writer& w, std::ostream* os) { *os << w.name; }

    // Each writer runs inside the test's ScopedTempFolders and returns the text it wrote. The last
    // entry returns its text directly without any file.
    const Writer writers[] = {
        { "MasteringSettings",
          []
          {
              MasteringDSP dsp;
              dsp.setWarmth (40.0f);
              // The file is read after setWarmth, so it holds whatever the processor has saved by
              // that point.
              return MasteringDSP::getSettingsFile().loadFileAsString();
          },
          1 },
        { "PluginCache",
          []
          {
              // Capturing stdout keeps the scanner's console output out of the test log. The
              // captured text is thrown away at the line after the scope.
              testing::internal::CaptureStdout();
              {
                  PluginScanner scanner;
                  // The scanner goes out of scope before the cache file is read.
                  scanner.knownPluginList.addType (describedPlugin());
              }
              testing::internal::GetCapturedStdout();
              return PluginScanner::getPluginCacheFile().loadFileAsString();
          },
          2 },
        { "Session",
          []
          {
              PluginChain chain;
              // The plugin's name contains & and <, so the saved session must escape them.
              EXPECT_TRUE (chain.addPlugin (std::make_unique<SilentPlugin> ("Quiet & <Loud>")));
              juce::AudioDeviceManager devices;
              testing::internal::CaptureStdout();
              // The device manager is passed to save without being opened.
              EXPECT_TRUE (SessionFile().save (SessionFile::getDefaultSessionFile(), chain, devices));
              testing::internal::GetCapturedStdout();
              return SessionFile::getDefaultSessionFile().loadFileAsString();
          },
          4 },
        { "Preset",
          []
          {
              MasteringDSP dsp;
              // The preset goes in the same folder as the settings file, which is inside the
              // temporary folders.
              const auto file = MasteringDSP::getSettingsFile().getSiblingFile ("Mine.sbpreset");
              EXPECT_TRUE (Presets::writePresetFile (dsp, file).wasOk());
              return file.loadFileAsString();
          },
          2 },
        { "UpdateSettings",
          []
          {
              AutoUpdater::Options options;
              // 24 × 3600 × 1000 = 86,400,000 ms, which is one day. This pushes the first check
              // past the test's lifetime and still fits in an int.
              options.firstCheckDelayMs = 24 * 3600 * 1000;
              // A no-op, so nothing the updater does can end the test process.
              options.requestQuit = [] {};
              {
                  AutoUpdater updater (options); // writes its settings as it goes
              }
              return AutoUpdater::getSettingsFile().loadFileAsString();
          },
          1 },
        { "ExaminationResult",
          []
          {
              juce::OwnedArray<juce::PluginDescription> found;
              found.add (new juce::PluginDescription (describedPlugin()));
              // The text is produced without any file, so the depth check applies to the string
              // itself.
              return PluginExaminer::createResultText (found);
          },
          2 },
    };

    class XmlNestingOfWrittenFiles : public ::testing::TestWithParam<Writer>
    {
    };
} // namespace

TEST_P (XmlNestingOfWrittenFiles, AreMeasuredAsTheyAreAndRead)
{
    const auto& w = GetParam();
    // The folders are created before write() runs and are held until every check has finished.
    testing_support::ScopedTempFolders folders;
    const auto text = w.write();
    // An empty text would count as depth 0. Failing here names the real problem instead.
    ASSERT_TRUE (text.isNotEmpty());

    // Files the system writes are well formed, so the count must equal the tree depth exactly, not
    // just bound it.
    EXPECT_EQ (deepestXmlNesting (text, maxXmlNesting), w.depth);
    const auto parsed = parseXmlWithinNesting (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (deep_xml::elementDepth (*parsed), w.depth);
}

INSTANTIATE_TEST_SUITE_P (Writers, XmlNestingOfWrittenFiles, ::testing::ValuesIn (writers), [] (const auto& info) { return std::string (info.param.name); });
