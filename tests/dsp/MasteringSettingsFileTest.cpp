#include "MasteringTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using mastering_test::ScopedMasteringEnvironment;

namespace
{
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

    void writeSettingsFile (const juce::String& text)
    {
        const auto file = MasteringDSP::getSettingsFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** Every float member gets a value of its own, no two alike, and every bool the opposite of its construction value. */
    void setDistinctValues (MasteringDSP& d)
    {
        float next = 0.123f;
        for (auto* f : { &d.warmthSlider, &d.louderSlider, &d.punchSlider, &d.maxSlider, &d.exciterSlider, &d.clipSlider,
                         &d.blend, &d.eqHighPassFreq, &d.eqLowShelfFreq, &d.eqLowShelfGain, &d.eqHighShelfFreq,
                         &d.eqHighShelfGain, &d.satDrive, &d.satMix, &d.satTone, &d.satSmoothing, &d.satAsymmetry,
                         &d.bassAmount, &d.bassFreq, &d.bassHarmonics, &d.bassDrive, &d.compThreshold, &d.compRatio,
                         &d.compAttackMs, &d.compReleaseMs, &d.compKnee, &d.compMakeup, &d.compMix, &d.compSidechainHPF,
                         &d.densAmount, &d.densAttackMs, &d.densReleaseMs, &d.densSaturation, &d.densMix,
                         &d.densTransient, &d.limReleaseMs, &d.limKnee, &d.exciterAmount, &d.exciterFreq,
                         &d.exciterHarmonics, &d.exciterMix, &d.clipAmount, &d.clipThreshold, &d.clipKnee, &d.clipDrive,
                         &d.clipMix })
        {
            *f = next;
            next += 1.37f;
        }
        for (auto& g : d.paramEQGain)
        {
            g = -next;
            next += 0.71f;
        }
        d.limAttackMs = 2.345f; // inside the ranges the reader limits to
        d.limLookaheadMs = 4.321f;
        d.limCeilingGain = 0.7777f;
        d.limInputGain = 2.2222f;
        d.eqHighPassSlope = 3;
        for (auto* b : { &d.eqEnabled, &d.saturationEnabled, &d.bassEnabled, &d.compressorEnabled, &d.densityEnabled,
                         &d.limiterEnabled, &d.exciterEnabled, &d.clipEnabled, &d.compAutoMakeup, &d.paramEQEnabled })
            *b = ! *b;
    }
} // namespace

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
    EXPECT_NEAR (xml->getDoubleAttribute ("limCeilingDb"), -0.1, 1e-3);
    EXPECT_EQ (xml->getDoubleAttribute ("limInputGainDb"), 0.0);
    EXPECT_EQ (xml->getDoubleAttribute ("paramEQGain9"), 3.5);

    dsp.limCeilingGain = 0.0f; // silence is written as the -100 dB floor
    dsp.saveSettings();
    EXPECT_EQ (juce::parseXML (file)->getDoubleAttribute ("limCeilingDb"), -100.0);
}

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
        if (juce::String (name).endsWith ("Db"))
            EXPECT_NEAR (secondXml->getDoubleAttribute (name), firstXml->getDoubleAttribute (name), 1e-5) << name;
        else
            EXPECT_EQ (secondXml->getStringAttribute (name), firstXml->getStringAttribute (name)) << name;
    }

    MasteringDSP third; // once converted, the file is a fixed point
    const auto second = MasteringDSP::getSettingsFile().loadFileAsString();
    third.saveSettings();
    EXPECT_EQ (MasteringDSP::getSettingsFile().loadFileAsString(), second);
}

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

    const Case cases[] = {
        { "limCeilingDb=\"-100\"", [] (auto& d) { EXPECT_EQ (d.limCeilingGain, 0.0f); } },
        { "limCeilingDb=\"-250\"", [] (auto& d) { EXPECT_EQ (d.limCeilingGain, 0.0f); } },
        { "limCeilingDb=\"3\"", [] (auto& d) { EXPECT_NEAR (d.limCeilingGain, 1.4125375f, 1e-6f); } }, // no clamp on reading
        { "limCeilingDb=\"1000\"", [] (auto& d) { EXPECT_NEAR (d.limCeilingGain, 0.98855f, 1e-5f); } }, // a gain beyond float: default
        { "limInputGainDb=\"-5\"", [] (auto& d) { EXPECT_EQ (d.limInputGain, 1.0f); } },
        { "limInputGainDb=\"20\"", [] (auto& d) { EXPECT_NEAR (d.limInputGain, 3.9810717f, 1e-6f); } },
        { "limAttackMs=\"0.1\"", [] (auto& d) { EXPECT_EQ (d.limAttackMs, 0.5f); } },
        { "limLookaheadMs=\"9\"", [] (auto& d) { EXPECT_EQ (d.limLookaheadMs, 5.0f); } },
        { "limReleaseMs=\"5\"", [] (auto& d) { EXPECT_EQ (d.limReleaseMs, 5.0f); } },
        { "compRatio=\"-3\"", [] (auto& d) { EXPECT_EQ (d.compRatio, -3.0f); } }, // taken unchanged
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
        writeSettingsFile (juce::String ("<MasteringSettings ") + c.attributes + "/>");
        MasteringDSP dsp;
        c.check (dsp);
    }
}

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
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].loadFileAsString(), text);
    }
}

TEST (MasteringSettingsFile, WithoutADataFolderNothingIsReadOrWritten)
{
    ScopedMasteringEnvironment env;
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());

    EXPECT_EQ (MasteringDSP::getSettingsFile(), juce::File());

    MasteringDSP dsp;
    EXPECT_TRUE (dsp.settingsLoaded);
    dsp.setWarmth (10);
    dsp.saveSettings();

    EXPECT_FALSE (juce::File ("/TORVELIN").exists());
    EXPECT_FALSE (juce::File ("/mastering_settings.xml").exists());
    EXPECT_FALSE (env.folders.appData().exists());
}
