/*
 * Tests the settings file of MasteringDSP: where it lives, its exact text layout, how values
 * survive a restart, and how the reader treats missing, malformed, out-of-range and non-finite
 * attributes. Many tests write raw text into the file before constructing a processor, because
 * construction reads it. limitedValues pairs each numeric attribute with the range its control or
 * setter allows and with an accessor to the member; the linear gains are handled through dB.
 * setDistinctValues and the out-of-range test both walk that table. Further tests cover damaged
 * files being kept beside a fresh one, a missing data folder, and ScopedSettingsBatch holding
 * writes back until the outermost batch ends.
 */
#include "MasteringTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using mastering_test::ScopedMasteringEnvironment;

namespace
{
    // These are the 71 attribute names in the exact order the writer emits them. The two names
    // ending in Db hold linear-gain members converted to dB. enabled and paramEQQ do not appear
    // here.
    const char* const attributeOrder[] = {
        "warmthSlider", "louderSlider", "punchSlider", "maxSlider", "exciterSlider", "clipSlider", "blend",
        "eqEnabled", "saturationEnabled", "bassEnabled", "compressorEnabled", "densityEnabled", "limiterEnabled",
        "exciterEnabled", "clipEnabled", "eqHighPassFreq", "eqHighPassSlope", "eqLowShelfFreq", "eqLowShelfGain",
        "eqHighShelfFreq", "eqHighShelfGain", "satDrive", "satMix", "satTone", "satSmoothing", "satAsymmetry",
        "bassAmount", "bassFreq", "bassHarmonics", "bassDrive", "compThreshold", "compRatio", "compAttackMs",
        "compReleaseMs", "compKnee", "compMakeup", "compMix", "compSidechainHPF", "compAutoMakeup", "densAmount",
        "densAttackMs", "densReleaseMs", "densSaturation", "densMix", "densTransient", "limCeilingDb",
        "limInputGainDb", "limAttackMs", "limReleaseMs", "limKnee", "limLookaheadMs", "exciterAmount",
        "exciterFreq", "exciterHarmonics", "exciterMix", "clipAmount", "clipThreshold", "clipKnee", "clipDrive",
        "clipMix", "paramEQEnabled", "paramEQGain0", "paramEQGain1", "paramEQGain2", "paramEQGain3",
        "paramEQGain4", "paramEQGain5", "paramEQGain6", "paramEQGain7", "paramEQGain8", "paramEQGain9"
    };

    // The parent folder is created first so the write does not depend on a folder existing.
    // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on
    // after a failed write.
    void writeSettingsFile (const juce::String& text)
    {
        const auto file = MasteringDSP::getSettingsFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** A number a control or setter sets, and the range it allows. */
    struct Limited
    {
        // The file attribute name and the inclusive range its value is limited to.
        const char* attribute;
        float lo, hi;
        std::function<float& (MasteringDSP&)> value; // null: held as a linear gain, in dB in the file
        // This is read only when value is null. It holds the linear-gain member, whose range lo to
        // hi is given in dB.
        float MasteringParameters::*gain = nullptr;
    };

    // The accessor returns a reference, so one entry serves both for reading a value and for
    // setting it.
    Limited member (const char* attribute, float MasteringParameters::*m, float lo, float hi)
    {
        return { attribute, lo, hi, [m] (MasteringDSP& d) -> float& { return d.*m; } };
    }

    // i must be 0 to 9, the size of names. Every band gain is limited to plus or minus 12 dB.
    Limited band (int i)
    {
        static const char* const names[] = { "paramEQGain0", "paramEQGain1", "paramEQGain2", "paramEQGain3", "paramEQGain4",
                                             "paramEQGain5", "paramEQGain6", "paramEQGain7", "paramEQGain8", "paramEQGain9" };
        return { names[i], -12.0f, 12.0f, [i] (MasteringDSP& d) -> float& { return d.paramEQGain[i]; } };
    }

    using MP = MasteringParameters;

    /** Every number of the file with the range of the control or setter that sets it. */
    const std::vector<Limited>& limitedValues()
    {
        // The table is built on the first call and shared after that; it holds 60 entries. The
        // ceiling is limited to -6 to 0 dB and the input gain to 0 to 12 dB.
        static const std::vector<Limited> all {
            member ("warmthSlider", &MP::warmthSlider, 0, 100), member ("louderSlider", &MP::louderSlider, 0, 100),
            member ("punchSlider", &MP::punchSlider, 0, 100), member ("maxSlider", &MP::maxSlider, 0, 100),
            member ("exciterSlider", &MP::exciterSlider, 0, 100), member ("clipSlider", &MP::clipSlider, 0, 100),
            member ("blend", &MP::blend, 0, 1),
            member ("eqHighPassFreq", &MP::eqHighPassFreq, 20, 300), member ("eqLowShelfFreq", &MP::eqLowShelfFreq, 60, 300),
            member ("eqLowShelfGain", &MP::eqLowShelfGain, -12, 6), member ("eqHighShelfFreq", &MP::eqHighShelfFreq, 2000, 16000),
            member ("eqHighShelfGain", &MP::eqHighShelfGain, -12, 6),
            member ("satDrive", &MP::satDrive, 0, 2), member ("satMix", &MP::satMix, 0, 1), member ("satTone", &MP::satTone, 0, 1),
            member ("satSmoothing", &MP::satSmoothing, 0, 1), member ("satAsymmetry", &MP::satAsymmetry, 0, 1),
            member ("bassAmount", &MP::bassAmount, 0, 1), member ("bassFreq", &MP::bassFreq, 40, 120),
            member ("bassHarmonics", &MP::bassHarmonics, 0, 1), member ("bassDrive", &MP::bassDrive, 0, 1),
            member ("compThreshold", &MP::compThreshold, -40, 0), member ("compRatio", &MP::compRatio, 1, 20),
            member ("compAttackMs", &MP::compAttackMs, 0.1f, 100), member ("compReleaseMs", &MP::compReleaseMs, 10, 1000),
            member ("compKnee", &MP::compKnee, 0, 12), member ("compMakeup", &MP::compMakeup, 0, 24), member ("compMix", &MP::compMix, 0, 1),
            member ("compSidechainHPF", &MP::compSidechainHPF, 20, 20000),
            member ("densAmount", &MP::densAmount, 0, 2), member ("densAttackMs", &MP::densAttackMs, 0.1f, 50),
            member ("densReleaseMs", &MP::densReleaseMs, 10, 500), member ("densSaturation", &MP::densSaturation, 0, 1),
            member ("densMix", &MP::densMix, 0, 1), member ("densTransient", &MP::densTransient, -1, 1),
            { "limCeilingDb", -6, 0, nullptr, &MP::limCeilingGain }, { "limInputGainDb", 0, 12, nullptr, &MP::limInputGain },
            member ("limAttackMs", &MP::limAttackMs, 0.5f, 5), member ("limReleaseMs", &MP::limReleaseMs, 50, 500),
            member ("limKnee", &MP::limKnee, 0, 6), member ("limLookaheadMs", &MP::limLookaheadMs, 1, 5),
            member ("exciterAmount", &MP::exciterAmount, 0, 1), member ("exciterFreq", &MP::exciterFreq, 2000, 12000),
            member ("exciterHarmonics", &MP::exciterHarmonics, 0, 1), member ("exciterMix", &MP::exciterMix, 0, 1),
            member ("clipAmount", &MP::clipAmount, 0, 1), member ("clipThreshold", &MP::clipThreshold, 0.5f, 1),
            member ("clipKnee", &MP::clipKnee, 0, 1), member ("clipDrive", &MP::clipDrive, 0, 18), member ("clipMix", &MP::clipMix, 0, 1),
            band (0), band (1), band (2), band (3), band (4), band (5), band (6), band (7), band (8), band (9),
        };
        return all;
    }

    /** The value as the file holds it (a gain in dB). */
    float valueOf (MasteringDSP& d, const Limited& l)
    {
        // Gain entries are turned back into dB with a -100 floor, so a zero gain compares as -100
        // rather than minus infinity.
        return l.value ? l.value (d) : juce::Decibels::gainToDecibels (d.*l.gain, -100.0f);
    }

    /** Every number gets a value of its own inside its range, no two alike, and
        every bool the opposite of its construction value. */
    void setDistinctValues (MasteringDSP& d)
    {
        const auto& all = limitedValues();
        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto& l = all[i];
            // Entry i gets a value at fraction 0.05 + 0.9 * i / 60 of its range, which keeps it
            // away from both ends. For example, warmthSlider (i = 0) gets 5, blend (i = 6) gets
            // 0.14, and the last band gets 93.5% of its span. Gain entries compute v in dB and
            // store the linear gain.
            const auto v = l.lo + (l.hi - l.lo) * (0.05f + 0.9f * (float) i / (float) all.size());
            if (l.value)
                l.value (d) = v;
            else
                d.*l.gain = juce::Decibels::decibelsToGain (v);
        }
        // The construction slope is 2, so 3 shows whether the slope survives a reload. Flipping
        // every bool makes a flag that was lost or ignored show up as its construction value.
        d.eqHighPassSlope = 3;
        for (auto* b : { &d.eqEnabled, &d.saturationEnabled, &d.bassEnabled, &d.compressorEnabled, &d.densityEnabled,
                         &d.limiterEnabled, &d.exciterEnabled, &d.clipEnabled, &d.compAutoMakeup, &d.paramEQEnabled })
            *b = ! *b;
    }
} // namespace

// A fresh processor saves its construction values. The file must be mastering_settings.xml in the
// data folder and start with the declaration, a blank line and the root tag. The root must have no
// child elements and exactly the listed attributes, in order.
TEST (MasteringSettingsFile, WritesTheDocumentFormatWithEveryAttributeInOrder)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.saveSettings();

    const auto file = MasteringDSP::getSettingsFile();
    EXPECT_EQ (file, env.folders.dataFolder().getChildFile ("mastering_settings.xml"));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MasteringSettings ")) << text;
    EXPECT_TRUE (text.contains ("\r\n")); // wrapped at 60 columns
    // With every CRLF removed, no bare LF remains, so each line break is a CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MasteringSettings"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
    ASSERT_EQ (xml->getNumAttributes(), (int) std::size (attributeOrder));
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributeOrder[i]);

    // The encodings, at construction values.
    EXPECT_EQ (xml->getStringAttribute ("eqEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("clipEnabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("eqHighPassSlope"), "2");
    EXPECT_EQ (xml->getStringAttribute ("satDrive"), "0.3799999952316284"); // the float widened, all its digits
    // The construction gain 0.9885 is about -0.1 dB.
    EXPECT_NEAR (xml->getDoubleAttribute ("limCeilingDb"), -0.1, 1e-3);
    EXPECT_EQ (xml->getDoubleAttribute ("limInputGainDb"), 0.0);
    EXPECT_EQ (xml->getDoubleAttribute ("paramEQGain9"), 3.5);

    dsp.limCeilingGain = 0.0f; // silence is written as the -100 dB floor
    dsp.saveSettings();
    EXPECT_EQ (juce::parseXML (file)->getDoubleAttribute ("limCeilingDb"), -100.0);
}

// The restarted processor loads the file written from distinct values. The ceiling and input gain
// go through dB and back, so they are compared with a tolerance, not exactly.
TEST (MasteringSettingsFile, EveryValueSurvivesARestartAndReSavesIdentically)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    setDistinctValues (dsp);
    dsp.saveSettings();
    const auto first = MasteringDSP::getSettingsFile().loadFileAsString();

    MasteringDSP restarted;
    EXPECT_NEAR (restarted.limCeilingGain, dsp.limCeilingGain, 1e-6f);
    EXPECT_NEAR (restarted.limInputGain, dsp.limInputGain, 1e-6f);
    EXPECT_EQ (restarted.eqHighPassSlope, 3);

    // Saved again, every value reads the same: doubles carry floats exactly.
    restarted.saveSettings();
    const auto firstXml = juce::parseXML (first);
    const auto secondXml = juce::parseXML (MasteringDSP::getSettingsFile());
    for (auto* name : attributeOrder)
    {
        // Attributes in dB come from a gain-to-dB conversion on each save, so their last digits
        // may differ. Every other attribute must match as text, character for character.
        if (juce::String (name).endsWith ("Db"))
            EXPECT_NEAR (secondXml->getDoubleAttribute (name), firstXml->getDoubleAttribute (name), 1e-5) << name;
        else
            EXPECT_EQ (secondXml->getStringAttribute (name), firstXml->getStringAttribute (name)) << name;
    }

    // third is constructed from the file restarted wrote, so second is that file's text. Saving it
    // again must reproduce it exactly.
    MasteringDSP third; // once converted, the file is a fixed point
    const auto second = MasteringDSP::getSettingsFile().loadFileAsString();
    third.saveSettings();
    EXPECT_EQ (MasteringDSP::getSettingsFile().loadFileAsString(), second);
}

// An empty root gives each attribute the reader's own default. Many of these differ from the
// construction values; for example, clipEnabled is true here but false at construction, and
// eqHighPassFreq is 30 here but 159 at construction.
TEST (MasteringSettingsFile, ARootWithoutAttributesGivesTheReaderDefaults)
{
    ScopedMasteringEnvironment env;
    writeSettingsFile ("<?xml version=\"1.0\"?><MasteringSettings/>");
    MasteringDSP dsp;

    // Where the reader's defaults differ from the construction values.
    EXPECT_TRUE (dsp.clipEnabled);
    EXPECT_FALSE (dsp.bassEnabled);
    EXPECT_FALSE (dsp.exciterEnabled);
    EXPECT_EQ (dsp.eqHighPassFreq, 30.0f);
    EXPECT_EQ (dsp.warmthSlider, 0.0f);
    EXPECT_EQ (dsp.louderSlider, 100.0f);
    EXPECT_EQ (dsp.punchSlider, 21.0f);
    EXPECT_EQ (dsp.satDrive, 0.0f);
    EXPECT_EQ (dsp.satAsymmetry, 0.3f);
    EXPECT_EQ (dsp.compThreshold, -12.0f);
    EXPECT_EQ (dsp.compRatio, 4.0f);
    EXPECT_EQ (dsp.densAmount, 0.42f);
    EXPECT_EQ (dsp.limReleaseMs, 50.0f);
    EXPECT_EQ (dsp.exciterFreq, 4000.0f);
    EXPECT_EQ (dsp.clipThreshold, 0.8f);
    EXPECT_EQ (dsp.paramEQGain[9], 0.0f);
    // The reader's ceiling default is -0.1 dB, stored as the linear gain 0.98855.
    EXPECT_NEAR (dsp.limCeilingGain, std::pow (10.0f, -0.1f / 20.0f), 1e-7f);
    EXPECT_EQ (dsp.limInputGain, 1.0f);
    EXPECT_EQ (dsp.eqHighPassSlope, 2);
    // Not in the file: every start begins with these.
    EXPECT_TRUE (dsp.enabled);
    EXPECT_EQ (dsp.paramEQQ[0], 1.41f);
}

TEST (MasteringSettingsFile, ReaderConversionsAndLimits)
{
    struct Case
    {
        const char* attributes;
        std::function<void (const MasteringDSP&)> check;
    };

    // Values in dB are clamped before conversion: a ceiling of -100 or -250 becomes -6 dB (gain
    // 0.5011872), and an input gain of 20 becomes 12 dB (gain 3.9810717). NaN for satDrive, the
    // ceiling and the input gain gives the reader defaults shown above. 1e39 exceeds the float
    // range yet is still clamped to blend's top of 1. "true" and "no" are read as true and false.
    // The slope is limited to 0 to 4.
    const Case cases[] = {
        { "limCeilingDb=\"-100\"", [] (auto& d) { EXPECT_NEAR (d.limCeilingGain, 0.5011872f, 1e-6f); } }, // -6 dB: never silence
        { "limCeilingDb=\"-250\"", [] (auto& d) { EXPECT_NEAR (d.limCeilingGain, 0.5011872f, 1e-6f); } },
        { "limCeilingDb=\"3\"", [] (auto& d) { EXPECT_EQ (d.limCeilingGain, 1.0f); } },
        { "limCeilingDb=\"1000\"", [] (auto& d) { EXPECT_EQ (d.limCeilingGain, 1.0f); } },
        { "limInputGainDb=\"-5\"", [] (auto& d) { EXPECT_EQ (d.limInputGain, 1.0f); } },
        { "limInputGainDb=\"20\"", [] (auto& d) { EXPECT_NEAR (d.limInputGain, 3.9810717f, 1e-6f); } },
        { "limAttackMs=\"0.1\"", [] (auto& d) { EXPECT_EQ (d.limAttackMs, 0.5f); } },
        { "limLookaheadMs=\"9\"", [] (auto& d) { EXPECT_EQ (d.limLookaheadMs, 5.0f); } },
        { "limReleaseMs=\"5\"", [] (auto& d) { EXPECT_EQ (d.limReleaseMs, 50.0f); } },
        { "compRatio=\"-3\"", [] (auto& d) { EXPECT_EQ (d.compRatio, 1.0f); } },
        { "blend=\"1e30\"", [] (auto& d) { EXPECT_EQ (d.blend, 1.0f); } },
        { "blend=\"-5\"", [] (auto& d) { EXPECT_EQ (d.blend, 0.0f); } },
        { "eqLowShelfGain=\"40\" eqHighShelfGain=\"-90\"", [] (auto& d) { EXPECT_EQ (d.eqLowShelfGain, 6.0f); EXPECT_EQ (d.eqHighShelfGain, -12.0f); } },
        { "eqHighPassSlope=\"9\"", [] (auto& d) { EXPECT_EQ (d.eqHighPassSlope, 4); } },
        { "eqHighPassSlope=\"-2\"", [] (auto& d) { EXPECT_EQ (d.eqHighPassSlope, 0); } },
        { "eqHighPassSlope=\"0\"", [] (auto& d) { EXPECT_EQ (d.eqHighPassSlope, 0); } },
        { "bassEnabled=\"true\"", [] (auto& d) { EXPECT_TRUE (d.bassEnabled); } },
        { "eqEnabled=\"no\"", [] (auto& d) { EXPECT_FALSE (d.eqEnabled); } },
        { "satDrive=\"nan\"", [] (auto& d) { EXPECT_EQ (d.satDrive, 0.0f); } },
        { "compAttackMs=\"inf\"", [] (auto& d) { EXPECT_EQ (d.compAttackMs, 10.0f); } },
        { "blend=\"1e39\"", [] (auto& d) { EXPECT_EQ (d.blend, 1.0f); } }, // finite as a double, not as a float
        { "paramEQGain3=\"-inf\"", [] (auto& d) { EXPECT_EQ (d.paramEQGain[3], 0.0f); } },
        { "limCeilingDb=\"nan\" limInputGainDb=\"inf\"", [] (auto& d) { EXPECT_NEAR (d.limCeilingGain, 0.98855f, 1e-5f); EXPECT_EQ (d.limInputGain, 1.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        ScopedMasteringEnvironment env;
        // The text has no XML declaration; a bare root element is enough for the reader.
        writeSettingsFile (juce::String ("<MasteringSettings ") + c.attributes + "/>");
        MasteringDSP dsp;
        c.check (dsp);
    }
}

// A wrong root tag, an unclosed element, non-XML text and an empty file are each expected to leave
// the construction values in place. settingsLoaded is still true, so the next setter writes a
// complete file of 71 attributes.
TEST (MasteringSettingsFile, UnusableFilesAreKeptAsideWhileTheConstructionValuesStayAndTheFirstChangeWritesAFreshOne)
{
    const char* const files[] = {
        "<OtherSettings blend=\"0.2\" clipEnabled=\"1\"/>",
        "<MasteringSettings blend=\"0.2\" clipEnabled=\"1\">", // never closed
        "not xml at all",
        "",
    };

    for (auto* text : files)
    {
        SCOPED_TRACE (text);
        ScopedMasteringEnvironment env;
        writeSettingsFile (text);

        MasteringDSP dsp;
        EXPECT_EQ (dsp.blend, 1.0f);
        EXPECT_FALSE (dsp.clipEnabled);
        EXPECT_EQ (dsp.eqHighPassFreq, 159.0f);
        EXPECT_TRUE (dsp.settingsLoaded);

        dsp.setWarmth (50);
        const auto xml = juce::parseXML (MasteringDSP::getSettingsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumAttributes(), 71);
        EXPECT_EQ (xml->getDoubleAttribute ("warmthSlider"), 50.0);

        // What the user had is kept beside it, not written over.
        const auto kept = env.folders.dataFolder().findChildFiles (juce::File::findFiles, false, "mastering_settings.damaged-*.xml");
        // Each case has its own environment, so exactly one kept copy is expected, holding the
        // unusable text unchanged.
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].loadFileAsString(), text);
    }
}

TEST (MasteringSettingsFile, WithoutADataFolderNothingIsReadOrWritten)
{
    ScopedMasteringEnvironment env;
    // The app data folder is overridden with an empty File, so getSettingsFile has no folder to
    // build on.
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());

    EXPECT_EQ (MasteringDSP::getSettingsFile(), juce::File());

    MasteringDSP dsp;
    EXPECT_TRUE (dsp.settingsLoaded);
    dsp.setWarmth (10);
    dsp.saveSettings();

    // These paths are where a file built on an empty folder would end up, at the filesystem root;
    // the last check covers the test's own app data folder.
    EXPECT_FALSE (juce::File ("/TORVELIN").exists());
    EXPECT_FALSE (juce::File ("/mastering_settings.xml").exists());
    EXPECT_FALSE (env.folders.appData().exists());
}

// Batches nest: the inner batch ends without a write, and the file changes only when the outer one
// ends. The values still reach the audio side at the processBlock inside the batch.
TEST (MasteringSettingsFile, ABatchOfChangesReachesTheAudioThreadAtOnceAndTheFileOnceAtItsEnd)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.prepareToPlay (48000.0, 64);
    // A first setter creates the file, so before holds real text to compare against.
    dsp.setWarmth (10);
    const auto file = MasteringDSP::getSettingsFile();
    const auto before = file.loadFileAsString();
    juce::AudioBuffer<float> block (2, 64);

    {
        const MasteringDSP::ScopedSettingsBatch outer (dsp);
        {
            const MasteringDSP::ScopedSettingsBatch inner (dsp);
            dsp.setWarmth (20);
            // This is a direct member write. The saveSettings after it, inside the batch, is what
            // the later checks on the audio side and in the file expect to have taken effect.
            dsp.compMakeup = 3.0f;
            dsp.saveSettings();
        }
        EXPECT_EQ (file.loadFileAsString(), before) << "held back until the outermost batch ends";

        block.clear();
        dsp.processBlock (block);
        EXPECT_EQ (dsp.audioParameters().warmthSlider, 20.0f) << "the audio thread does not wait for the file";
        EXPECT_EQ (dsp.audioParameters().compMakeup, 3.0f);
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("warmthSlider"), 20.0);
    EXPECT_EQ (xml->getDoubleAttribute ("compMakeup"), 3.0);

    // A batch in which nothing was saved writes nothing.
    file.deleteFile();
    {
        const MasteringDSP::ScopedSettingsBatch idle (dsp);
    }
    EXPECT_FALSE (file.exists());
}

// A value beyond what its control or setter allows is read as the nearest one it allows.
TEST (MasteringSettingsFile, EveryNumberOutOfRangeIsReadAsTheNearestAllowedOne)
{
    // One environment serves the whole loop; each iteration overwrites the file before
    // constructing a new processor.
    ScopedMasteringEnvironment env;

    for (const auto& limited : limitedValues())
    {
        for (auto written : { 1.0e30, 25000.0, -25000.0, -1.0e30 })
        {
            SCOPED_TRACE (juce::String (limited.attribute) + "=" + juce::String (written));
            writeSettingsFile ("<MasteringSettings " + juce::String (limited.attribute) + "=\"" + juce::String (written) + "\"/>");

            MasteringDSP dsp;
            // Positive extremes must read as the top of the range and negative ones as the bottom.
            // For example, warmthSlider=25000 reads as 100 and limCeilingDb=-1e30 reads back as -6
            // dB through valueOf.
            const auto expected = written > 0 ? limited.hi : limited.lo;
            // The tolerance is relative plus 1e-5 absolute, so values near 0 still get a non-zero
            // margin.
            EXPECT_NEAR (valueOf (dsp, limited), expected, std::abs (expected) * 1e-5f + 1e-5f);
        }
    }
}

// A file at every extreme at once still plays the input, finite and within full scale.
TEST (MasteringSettingsFile, AFileOfExtremesNeitherSilencesNorBlowsUpTheOutput)
{
    // Every attribute, bools included, gets the same extreme text at once, first all positive and
    // then all negative.
    for (auto extreme : { 1.0e30, -1.0e30 })
    {
        SCOPED_TRACE (extreme);
        ScopedMasteringEnvironment env;
        juce::String attributes;
        for (auto* name : attributeOrder)
            attributes << name << "=\"" << juce::String (extreme) << "\" ";
        writeSettingsFile ("<MasteringSettings " + attributes + "/>");

        MasteringDSP dsp;
        dsp.prepareToPlay (48000.0, 512);
        float peak = 0.0f;
        bool finite = true;
        // 40 blocks of 512 samples at 48 kHz, about 0.43 s of a 440 Hz sine at 0.25. Finiteness is
        // checked on every sample, but the peak only from block 20 on.
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            mastering_test::fillSine (buffer, 440.0f, 0.25f, block * 512);
            dsp.processBlock (buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    if (block >= 20)
                        peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_TRUE (finite);
        // The output must neither drop below 0.05 nor exceed full scale.
        EXPECT_GT (peak, 0.05f);
        EXPECT_LE (peak, 1.0f);
    }
}
