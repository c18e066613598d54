/*
 * Tests that SessionFile saves a PluginChain to the session file and loads it back. The saved form
 * keeps the plug-ins' order, state and bypass flags, and the file has a fixed XML layout. The
 * tests also cover a plug-in state nested too deeply, entries for plug-ins that fail to load or
 * that the chain refuses, damaged files, the audio settings and how a save replaces the old file.
 * The SessionFileTest fixture holds a VST3-only format manager, a device manager with no device
 * open and the default session file inside a temporary data folder. Its helpers add fixture
 * plug-ins with a chosen gain, and they load or save while capturing what the chain and session
 * print to standard output.
 */
#include "base/DeepXml.h"
#include "base/XmlNesting.h"
#include "engine/PluginChain.h"
#include "platform/PlatformAudioDeviceTypes.h"
#include "plugins/SessionFile.h"

#include "TestSupport.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace
{
    // Holds the bytes getStateInformation writes, so that a live plug-in and a restored one can be
    // compared byte for byte.
    juce::MemoryBlock stateOf (juce::AudioProcessor& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    /** The fixture's "Gain" parameter (0..2). */
    float gainOf (juce::AudioProcessor& plugin)
    {
        // The parameter value is normalised to 0..1 and scaled by 2, so a normalised 0.35 reads as
        // 0.7. If no parameter is named "Gain" (the name is read at most 32 characters long), a
        // failure is recorded and -1 is returned.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (32) == "Gain")
                return parameter->getValue() * 2.0f;
        ADD_FAILURE() << "no Gain parameter";
        return -1.0f;
    }

    /** The session's own lines among what went to standard output (the chain writes there too). */
    juce::StringArray linesOf (const std::string& text)
    {
        // Keeps matching lines in their printed order and drops everything else, so tests can
        // compare the exact sequence of session messages.
        juce::StringArray lines, result;
        lines.addLines (juce::String (text));
        for (auto& line : lines)
            for (auto prefix : { "Loading session from: ", "Loaded plugin: ", "Failed to load plugin: ", "Session saved to: ", "Failed to save session!" })
                if (line.startsWith (prefix))
                    result.add (line);
        return result;
    }

    /** A data folder, a format manager that knows VST3, and a device manager
        with no device open. */
    struct SessionFileTest : ::testing::Test
    {
        // Only VST3 is registered, so this manager can create VST3 instances and nothing else.
        SessionFileTest() { formats.addFormat (new juce::VST3PluginFormat()); }

        // Unloading and reloading a plug-in module is slow: keep each fixture
        // module loaded for the whole suite.
        static void SetUpTestSuite()
        {
            // Creates one instance of each fixture bundle before any test runs. The instances hold
            // the modules loaded until TearDownTestSuite clears them, and keptLoaded()[0] also
            // serves as a gain plug-in left at its defaults.
            for (auto& bundle : { fixtures::gainPlugin(), fixtures::noEditorPlugin(), fixtures::resizablePlugin() })
                keptLoaded().push_back (fixtures::createInstance (bundle));
        }
        static void TearDownTestSuite() { keptLoaded().clear(); }
        // A function-local static gives the suite-wide storage without a separate definition of a
        // static data member.
        static std::vector<std::unique_ptr<juce::AudioPluginInstance>>& keptLoaded()
        {
            static std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
            return instances;
        }

        /** Adds a fixture plug-in with the given gain; returns its slot. */
        int addFixture (PluginChain& chain, const juce::File& bundle, float gain)
        {
            // Describing a bundle instantiates it: do it once per bundle.
            static std::map<juce::String, juce::PluginDescription> descriptions;
            // The descriptions are cached for the whole run and keyed by the bundle's full path.
            // An empty name marks an entry not yet described, and a copied bundle at another path
            // gets its own entry.
            auto& description = descriptions[bundle.getFullPathName()];
            if (description.name.isEmpty())
                description = fixtures::describe (bundle);

            juce::String error;
            // Creates the instance at 48000 Hz with 256-sample blocks. If creation fails, the
            // failure is recorded and -1 is returned in place of a slot.
            auto instance = formats.createPluginInstance (description, 48000.0, 256, error);
            EXPECT_NE (instance, nullptr) << bundle.getFullPathName();
            if (instance == nullptr)
                return -1;
            fixtures::setGain (*instance, gain);
            // Takes the chain's size before the add and uses it as the new plug-in's index, for
            // example in setPluginBypassed.
            const auto slot = chain.getNumPlugins();
            EXPECT_TRUE (chain.addPlugin (std::move (instance)));
            return slot;
        }

        // Captures standard output around the load. The text goes to out when it is given and is
        // dropped otherwise, and either way the chain's messages stay out of the test log.
        bool loadQuietly (SessionFile& session, PluginChain& chain, std::string* out = nullptr)
        {
            ::testing::internal::CaptureStdout();
            const auto result = session.load (file, chain, formats, devices);
            const auto text = ::testing::internal::GetCapturedStdout();
            if (out != nullptr)
                *out = text;
            return result;
        }

        // The captured output is read only to end the capture and is then discarded.
        bool saveQuietly (const SessionFile& session, PluginChain& chain)
        {
            ::testing::internal::CaptureStdout();
            const auto result = session.save (file, chain, devices);
            ::testing::internal::GetCapturedStdout();
            return result;
        }

        // folders is declared before file, so the temporary folders exist before
        // getDefaultSessionFile is called for the member below.
        testing_support::ScopedTempFolders folders;
        juce::File file = SessionFile::getDefaultSessionFile();
        juce::AudioPluginFormatManager formats;
        juce::AudioDeviceManager devices;
    };
} // namespace

TEST_F (SessionFileTest, TheChainComesBackInOrderWithStateAndBypass)
{
    // The states are taken from the live plug-ins before the save, so the restored ones can be
    // checked against them.
    std::vector<juce::MemoryBlock> states;
    {
        // The chain lives in an inner scope and is destroyed before the load, so the restored
        // chain is built from the file alone.
        PluginChain chain;
        addFixture (chain, fixtures::gainPlugin(), 0.7f);
        const auto second = addFixture (chain, fixtures::noEditorPlugin(), 1.3f);
        chain.setPluginBypassed (second, true);
        states = { stateOf (*chain.getPlugin (0)), stateOf (*chain.getPlugin (1)) };

        SessionFile session;
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE (session.save (file, chain, devices));
        // A save prints exactly one session line, naming the file it wrote.
        EXPECT_EQ (linesOf (::testing::internal::GetCapturedStdout()), juce::StringArray ("Session saved to: " + file.getFullPathName()));
    }

    // The session file lies in the fixture's temporary data folder. The file starts with an XML
    // header and uses CRLF line ends.
    ASSERT_EQ (file.getParentDirectory(), folders.dataFolder());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TorvelinSession");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0");
    auto* plugins = xml->getChildElement (0);
    ASSERT_NE (plugins, nullptr);
    EXPECT_EQ (plugins->getTagName(), "Plugins");
    EXPECT_EQ (plugins->getIntAttribute ("count"), 2);
    ASSERT_EQ (plugins->getNumChildElements(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* p = plugins->getChildElement (i);
        // The attribute order index, stateDataSize, bypassed is checked by position, not just by
        // name.
        EXPECT_EQ (p->getAttributeName (0), "index");
        EXPECT_EQ (p->getAttributeName (1), "stateDataSize");
        EXPECT_EQ (p->getAttributeName (2), "bypassed");
        EXPECT_EQ (p->getIntAttribute ("index"), i);
        // stateDataSize is the byte count of the raw state, not the length of its base64 text.
        EXPECT_EQ (p->getIntAttribute ("stateDataSize"), (int) states[(size_t) i].getSize());
        // Bypass is written as "1" or "0"; only the second plug-in was bypassed.
        EXPECT_EQ (p->getStringAttribute ("bypassed"), i == 1 ? "1" : "0");
        EXPECT_EQ (p->getChildElement (0)->getTagName(), "PLUGIN");
        EXPECT_EQ (p->getChildElement (1)->getTagName(), "State");
        // The State element's text is the raw state in base64.
        EXPECT_EQ (p->getChildElement (1)->getAllSubText(), states[(size_t) i].toBase64Encoding());
    }
    auto* audio = xml->getChildElement (1);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->getTagName(), "AudioSettings");
    EXPECT_EQ (audio->getAttributeName (0), "driverType");
    // No device is open, so the sample rate is written as "0.0" and the buffer size as "0".
    EXPECT_EQ (audio->getStringAttribute ("sampleRate"), "0.0");
    EXPECT_EQ (audio->getStringAttribute ("bufferSize"), "0");

    PluginChain restored;
    SessionFile session;
    std::string out;
    ASSERT_TRUE (loadQuietly (session, restored, &out));
    ASSERT_EQ (restored.getNumPlugins(), 2);
    EXPECT_EQ (restored.getPlugin (0)->getName(), "TvGain");
    EXPECT_EQ (restored.getPlugin (1)->getName(), "TvNoEditor");
    EXPECT_EQ (stateOf (*restored.getPlugin (0)), states[0]);
    EXPECT_EQ (stateOf (*restored.getPlugin (1)), states[1]);
    EXPECT_FALSE (restored.isPluginBypassed (0));
    EXPECT_TRUE (restored.isPluginBypassed (1));
    // A load prints a header line and then one line per plug-in, in chain order.
    EXPECT_EQ (linesOf (out), juce::StringArray ("Loading session from: " + file.getFullPathName(), "Loaded plugin: TvGain", "Loaded plugin: TvNoEditor"));
}

namespace
{
    // Runs the deep-state test once for each deep_xml::Kind.
    struct SessionFileDeepState : SessionFileTest, ::testing::WithParamInterface<deep_xml::Kind>
    {
    };
} // namespace

// JUCE's VST3 host keeps a plug-in's state as XML and parses it when the state
// is handed back: one from the file nested too deep, in any of the ways JUCE
// reads a level, is not handed over, and the plug-in comes back with its
// defaults, the rest of the session intact.
TEST_P (SessionFileDeepState, APlugInStateNestedTooDeepIsNotHandedOver)
{
    const auto& kind = GetParam();
    // The locale the kind needs stays in force for the whole test, while the session is both
    // written and read.
    const testing_support::ScopedCharacterLocale locale (deep_xml::localeFor (kind));
    ASSERT_TRUE (deep_xml::nestsHere (kind)) << "no locale here takes non-ASCII letters and spaces as such";

    {
        PluginChain chain;
        addFixture (chain, fixtures::gainPlugin(), 0.4f);
        addFixture (chain, fixtures::noEditorPlugin(), 1.2f);
        ASSERT_TRUE (saveQuietly (SessionFile(), chain));
    }

    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    // The first Plugin element is the gain plug-in's entry, which gets the deep state.
    auto* state = saved->getChildByName ("Plugins")->getChildByName ("Plugin")->getChildByName ("State");
    ASSERT_NE (state, nullptr);

    // What the host keeps is shallow.
    juce::MemoryBlock kept;
    // The State text decodes to the binary that getXmlFromBinary parses. The XML inside nests only
    // two levels deep when measured against maxXmlNesting.
    ASSERT_TRUE (kept.fromBase64Encoding (state->getAllSubText()));
    const auto keptXml = juce::AudioProcessor::getXmlFromBinary (kept.getData(), (int) kept.getSize());
    ASSERT_NE (keptXml, nullptr);
    EXPECT_EQ (deepestXmlNesting (keptXml->toString(), maxXmlNesting), 2);

    // The same form, nested far too deep.
    const auto text = deep_xml::document ("VST3PluginState", {}, kind);
    juce::MemoryOutputStream deep;
    // Frames the text as copyXmlToBinary does: the leading constant, the UTF-8 byte count, the
    // text and then a terminating zero byte.
    deep.writeInt (0x21324356);
    deep.writeInt ((int) text.getNumBytesAsUTF8());
    deep << text;
    deep.writeByte (0);
    // Replaces the State element's text with the deep blob in base64, then rewrites the session
    // file.
    state->deleteAllTextElements();
    state->addTextElement (deep.getMemoryBlock().toBase64Encoding());
    ASSERT_TRUE (saved->writeTo (file));

    PluginChain restored;
    SessionFile session;
    ASSERT_TRUE (loadQuietly (session, restored));
    ASSERT_EQ (restored.getNumPlugins(), 2);
    // The gain must equal that of an untouched instance (its default), not the saved 0.4, so the
    // deep state was not applied.
    EXPECT_NEAR (gainOf (*restored.getPlugin (0)), gainOf (*keptLoaded()[0]), 1.0e-6f) << "not the default gain";
    // The second plug-in's own state still arrives, restoring its 1.2 gain.
    EXPECT_NEAR (gainOf (*restored.getPlugin (1)), 1.2f, 1.0e-4f) << "the other plug-in lost its state";
}

// One test instance per unreadable kind, named by the kind's name.
INSTANTIATE_TEST_SUITE_P (Kinds, SessionFileDeepState, ::testing::ValuesIn (deep_xml::unreadableKinds()), [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SessionFileTest, APlugInThatFailsToLoadKeepsItsEntryInPlace)
{
    // A copy of the gain bundle under another name; it is deleted after the save, so loading it
    // fails.
    const auto gone = fixtures::copyBundle (fixtures::gainPlugin(), folders.root.getChildFile ("plugins"), "TvGone");
    ASSERT_TRUE (gone.isDirectory());

    {
        PluginChain chain;
        addFixture (chain, fixtures::gainPlugin(), 0.3f);
        const auto middle = addFixture (chain, gone, 1.9f);
        chain.setPluginBypassed (middle, true);
        addFixture (chain, fixtures::noEditorPlugin(), 1.1f);
        ASSERT_TRUE (saveQuietly (SessionFile(), chain));
    }
    // The written file is parsed before the bundle is deleted, so the failed entry can later be
    // compared with what was saved.
    const auto written = juce::parseXML (file);
    ASSERT_TRUE (gone.deleteRecursively());

    // A run without the plug-in: the others load, the missing one is reported.
    PluginChain chain;
    SessionFile session;
    std::string out;
    ASSERT_TRUE (loadQuietly (session, chain, &out));
    ASSERT_EQ (chain.getNumPlugins(), 2);
    EXPECT_TRUE (chain.getPlugin (0)->getName() == "TvGain" && chain.getPlugin (1)->getName() == "TvNoEditor");
    const auto lines = linesOf (out);
    // Four lines are printed: the loading header, TvGain loaded, the copy's failure and TvNoEditor
    // loaded.
    ASSERT_EQ (lines.size(), 4);
    // The copy keeps the plug-in's own name; only its bundle differs.
    EXPECT_EQ (lines[1], "Loaded plugin: TvGain");
    EXPECT_TRUE (lines[2].startsWith ("Failed to load plugin: TvGain - ")) << lines[2];
    EXPECT_EQ (lines[3], "Loaded plugin: TvNoEditor");

    // The run adds a plug-in; the file at exit keeps the failed entry where it was.
    addFixture (chain, fixtures::resizablePlugin(), 1.0f);
    // Saves through the same session that did the load, so the failed entry can be written back at
    // its place.
    ASSERT_TRUE (saveQuietly (session, chain));

    const auto after = juce::parseXML (file);
    auto* plugins = after->getChildByName ("Plugins");
    // Four entries: the two loaded plug-ins, the failed entry in its original second place and the
    // newly added plug-in.
    ASSERT_EQ (plugins->getNumChildElements(), 4);
    EXPECT_EQ (plugins->getIntAttribute ("count"), 4);
    const char* bundles[] = { "TvGain.vst3", "TvGone.vst3", "TvNoEditor.vst3", "TvResizable.vst3" };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (plugins->getChildElement (i)->getChildByName ("PLUGIN")->getStringAttribute ("file").endsWith (bundles[i])) << i;
    // The failed entry is unchanged, bypass flag included; passing false makes the comparison
    // ignore attribute order.
    EXPECT_TRUE (plugins->getChildElement (1)->isEquivalentTo (written->getChildByName ("Plugins")->getChildElement (1), false));
}

TEST_F (SessionFileTest, ReadingToleratesWhatItCanAndLeavesTheChainAloneOtherwise)
{
    // The gain fixture's description as one headerless XML line, embedded in the hand-written
    // session texts below.
    const auto description = fixtures::describe (fixtures::gainPlugin()).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    struct Case
    {
        const char* name;
        juce::String text; // empty: no file
        bool read;
        int plugins;
        bool setAside = false; // kept under a damaged name rather than left for the next save
    };
    // Each case gives the file text, whether load should return true and how many plug-ins the
    // chain holds afterwards. Files that are not XML or have another root are set aside. A file
    // without a Plugins element reads as an empty session. Lower-case tags are accepted even with
    // an unreadable state, and an entry without a description is skipped.
    const Case cases[] = {
        { "no file", {}, false, 1 },
        { "not xml", "garbage <<", false, 1, true },
        { "another root", "<Session><Plugins><Plugin/></Plugins></Session>", false, 1, true },
        { "no plug-ins element", "<TorvelinSession version=\"1.0\"/>", true, 0 },
        { "lower-case tags", "<torvelinsession><plugins><plugin bypassed=\"1\">" + description + "<state>garbage!</state></plugin></plugins></torvelinsession>", true, 1 },
        { "no state", "<TorvelinSession><Plugins><Plugin>" + description + "</Plugin><Other/></Plugins></TorvelinSession>", true, 1 },
        { "no description", "<TorvelinSession><Plugins><Plugin><State>1.x</State></Plugin></Plugins></TorvelinSession>", true, 0 },
    };

    for (auto& c : cases)
    {
        // Each case starts without a session file; an empty text leaves it absent.
        file.deleteFile();
        if (c.text.isNotEmpty())
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText (c.text);
        }

        PluginChain chain;
        // Cases expected not to read start with one plug-in, to show that a failed load leaves the
        // chain as it was. Cases that read start empty.
        if (! c.read)
            addFixture (chain, fixtures::noEditorPlugin(), 1.0f); // must stay as it was
        SessionFile session;
        EXPECT_EQ (loadQuietly (session, chain), c.read) << c.name;
        EXPECT_EQ (chain.getNumPlugins(), c.plugins) << c.name;
        // A set-aside copy carries a default_session.damaged-*.sbs name in the data folder.
        const auto kept = folders.dataFolder().findChildFiles (juce::File::findFiles, false, "default_session.damaged-*.sbs");
        EXPECT_EQ (kept.size(), c.setAside ? 1 : 0) << c.name;
        // The session file itself remains only when a text was written and not set aside.
        EXPECT_EQ (file.existsAsFile(), c.text.isNotEmpty() && ! c.setAside) << c.name;
        for (auto& f : kept)
        {
            // The set-aside copy keeps the text byte for byte. It is deleted so the next case
            // counts from zero.
            EXPECT_EQ (f.loadFileAsString(), c.text) << c.name;
            f.deleteFile();
        }
        // The single plug-in of a read case comes from the gain fixture's description.
        if (c.plugins == 1 && c.read)
        {
            EXPECT_EQ (chain.getPlugin (0)->getName(), "TvGain") << c.name;
        }
    }
}

TEST_F (SessionFileTest, TheAudioSettingsNameTheSelectedTypeWithoutADevice)
{
    // Registers the platform's device types so that "ASIO" can be selected; passing false to
    // setCurrentAudioDeviceType opens no device.
    platform::addPlatformAudioDeviceTypes (devices);
    devices.setCurrentAudioDeviceType ("ASIO", false);

    PluginChain chain;
    // Builds the XML without writing any file.
    const auto xml = SessionFile().createXml (chain, devices);
    auto* audio = xml->getChildByName ("AudioSettings");
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->getStringAttribute ("driverType"), "ASIO");
    // The sample rate is 0 because no device is open.
    EXPECT_EQ (audio->getDoubleAttribute ("sampleRate"), 0.0);
    EXPECT_EQ (xml->getChildByName ("Plugins")->getIntAttribute ("count"), 0);
    EXPECT_EQ (xml->getChildByName ("Plugins")->getNumChildElements(), 0);
}

TEST_F (SessionFileTest, SavingNeverRewritesTheOldFileInPlace)
{
    PluginChain chain;
    addFixture (chain, fixtures::gainPlugin(), 0.5f);
    ASSERT_TRUE (saveQuietly (SessionFile(), chain));
    const auto before = file.loadFileAsString();

    // A second name for the old file's data: a write in place would show through it.
    const auto link = folders.root.getChildFile ("old-session-link");
    // A hard link to the old file. If the save wrote into the same file, the new contents would
    // show through the link.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    addFixture (chain, fixtures::noEditorPlugin(), 1.5f);
    ASSERT_TRUE (saveQuietly (SessionFile(), chain));

    // The link still holds the old text, so the save wrote a new file and moved it into the name.
    EXPECT_EQ (link.loadFileAsString(), before);
    EXPECT_NE (file.loadFileAsString(), before);
    // Only the session file remains in the data folder.
    EXPECT_EQ (folders.dataFolder().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind
}

TEST_F (SessionFileTest, PlugInsWithOtherBusesKeepPlayingOrKeepTheirEntryAcrossRestarts)
{
    // A session from a run that held a plug-in the chain now refuses (mono
    // only) between two that it runs (one with a side-chain on by default).
    {
        // The file is built by hand. createXml produces entries for the gain and side-chain
        // plug-ins, then an entry holding only an index and the mono fixture's description is
        // inserted at position 1.
        PluginChain chain;
        addFixture (chain, fixtures::gainPlugin(), 0.5f);
        addFixture (chain, fixtures::sidechainPlugin(), 0.5f);
        auto xml = SessionFile().createXml (chain, devices);
        auto* plugins = xml->getChildByName ("Plugins");
        auto* mono = new juce::XmlElement ("Plugin");
        mono->setAttribute ("index", 1);
        mono->addChildElement (fixtures::describe (fixtures::monoPlugin()).createXml().release());
        plugins->insertChildElement (mono, 1);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (xml->writeTo (file));
    }
    // The file as written is kept, to compare the refused entry after each save.
    const auto written = juce::parseXML (file);

    // A second run loads what the first run saved, so the refused entry must survive repeated
    // restarts.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        PluginChain chain;
        // The chain is prepared at 48000 Hz with 256-sample blocks, matching the buffer below.
        chain.prepareToPlay (48000.0, 256);
        SessionFile session;
        std::string out;
        ASSERT_TRUE (loadQuietly (session, chain, &out));

        ASSERT_EQ (chain.getNumPlugins(), 2);
        EXPECT_EQ (chain.getPlugin (0)->getName(), "TvGain");
        EXPECT_EQ (chain.getPlugin (1)->getName(), "TvSidechain");
        const auto lines = linesOf (out);
        ASSERT_EQ (lines.size(), 4);
        // The third session line is the refusal of the mono plug-in, with its reason.
        EXPECT_TRUE (lines[2].startsWith ("Failed to load plugin: TvMono - TvMono has no stereo input and output")) << lines[2];

        // A constant 0.4 in both channels passes gain 0.5 and then side-chain gain 0.5: 0.4 × 0.5
        // × 0.5 = 0.1, so both loaded plug-ins process audio.
        juce::AudioBuffer<float> buffer (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.4f);
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 100), 0.1f) << "ch " << ch;

        ASSERT_TRUE (saveQuietly (session, chain));
        const auto saved = juce::parseXML (file);
        auto* plugins = saved->getChildByName ("Plugins");
        // Three entries: the two loaded plug-ins, with the refused mono entry kept unchanged at
        // index 1.
        ASSERT_EQ (plugins->getNumChildElements(), 3);
        EXPECT_TRUE (plugins->getChildElement (1)->isEquivalentTo (written->getChildByName ("Plugins")->getChildElement (1), false));
        EXPECT_TRUE (plugins->getChildElement (2)->getChildByName ("PLUGIN")->getStringAttribute ("file").endsWith ("TvSidechain.vst3"));
    }
}
