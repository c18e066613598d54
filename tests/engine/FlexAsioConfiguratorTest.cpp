/*
 * Tests FlexAsioConfigurator on simulated machines. It covers which endpoint becomes the loopback
 * input and which the output, the exact bytes of the FlexASIO.toml written in the profile folder,
 * when nothing is written, when an existing file is left alone, and what goes into
 * flexasio_config.log in the data folder. Each case installs a machine built from a list of
 * endpoint names and resets the configurator's log state. It then calls configure or
 * findOutputDevice and reads back the file and the log. Loops delete the log and the file between
 * cases so that earlier output cannot satisfy a later check.
 */
#include "engine/FlexAsioConfigurator.h"

#include "TestSupport.h"
#include "platform/Platform.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include <gtest/gtest.h>

using platform::sim::MachineDescription;
using platform::sim::ScopedSimulatedMachine;

namespace
{
    // This is the name the configurator is expected to take as the virtual cable; one case uses it
    // in lower case.
    const juce::String cable = "Hi-Fi Cable Input (VB-Audio Hi-Fi Cable)";

    // Builds a machine whose endpoints are exactly the given names, in list order, with FlexASIO
    // installed unless the caller says otherwise.
    MachineDescription machineWith (std::vector<juce::String> names, bool flexAsio = true)
    {
        MachineDescription d;
        d.cable = false; // the list says where the cable is, if anywhere
        d.flexAsioInstalled = flexAsio;
        for (auto& n : names)
            d.endpoints.push_back ({ n, {}, true, 1.0f, false });
        return d;
    }

    // The whole file the configurator should write: CRLF line ends, a 512-sample buffer, shared
    // mode with conversion and two channels per side. Only the two device lines vary.
    juce::String expectedToml (const juce::String& inputDeviceLine, const juce::String& outputDeviceLine)
    {
        return "# FlexASIO Configuration for TORVELIN\r\n"
               "# Captures from virtual cable, outputs to current Windows default device\r\n"
               "\r\n"
               "backend = \"Windows WASAPI\"\r\n"
               "bufferSizeSamples = 512\r\n"
               "\r\n"
               "[input]\r\n"
               "# Capture audio sent TO the virtual cable (from other apps)\r\n"
               + inputDeviceLine + "\r\n"
               "wasapiExclusiveMode = false\r\n"
               "wasapiAutoConvert = true\r\n"
               "channels = 2\r\n"
               "\r\n"
               "[output]\r\n"
               "# Output to current Windows default device\r\n"
               + outputDeviceLine + "\r\n"
               "wasapiExclusiveMode = false\r\n"
               "wasapiAutoConvert = true\r\n"
               "channels = 2\r\n";
    }

    class FlexAsioConfiguratorTest : public ::testing::Test
    {
    protected:
        // Resetting on both sides keeps one test's log state out of the next.
        void SetUp() override { FlexAsioConfigurator::resetLogForTesting(); }
        void TearDown() override { FlexAsioConfigurator::resetLogForTesting(); }

        // emplace destroys any machine already installed before building the new one, so a loop
        // can install one machine per case.
        void install (const MachineDescription& d) { machine.emplace (d); }

        juce::File toml() const { return folders.profile().getChildFile ("FlexASIO.toml"); }

        juce::MemoryBlock tomlBytes() const
        {
            juce::MemoryBlock bytes;
            toml().loadFileAsData (bytes);
            return bytes;
        }

        juce::StringArray logLines() const
        {
            juce::StringArray lines;
            lines.addLines (folders.dataFolder().getChildFile ("flexasio_config.log").loadFileAsString());
            return lines;
        }

        testing_support::ScopedTempFolders folders;
        // Held in an optional so that each test or case installs its machine after the folders
        // exist; it is destroyed before them.
        std::optional<ScopedSimulatedMachine> machine;
    };
} // namespace

TEST_F (FlexAsioConfiguratorTest, WritesTheFileByteExactForCableAndSpeakers)
{
    install (machineWith ({ cable, "Speakers (Realtek(R) Audio)" }));

    // The input line is the cable's name with " [Loopback]" appended. The file is compared byte
    // for byte, so line ends and spacing count.
    ASSERT_TRUE (FlexAsioConfigurator::configure());

    const auto expected = expectedToml ("device = \"Hi-Fi Cable Input (VB-Audio Hi-Fi Cable) [Loopback]\"",
                                        "device = \"Speakers (Realtek(R) Audio)\"").toStdString();
    const auto bytes = tomlBytes();
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), expected);

    const auto log = logLines();
    EXPECT_EQ (log[0], "=== FlexAsioConfigurator::configure() ===");
    EXPECT_TRUE (log.contains ("FlexASIO is installed"));
    EXPECT_TRUE (log.contains ("*** USING SPEAKERS: Speakers (Realtek(R) Audio)"));
    EXPECT_TRUE (log.contains ("Found virtual cable for input: " + cable));
    EXPECT_TRUE (log.contains ("FlexASIO configuration written successfully"));
    EXPECT_TRUE (log.contains ("  Input (Loopback): " + cable + " [Loopback]"));
}

TEST_F (FlexAsioConfiguratorTest, ChoosesTheOutputAndLogsEveryEndpoint)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> endpoints;
        juce::String expectedOutput;
        juce::String expectedCable;
    };

    // Headphones beat speakers listed earlier. Between two headphones, the first one wins. The
    // cable is recognised whatever its letter case. A VB-Audio endpoint becomes the input only
    // when no Hi-Fi Cable is present.
    const Case cases[] = {
        { "headphones preferred over earlier speakers", { "Speakers (Realtek(R) Audio)", "Headphones (USB Audio)", cable }, "Headphones (USB Audio)", cable },
        { "first of two headphones", { "HEADPHONE jack", "Headphones (USB Audio)", cable }, "HEADPHONE jack", cable },
        { "cable in other letter case", { "hi-fi cable input (vb-audio)", "Speakers" }, "Speakers", "hi-fi cable input (vb-audio)" },
        { "VB-Audio only when no Hi-Fi Cable", { "VB-Audio Point", "Speakers", cable }, "Speakers", cable },
        { "VB-Audio taken without a Hi-Fi Cable", { "VB-Audio Point", "Speakers" }, "Speakers", "VB-Audio Point" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FlexAsioConfigurator::resetLogForTesting();
        folders.dataFolder().getChildFile ("flexasio_config.log").deleteFile();
        toml().deleteFile();
        install (machineWith (c.endpoints));

        ASSERT_TRUE (FlexAsioConfigurator::configure());
        const auto text = toml().loadFileAsString();
        // Matching with the surrounding CRLF makes sure the whole line is the device line, so a
        // longer name containing the expected one would fail.
        EXPECT_TRUE (text.contains ("\r\ndevice = \"" + c.expectedCable + " [Loopback]\"\r\n"));
        EXPECT_TRUE (text.contains ("\r\ndevice = \"" + c.expectedOutput + "\"\r\n"));
    }

    // The log of the first case shows how each endpoint was classed.
    FlexAsioConfigurator::resetLogForTesting();
    // The log and file are cleared again so that the lines checked below come from this single run
    // only.
    folders.dataFolder().getChildFile ("flexasio_config.log").deleteFile();
    install (machineWith (cases[0].endpoints));
    toml().deleteFile();
    FlexAsioConfigurator::configure();

    const auto log = logLines();
    // After the count, each endpoint is logged with its index and class, then the chosen output,
    // all in enumeration order.
    const auto at = log.indexOf ("Found 3 active output devices:");
    ASSERT_GE (at, 0);
    EXPECT_EQ (log[at + 1], "  [0] Speakers (Realtek(R) Audio) (PHYSICAL)");
    EXPECT_EQ (log[at + 2], "  [1] Headphones (USB Audio) (HEADPHONES)");
    EXPECT_EQ (log[at + 3], "  [2] " + cable + " (VIRTUAL - skipped)");
    EXPECT_EQ (log[at + 4], "*** USING HEADPHONES: Headphones (USB Audio)");
}

TEST_F (FlexAsioConfiguratorTest, FailsWithoutWritingWhenSomethingEssentialIsMissing)
{
    struct Case
    {
        const char* what;
        MachineDescription machine;
        juce::StringArray expectedLines;
    };

    // Three ways to fail: FlexASIO missing, no cable, and only virtual endpoints. In the last case
    // the fallback search picks the cable, and it is then refused as the output.
    const Case cases[] = {
        { "FlexASIO not installed", machineWith ({ cable, "Speakers" }, false), { "FlexASIO is not installed - cannot configure" } },
        { "no cable", machineWith ({ "Speakers" }), { "ERROR: Hi-Fi Cable not found!", "Please install VB-Audio Hi-Fi Cable from https://vb-audio.com/Cable/" } },
        { "only virtual endpoints: the cable is never the output",
          machineWith ({ cable, "VB-Audio Point" }),
          { "WARNING: No physical output device found!",
            "WARNING: Could not get Windows default device, falling back to physical device search",
            "WARNING: No physical output device found, using fallback: " + cable,
            "ERROR: No physical output device - not using virtual device as output: " + cable } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FlexAsioConfigurator::resetLogForTesting();
        folders.dataFolder().getChildFile ("flexasio_config.log").deleteFile();
        install (c.machine);

        EXPECT_FALSE (FlexAsioConfigurator::configure());
        EXPECT_FALSE (toml().exists());

        const auto log = logLines();
        int from = 0;
        for (auto& line : c.expectedLines)
        {
            // Expected lines must appear in the order listed, because each search starts from the
            // previous match. A missing line returns -1, which is below from and fails the check.
            const auto at = log.indexOf (line, false, from);
            EXPECT_GE (at, from) << line;
            from = juce::jmax (from, at);
        }
    }
}

TEST_F (FlexAsioConfiguratorTest, InstalledMeansEitherRegistryKeyOpens)
{
    // FlexASIO counts as installed when the WOW64 registry key under the local machine hive
    // exists, even though the description says it is not installed.
    install (machineWith ({ cable, "Speakers" }, false));
    (*machine)->createRegistryKey (platform::RegistryHive::localMachine, platform::keys::flexAsioWow64);

    EXPECT_TRUE (FlexAsioConfigurator::configure());
    EXPECT_TRUE (toml().existsAsFile());
}

TEST_F (FlexAsioConfiguratorTest, WithoutAProfileFolderNothingIsWrittenAnywhere)
{
    install (machineWith ({ cable, "Speakers" }));
    // An empty profile folder must not lead the configurator to write at the filesystem root.
    platform::overrideSpecialFolder (platform::SpecialFolder::profile, juce::File());

    EXPECT_FALSE (FlexAsioConfigurator::configure());
    EXPECT_FALSE (juce::File ("/FlexASIO.toml").exists());
    EXPECT_TRUE (logLines().contains ("ERROR: User profile folder not found - cannot write FlexASIO.toml"));
}

TEST_F (FlexAsioConfiguratorTest, WithoutADataFolderTheLogIsLostButConfigurationGoesOn)
{
    install (machineWith ({ cable, "Speakers" }));
    // With no data folder the log has nowhere to go, yet the config is still written; the root
    // checks show that no folder or log was created there.
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());
    FlexAsioConfigurator::resetLogForTesting();

    EXPECT_TRUE (FlexAsioConfigurator::configure());
    EXPECT_TRUE (toml().existsAsFile());
    EXPECT_FALSE (juce::File ("/TORVELIN").exists());
    EXPECT_FALSE (juce::File ("/flexasio_config.log").exists());
}

TEST_F (FlexAsioConfiguratorTest, LeavesACurrentFileAloneAndRewritesOneThatIsNot)
{
    install (machineWith ({ cable, "Speakers" }));

    // Names both devices correctly but differs from the generated text, so it must still be
    // rewritten.
    const juce::String handWritten = "# mine\n[input]\ndevice = \"" + cable + " [Loopback]\"\nchannels = 8\n[output]\ndevice = \"Speakers\"\n";
    const auto exact = expectedToml ("device = \"" + cable + " [Loopback]\"", "device = \"Speakers\"");

    struct Case
    {
        const char* what;
        juce::String content;
        bool keptAsIs;
    };

    // Current means exactly what would be written; anything else keeps FlexASIO
    // from opening as the system needs it.
    const Case cases[] = {
        { "exactly what the configurator writes", exact, true },
        { "a stale backend line", exact.replace ("backend = \"Windows WASAPI\"", "backend = \"Windows DirectSound\""), false },
        { "another buffer size", exact.replace ("bufferSizeSamples = 512", "bufferSizeSamples = 2048"), false },
        { "exclusive mode on the output", exact.replace ("[output]\r\n# Output to current Windows default device\r\ndevice = \"Speakers\"\r\nwasapiExclusiveMode = false",
                                                          "[output]\r\n# Output to current Windows default device\r\ndevice = \"Speakers\"\r\nwasapiExclusiveMode = true"), false },
        { "the same lines with LF ends", exact.replace ("\r\n", "\n"), false },
        { "hand-written file naming both devices", handWritten, false },
        { "output only a prefix of the named one", handWritten.replace ("\"Speakers\"", "\"Speakers 2\""), false },
        { "name differs in letter case", handWritten.replace ("\"Speakers\"", "\"speakers\""), false },
        { "names only inside comments", "# " + cable + " [Loopback]\n# Speakers\n", false },
        { "devices swapped between sections", "[input]\ndevice = \"Speakers\"\n[output]\ndevice = \"" + cable + " [Loopback]\"\n", false },
    };

    // replaceWithText is called without Unicode, without a byte-order mark and with a null line
    // feed, so each case's bytes, including its own line ends, land on disk unchanged.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FlexAsioConfigurator::resetLogForTesting();
        folders.dataFolder().getChildFile ("flexasio_config.log").deleteFile();
        ASSERT_TRUE (toml().replaceWithText (c.content, false, false, nullptr));

        EXPECT_TRUE (FlexAsioConfigurator::configure());
        // A file kept as is stays byte-identical and logs the skip message. Every other file is
        // replaced by the generated text.
        EXPECT_EQ (toml().loadFileAsString() == c.content, c.keptAsIs);
        EXPECT_EQ (logLines().contains ("Config already correct - skipping write for faster startup"), c.keptAsIs);
        if (! c.keptAsIs)
        {
            EXPECT_TRUE (toml().loadFileAsString().startsWith ("# FlexASIO Configuration for TORVELIN\r\n"));
        }
    }

    // A file this configurator wrote is current the next time.
    const auto written = toml().loadFileAsString();
    // A fresh log state makes sure the skip message checked below comes from this run.
    FlexAsioConfigurator::resetLogForTesting();
    EXPECT_TRUE (FlexAsioConfigurator::configure());
    EXPECT_EQ (toml().loadFileAsString(), written);
    EXPECT_TRUE (logLines().contains ("Config already correct - skipping write for faster startup"));
}

TEST_F (FlexAsioConfiguratorTest, EscapesDeviceNamesSoNoNameCanBreakTheFile)
{
    // A name with quotes, a backslash and newlines which, written raw, would add a bogus [input]
    // section to the file.
    const juce::String nasty = "Speakers \"Pro\" \\ A\n[input]\ndevice = \"x\"";
    install (machineWith ({ cable, nasty }));

    ASSERT_TRUE (FlexAsioConfigurator::configure());

    const auto bytes = tomlBytes();
    const auto expected = expectedToml ("device = \"" + cable + " [Loopback]\"",
                                        "device = \"Speakers \\\"Pro\\\" \\\\ A\\n[input]\\ndevice = \\\"x\\\"\"");
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), expected.toStdString());

    // The escaped file counts as current for the same name...
    FlexAsioConfigurator::resetLogForTesting();
    EXPECT_TRUE (FlexAsioConfigurator::configure());
    EXPECT_TRUE (logLines().contains ("Config already correct - skipping write for faster startup"));
}

TEST_F (FlexAsioConfiguratorTest, FindOutputDeviceTakesTheFirstPhysicalElseTheFirstVirtual)
{
    struct Case
    {
        std::vector<juce::String> endpoints;
        juce::String expected;
        juce::String lastLine;
    };

    // The first physical endpoint wins, here the headphones listed after the cable. With only
    // virtual endpoints, the first virtual one is returned with a warning. With no endpoints, the
    // result is empty.
    const Case cases[] = {
        { { cable, "Headphones (USB Audio)", "Speakers" }, "Headphones (USB Audio)", "    -> Selected as output device" },
        { { cable, "VB-Audio Point" }, cable, "WARNING: No physical output device found, using fallback: " + cable },
        { {}, {}, "ERROR: No output devices found at all!" },
    };

    for (auto& c : cases)
    {
        FlexAsioConfigurator::resetLogForTesting();
        folders.dataFolder().getChildFile ("flexasio_config.log").deleteFile();
        install (machineWith (c.endpoints));

        EXPECT_EQ (FlexAsioConfigurator::findOutputDevice(), c.expected);
        auto log = logLines();
        // Blank lines are dropped before the search.
        log.removeEmptyStrings();
        EXPECT_TRUE (log.contains (c.lastLine)) << c.lastLine;
    }

    FlexAsioConfigurator::resetLogForTesting();
    // Creating the device enumerator is made to fail once, so the query returns an empty name and
    // logs that failure.
    install (machineWith ({ "Speakers" }));
    (*machine)->failEnumeratorCreation (1);
    EXPECT_EQ (FlexAsioConfigurator::findOutputDevice(), "");
    EXPECT_TRUE (logLines().contains ("Failed to create MMDeviceEnumerator"));
}
