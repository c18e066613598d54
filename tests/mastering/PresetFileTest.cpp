/*
 * Tests writing and reading preset files: the exact XML shape the writer produces, byte-exact
 * round trips, which processor fields a load changes or leaves alone, that loaded values reach the
 * settings file, and how the reader handles malformed, oversized, partial and non-finite input.
 * Each fixture test runs inside ScopedTempFolders, so the processor's settings file and every
 * preset file live in a temporary folder. The reader cases form a table that a parameterised suite
 * runs, comparing the processor before and after each load. The file ends with the rule for preset
 * file extensions and where the preset folder lives.
 */
#include "mastering/Presets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using P = MasteringParameters;

    /** A processor with its settings file in a temporary data folder. */
    struct PresetFileTest : ::testing::Test
    {
        // Writes text to a named file in the temporary root and returns that file. The EXPECT
        // marks a failed write without stopping the test, which then reads whatever the file
        // holds.
        juce::File fileWith (const juce::String& name, const juce::String& text) const
        {
            const auto f = folders.root.getChildFile (name);
            EXPECT_TRUE (f.replaceWithText (text));
            return f;
        }

        // Members are built in declaration order and destroyed in reverse. So the temporary
        // folders exist before the processor is constructed and are removed only after it is gone.
        testing_support::ScopedTempFolders folders;
        MasteringDSP dsp;
    };

    /** Every preset value away from its construction value and the readers' defaults. */
    void setEveryPresetField (MasteringDSP& d)
    {
        d.eqEnabled = false;
        d.setEqHighPassFreq (47.0f);
        d.setEqLowShelfFreq (140.0f);
        d.setEqLowShelfGain (-3.5f);
        d.setEqHighShelfFreq (9500.0f);
        d.setEqHighShelfGain (1.25f);
        d.saturationEnabled = false;
        d.setWarmth (37.0f);
        d.satDrive = 0.81f;
        d.satMix = 0.66f;
        d.bassEnabled = false;
        d.bassAmount = 0.42f;
        d.setBassFreq (95.0f);
        d.bassHarmonics = 0.33f;
        d.compressorEnabled = false;
        // Set before compThreshold and compRatio, so those two end up holding the explicit values
        // below rather than anything the macro derived. The round trip later checks this macro
        // through makeup 18 x 0.61 = 10.98 and mix 0.5 + 0.5 x 0.61 = 0.805.
        d.setLouder (61.0f);
        d.compThreshold = -21.5f;
        d.compRatio = 7.25f;
        d.densityEnabled = false;
        d.setPunch (44.0f);
        d.limiterEnabled = false;
        d.setMax (73.0f);
        d.setLimCeilingDb (-1.5f);
        d.clipEnabled = true;
        d.setClip (28.0f);
        d.clipThreshold = 0.7f;
        d.clipKnee = 0.25f;
        // Saves these values into the temporary settings file, so what is on disk matches the
        // processor before any preset is written.
        d.saveSettings();
    }

    // Returns tag names in document order, so comparing against a StringArray checks both the
    // names and their order.
    juce::StringArray childNames (const juce::XmlElement& xml)
    {
        juce::StringArray names;
        for (auto* child : xml.getChildIterator())
            names.add (child->getTagName());
        return names;
    }

    // Returns attribute names in the order the element stores them, so a comparison also pins down
    // the writer's attribute order.
    juce::StringArray attributeNames (const juce::XmlElement& xml)
    {
        juce::StringArray names;
        for (int i = 0; i < xml.getNumAttributes(); ++i)
            names.add (xml.getAttributeName (i));
        return names;
    }
} // namespace

// Pins the writer's output: the XML declaration, a blank line, the versioned root, the fixed child
// order and each child's attribute order.
TEST_F (PresetFileTest, WritesTheDocumentInItsFixedShape)
{
    setEveryPresetField (dsp);
    const auto file = folders.root.getChildFile ("Shape.sbpreset");
    ASSERT_TRUE (Presets::writePresetFile (dsp, file).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TorvelinPreset version=\"1.0\">\r\n")) << text;
    // Removing every CR LF pair and then finding no CR or LF left shows that no line ends in a
    // bare CR or a bare LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "every line ends in CR LF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (childNames (*xml), (juce::StringArray { "EQ", "Warmth", "Bass", "Louder", "Punch", "Limiter", "Clip" }));

    const std::pair<const char*, juce::StringArray> attributes[] = {
        { "EQ", { "enabled", "highPass", "lowShelfFreq", "lowShelfGain", "highShelfFreq", "highShelfGain" } },
        { "Warmth", { "enabled", "amount", "drive", "mix" } },
        { "Bass", { "enabled", "amount", "freq", "harmonics" } },
        { "Louder", { "enabled", "amount", "threshold", "ratio" } },
        { "Punch", { "enabled", "amount" } },
        { "Limiter", { "enabled", "amount", "ceiling" } },
        { "Clip", { "enabled", "amount", "threshold", "knee" } },
    };
    // Each stage's attributes must appear exactly in the listed order, with none extra and none
    // missing.
    for (auto& [child, names] : attributes)
        EXPECT_EQ (attributeNames (*xml->getChildByName (child)), names) << child;

    // Bools as 1/0; the ceiling in dB.
    EXPECT_EQ (xml->getChildByName ("EQ")->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (xml->getChildByName ("Clip")->getStringAttribute ("enabled"), "1");
    // The double is narrowed to float before comparing. This accepts any written text that reads
    // back to the same float as 0.42f.
    EXPECT_EQ ((float) xml->getChildByName ("Bass")->getDoubleAttribute ("amount"), 0.42f);
    // The processor keeps the ceiling as a gain (limCeilingGain), but the file holds it in dB. The
    // tolerance covers the conversion in both directions.
    EXPECT_NEAR (xml->getChildByName ("Limiter")->getDoubleAttribute ("ceiling"), -1.5, 1.0e-5);
}

// Write, read into a second processor, then write again; both files must match byte for byte, so
// reading loses nothing the writer emits.
TEST_F (PresetFileTest, EveryFieldRoundTripsByteExactly)
{
    MasteringDSP other; // made before the values change, so it starts from other ones
    setEveryPresetField (dsp);

    const auto first = folders.root.getChildFile ("First.sbpreset");
    const auto second = folders.root.getChildFile ("Second.sbpreset");
    ASSERT_TRUE (Presets::writePresetFile (dsp, first).wasOk());
    ASSERT_TRUE (Presets::readPresetFile (other, first).wasOk());
    ASSERT_TRUE (Presets::writePresetFile (other, second).wasOk());

    juce::MemoryBlock a, b;
    first.loadFileAsData (a);
    second.loadFileAsData (b);
    // On a mismatch, prints the second file so the differing field can be seen.
    EXPECT_EQ (a, b) << second.loadFileAsString();

    // The file's values win over what the macros derived; the rest comes from the macros.
    EXPECT_EQ (other.satDrive, 0.81f);
    EXPECT_EQ (other.compThreshold, -21.5f);
    EXPECT_EQ (other.compRatio, 7.25f);
    // Derived from the Louder macro of 61: makeup 18 x 0.61 = 10.98.
    EXPECT_FLOAT_EQ (other.compMakeup, 18.0f * 0.61f);
    // Mix 0.5 + 0.5 x 0.61 = 0.805.
    EXPECT_FLOAT_EQ (other.compMix, 0.5f + 0.5f * 0.61f);
    // Punch 44 gives a density amount of 44 / 125 = 0.352.
    EXPECT_FLOAT_EQ (other.densAmount, 44.0f / 125.0f);
    EXPECT_FLOAT_EQ (other.clipAmount, 0.28f);
    // Clip 28 gives an amount of 0.28 and a drive of 12 x 0.28 = 3.36.
    EXPECT_FLOAT_EQ (other.clipDrive, 12.0f * 0.28f);
    EXPECT_NEAR (other.getLimCeilingDb(), -1.5f, 1.0e-5f);
    EXPECT_FALSE (other.eqEnabled);
    EXPECT_TRUE (other.clipEnabled);
}

// A load must only touch fields a preset holds, such as the stages' values. Blend, exciter,
// parametric EQ and attack are not in the file and must survive.
TEST_F (PresetFileTest, LoadingLeavesWhatAPresetDoesNotHold)
{
    MasteringDSP other;
    other.blend = 0.4f;
    other.exciterSlider = 12.0f;
    other.exciterEnabled = false;
    other.paramEQGain[4] = -2.0f;
    other.compAttackMs = 33.0f;
    // Saved first so the settings file already holds these fields. The check at the end then shows
    // that the load's own save kept blend while writing the loaded threshold.
    other.saveSettings();

    setEveryPresetField (dsp);
    const auto file = folders.root.getChildFile ("Partial.sbpreset");
    ASSERT_TRUE (Presets::writePresetFile (dsp, file).wasOk());
    ASSERT_TRUE (Presets::readPresetFile (other, file).wasOk());

    EXPECT_EQ (other.blend, 0.4f);
    EXPECT_EQ (other.exciterSlider, 12.0f);
    EXPECT_FALSE (other.exciterEnabled);
    EXPECT_EQ (other.paramEQGain[4], -2.0f);
    EXPECT_EQ (other.compAttackMs, 33.0f);

    // ...and what it held reached the settings file.
    const auto saved = juce::parseXML (MasteringDSP::getSettingsFile());
    ASSERT_NE (saved, nullptr);
    // Compared against the float widened to double, because the saved value comes from a float
    // field.
    EXPECT_EQ (saved->getDoubleAttribute ("compThreshold"), (double) -21.5f);
    EXPECT_EQ (saved->getDoubleAttribute ("blend"), (double) 0.4f);
}

//==============================================================================
namespace
{
    // One row of the reader table: the file text, whether the reader should accept it, and a check
    // run on the processor afterwards.
    struct ReaderCase
    {
        const char* name;
        // Built when the case runs, not when the table is initialised, so the megabyte string
        // exists only during its own case.
        std::function<juce::String()> text;
        // Whether readPresetFile is expected to return ok for this text.
        bool valid;
        /** Checks the processor after loading, given its values before. */
        std::function<void (const P& before, const MasteringDSP& after)> check;
    };

    // Lets gtest print a case by its name instead of dumping the struct's bytes.
    void PrintTo (const ReaderCase& c, std::ostream* os) { *os << c.name; }

    // Wraps the given children in a versioned root, using LF line ends instead of the writer's CR
    // LF. The accepted cases therefore show the reader does not need CR LF.
    juce::String preset (const juce::String& children, const juce::String& version = "1.0")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TorvelinPreset version=\"" + version + "\">" + children + "</TorvelinPreset>\n";
    }

    // A sample of each stage's fields, held as pointers to members so one loop can compare any of
    // them by stage name.
    struct StageFields
    {
        const char* stage;
        std::vector<float P::*> reals;
        std::vector<bool P::*> flags;
    };

    // Keyed by the child tag names the file uses, so a case can exempt the stage its text touches.
    const StageFields stageFields[] = {
        { "EQ", { &P::eqHighPassFreq }, { &P::eqEnabled } },
        { "Warmth", { &P::warmthSlider, &P::satDrive }, { &P::saturationEnabled } },
        { "Bass", { &P::bassAmount }, { &P::bassEnabled } },
        { "Louder", { &P::compThreshold, &P::compMakeup }, { &P::compressorEnabled } },
        { "Punch", { &P::densAmount }, { &P::densityEnabled } },
        { "Limiter", { &P::limCeilingGain }, { &P::limiterEnabled } },
        { "Clip", { &P::clipSlider }, { &P::clipEnabled } },
    };

    /** The stages a preset file holds, other than the one a case names, kept as they were. */
    void expectStagesKept (const P& before, const MasteringDSP& after, const juce::StringArray& except)
    {
        for (auto& s : stageFields)
        {
            // Fields of a stage the case names are checked by the case itself instead.
            if (except.contains (s.stage))
                continue;
            for (auto member : s.reals)
                EXPECT_EQ (after.*member, before.*member) << s.stage;
            for (auto member : s.flags)
                EXPECT_EQ (after.*member, before.*member) << s.stage;
        }
    }

    // Also checks blend, which belongs to no preset stage, so a refused file must leave it alone
    // too.
    void expectNothingChanged (const P& before, const MasteringDSP& after)
    {
        expectStagesKept (before, after, {});
        EXPECT_EQ (after.blend, before.blend);
    }

    const ReaderCase readerCases[] = {
        { "WrongRoot", [] { return juce::String ("<MasteringSettings><Louder enabled=\"1\" amount=\"100\"/></MasteringSettings>"); }, false, expectNothingChanged },
        { "NotXml", [] { return juce::String ("MAX LOUD, please"); }, false, expectNothingChanged },
        { "EmptyFile", [] { return juce::String(); }, false, expectNothingChanged },
        { "OverOneMebibyte",
          [] { return preset ("<Louder enabled=\"1\" amount=\"100\"/><!--" + juce::String::repeatedString ("x", 1024 * 1024) + "-->"); },
          false,
          expectNothingChanged },
        { "OnlyALimiterCeilingBelowItsRange",
          [] { return preset ("<Limiter ceiling=\"-10\"/>"); },
          true,
          [] (const P& before, const MasteringDSP& after)
          {
              // A ceiling of -10 dB is raised to the lowest allowed value of -6 dB.
              EXPECT_NEAR (after.getLimCeilingDb(), -6.0f, 1.0e-4f);
              EXPECT_FALSE (after.limiterEnabled) << "a missing flag reads as off";
              // A missing amount reads as 0, not as the value held before.
              EXPECT_EQ (after.maxSlider, 0.0f);
              expectStagesKept (before, after, { "Limiter" });
          } },
        { "LouderValuesOverrideItsMacroWithinTheirLimits",
          [] { return preset ("<Louder enabled=\"1\" amount=\"100\" threshold=\"-50\" ratio=\"30\"/>"); },
          true,
          [] (const P& before, const MasteringDSP& after)
          {
              EXPECT_TRUE (after.compressorEnabled);
              EXPECT_EQ (after.louderSlider, 100.0f);
              // Threshold -50 is clamped to -40, and ratio 30 is clamped to 20.
              EXPECT_EQ (after.compThreshold, -40.0f);
              EXPECT_EQ (after.compRatio, 20.0f);
              // Amount 100 still drives the values the file omits: makeup 18 x 1.0 = 18 and mix
              // 0.5 + 0.5 x 1.0 = 1.0.
              EXPECT_EQ (after.compMakeup, 18.0f);
              EXPECT_EQ (after.compMix, 1.0f);
              expectStagesKept (before, after, { "Louder" });
          } },
        { "AMissingDriveTakesItsDefaultOverTheMacro",
          [] { return preset ("<Warmth amount=\"50\"/>"); },
          true,
          [] (const P&, const MasteringDSP& after)
          {
              EXPECT_EQ (after.warmthSlider, 50.0f);
              // With drive absent, the reader's default of 0.5 is used, not whatever Warmth 50
              // would derive.
              EXPECT_EQ (after.satDrive, 0.5f);
              EXPECT_EQ (after.satMix, 1.0f);
              EXPECT_FALSE (after.saturationEnabled);
          } },
        { "AnEqWithoutEnabledTurnsThePreEqOff",
          [] { return preset ("<EQ highPass=\"120\"/>"); },
          true,
          [] (const P& before, const MasteringDSP& after)
          {
              // Guards the case: if the pre-EQ were already off, the next check would prove
              // nothing.
              ASSERT_TRUE (before.eqEnabled);
              EXPECT_FALSE (after.eqEnabled);
              EXPECT_EQ (after.eqHighPassFreq, 120.0f);
              // The missing shelf frequencies fall back to the reader's defaults of 100 and 8000.
              EXPECT_EQ (after.eqLowShelfFreq, 100.0f);
              EXPECT_EQ (after.eqHighShelfFreq, 8000.0f);
          } },
        { "NonFiniteValuesCountAsMissing",
          [] { return preset ("<EQ enabled=\"1\" highPass=\"nan\" lowShelfGain=\"inf\"/>"
                              "<Warmth enabled=\"1\" amount=\"inf\" drive=\"-inf\" mix=\"NaN\"/>"
                              "<Bass amount=\"1e999\" freq=\"nan\" harmonics=\"1e39\"/>"
                              "<Louder amount=\"nan\" threshold=\"-inf\" ratio=\"inf\"/>"
                              "<Limiter amount=\"inf\" ceiling=\"nan\"/>"
                              "<Clip amount=\"-nan\" threshold=\"inf\" knee=\"nan\"/>"); },
          true,
          [] (const P&, const MasteringDSP& after)
          {
              // Each NaN or infinite value is replaced by that field's default, for example a
              // high-pass of 30 and a ratio of 4.
              EXPECT_EQ (after.eqHighPassFreq, 30.0f);
              EXPECT_EQ (after.eqLowShelfGain, 0.0f);
              EXPECT_EQ (after.warmthSlider, 0.0f);
              EXPECT_EQ (after.satDrive, 0.5f);
              EXPECT_EQ (after.satMix, 1.0f);
              EXPECT_EQ (after.bassAmount, 0.0f);
              EXPECT_EQ (after.bassFreq, 80.0f);
              // 1e39 is finite as a double but above the float maximum of about 3.4e38, so as a
              // float it is infinite and falls back to 0.5.
              EXPECT_EQ (after.bassHarmonics, 0.5f) << "finite as a double, not as a float";
              EXPECT_EQ (after.louderSlider, 0.0f);
              EXPECT_EQ (after.compThreshold, -12.0f);
              EXPECT_EQ (after.compRatio, 4.0f);
              EXPECT_EQ (after.maxSlider, 0.0f);
              EXPECT_NEAR (after.getLimCeilingDb(), -0.3f, 1.0e-5f);
              EXPECT_EQ (after.clipSlider, 0.0f);
              EXPECT_EQ (after.clipThreshold, 0.9f);
              EXPECT_EQ (after.clipKnee, 0.5f);
              // The values derived from the macros must be finite as well, not only the values
              // read directly.
              EXPECT_TRUE (std::isfinite (after.clipAmount) && std::isfinite (after.clipDrive) && std::isfinite (after.compMakeup));
          } },
        { "MissingChildrenLeaveTheirStagesAlone",
          [] { return preset ("<Punch enabled=\"1\" amount=\"40\"/>", "7.3"); },
          true,
          [] (const P& before, const MasteringDSP& after)
          {
              // The version attribute 7.3 does not make the file invalid, and the Punch child
              // alone is enough.
              EXPECT_TRUE (after.densityEnabled);
              EXPECT_EQ (after.punchSlider, 40.0f);
              // Punch 40 gives a density amount of 40 / 125 = 0.32.
              EXPECT_FLOAT_EQ (after.densAmount, 0.32f);
              expectStagesKept (before, after, { "Punch" });
              EXPECT_EQ (after.blend, before.blend);
          } },
    };

    // Combines the temporary-folder fixture with a ReaderCase parameter.
    struct PresetReader : PresetFileTest, ::testing::WithParamInterface<ReaderCase>
    {
    };
} // namespace

TEST_P (PresetReader, LoadsWhatIsThereAndRefusesWhatIsNotAPreset)
{
    const auto& c = GetParam();
    // Saving a blend of 0.55 gives expectNothingChanged a value that is not the construction value
    // to compare against.
    dsp.blend = 0.55f;
    dsp.saveSettings();
    // Keeps a MasteringParameters copy of the values from before the load, for the case's check.
    const P before = dsp;
    const auto file = fileWith ("Case.sbpreset", c.text());

    // Every value read is saved, so a refused file must not even rewrite the settings.
    ASSERT_TRUE (MasteringDSP::getSettingsFile().deleteFile());
    const auto result = Presets::readPresetFile (dsp, file);

    EXPECT_EQ (result.wasOk(), c.valid) << result.getErrorMessage();
    if (! c.valid)
    {
        // Every refusal reports the same fixed message, whatever the cause.
        EXPECT_EQ (result.getErrorMessage(), "Invalid preset file.");
        EXPECT_FALSE (MasteringDSP::getSettingsFile().exists());
    }
    c.check (before, dsp);
}

// Names each instance after its case. The names use only letters, as gtest test names require.
INSTANTIATE_TEST_SUITE_P (Files, PresetReader, ::testing::ValuesIn (readerCases), [] (const auto& info) { return std::string (info.param.name); });

// A path that does not exist and a path that is a folder are both refused.
TEST_F (PresetFileTest, AMissingFileIsRefused)
{
    EXPECT_TRUE (Presets::readPresetFile (dsp, folders.root.getChildFile ("Nowhere.sbpreset")).failed());
    EXPECT_TRUE (Presets::readPresetFile (dsp, folders.root).failed()) << "a folder is no preset";
}

//==============================================================================
TEST (PresetFileNames, GetThePresetExtension)
{
    // Only names are computed here, so the folder does not need to exist.
    const juce::File folder ("/presets");
    // No extension gets .sbpreset added, .xml is replaced, an existing .sbpreset is kept whatever
    // its case, and with several dots only the last extension is replaced.
    const std::pair<const char*, const char*> cases[] = {
        { "Club", "Club.sbpreset" },
        { "Club.xml", "Club.sbpreset" },
        { "Club.sbpreset", "Club.sbpreset" },
        { "Club.SBPRESET", "Club.SBPRESET" },
        { "Club.mix.v2", "Club.mix.sbpreset" },
    };
    for (auto& [chosen, expected] : cases)
        EXPECT_EQ (Presets::withPresetExtension (folder.getChildFile (chosen)), folder.getChildFile (expected)) << chosen;
}

TEST (PresetFolder, LivesInTheDocumentsOrNowhere)
{
    testing_support::ScopedTempFolders folders;
    // ScopedTempFolders points the documents folder at a temporary one, and the preset folder is a
    // named child of it.
    EXPECT_EQ (Presets::getPresetFolder(), folders.documents().getChildFile ("TORVELIN Presets"));

    // With the documents folder set to an empty File, the preset folder is empty too, not a child
    // of the filesystem root.
    platform::overrideSpecialFolder (platform::SpecialFolder::documents, juce::File());
    EXPECT_EQ (Presets::getPresetFolder(), juce::File()) << "never a folder at the filesystem root";
}
