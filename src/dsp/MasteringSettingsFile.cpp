// Loading and saving mastering_settings.xml: one attribute per parameter.
#include "dsp/MasteringDSP.h"

#include "base/DamagedFile.h"
#include "base/XmlNesting.h"
#include "platform/ShellFolders.h"

#include <cmath>
#include <utility>

namespace
{
    using P = MasteringParameters;

    // Chooses how read and write convert one attribute. The two dB kinds keep a linear gain in the
    // parameters but store decibels in the file. For example, a ceiling gain of about 0.9886 is
    // written as -0.1.
    enum class Kind
    {
        real,        // float, written as a double, limited to lo..hi on reading
        flag,        // bool, written as 1/0
        slope,       // eqHighPassSlope
        eqGain,      // paramEQGain[band]
        ceilingDb,   // limCeilingGain, held linear, stored in dB
        inputGainDb  // limInputGain, held linear, stored in dB
    };

    // One row of the table. Which fields are used depends on kind: real uses real, lo and hi; flag
    // uses flag; eqGain uses band, lo and hi; the dB kinds use lo and hi; slope uses only name and
    // readerDefault, because its range is fixed inside read.
    struct Attribute
    {
        const char* name;
        Kind kind;
        // Used when the attribute is absent or not finite. For flags, any nonzero value means
        // true.
        double readerDefault;
        // Pointer to a member, so one table row can address its field in any P. It is null for
        // kinds that write a fixed member instead.
        float P::*real = nullptr;
        bool P::*flag = nullptr;
        int band = 0;
        float lo = 0.0f, hi = 0.0f;
    };

    // Fills the aggregate in field order. flag leaves band, lo and hi at their defaults because
    // bools are never limited.
    Attribute real (const char* name, float P::*member, double def, float lo, float hi) { return { name, Kind::real, def, member, nullptr, 0, lo, hi }; }
    Attribute flag (const char* name, bool P::*member, bool def) { return { name, Kind::flag, def ? 1.0 : 0.0, nullptr, member }; }
    Attribute eqGain (const char* name, int band) { return { name, Kind::eqGain, 0.0, nullptr, nullptr, band, -12.0f, 12.0f }; }
    // lo and hi are in decibels and are applied before the value is converted to a linear gain.
    Attribute decibels (const char* name, Kind kind, double def, float lo, float hi) { return { name, kind, def, nullptr, nullptr, 0, lo, hi }; }

    // In file order; the third column is the reader's default for a missing
    // attribute, which is often not the construction value. Every value is
    // limited to what its control or setter allows, so a hand-edited or
    // damaged file can neither amplify, silence nor overflow anything; the one
    // value without a control is kept within hearing.
    const Attribute attributes[] = {
        real ("warmthSlider", &P::warmthSlider, 0.0, 0.0f, 100.0f),
        real ("louderSlider", &P::louderSlider, 100.0, 0.0f, 100.0f),
        real ("punchSlider", &P::punchSlider, 21.0, 0.0f, 100.0f),
        real ("maxSlider", &P::maxSlider, 95.0, 0.0f, 100.0f),
        real ("exciterSlider", &P::exciterSlider, 0.0, 0.0f, 100.0f),
        real ("clipSlider", &P::clipSlider, 100.0, 0.0f, 100.0f),
        real ("blend", &P::blend, 1.0, 0.0f, 1.0f),
        flag ("eqEnabled", &P::eqEnabled, true),
        flag ("saturationEnabled", &P::saturationEnabled, true),
        flag ("bassEnabled", &P::bassEnabled, false),
        flag ("compressorEnabled", &P::compressorEnabled, true),
        flag ("densityEnabled", &P::densityEnabled, true),
        flag ("limiterEnabled", &P::limiterEnabled, true),
        flag ("exciterEnabled", &P::exciterEnabled, false),
        flag ("clipEnabled", &P::clipEnabled, true),
        real ("eqHighPassFreq", &P::eqHighPassFreq, 30.0, 20.0f, 300.0f),
        { "eqHighPassSlope", Kind::slope, 2.0 },
        real ("eqLowShelfFreq", &P::eqLowShelfFreq, 100.0, 60.0f, 300.0f),
        real ("eqLowShelfGain", &P::eqLowShelfGain, 0.0, -12.0f, 6.0f),
        real ("eqHighShelfFreq", &P::eqHighShelfFreq, 8000.0, 2000.0f, 16000.0f),
        real ("eqHighShelfGain", &P::eqHighShelfGain, 0.0, -12.0f, 6.0f),
        real ("satDrive", &P::satDrive, 0.0, 0.0f, 2.0f),
        real ("satMix", &P::satMix, 1.0, 0.0f, 1.0f),
        real ("satTone", &P::satTone, 0.5, 0.0f, 1.0f),
        real ("satSmoothing", &P::satSmoothing, 0.5, 0.0f, 1.0f),
        real ("satAsymmetry", &P::satAsymmetry, 0.3, 0.0f, 1.0f),
        real ("bassAmount", &P::bassAmount, 0.5, 0.0f, 1.0f),
        real ("bassFreq", &P::bassFreq, 80.0, 40.0f, 120.0f),
        real ("bassHarmonics", &P::bassHarmonics, 0.5, 0.0f, 1.0f),
        real ("bassDrive", &P::bassDrive, 0.3, 0.0f, 1.0f),
        real ("compThreshold", &P::compThreshold, -12.0, -40.0f, 0.0f),
        real ("compRatio", &P::compRatio, 4.0, 1.0f, 20.0f),
        real ("compAttackMs", &P::compAttackMs, 10.0, 0.1f, 100.0f),
        real ("compReleaseMs", &P::compReleaseMs, 100.0, 10.0f, 1000.0f),
        real ("compKnee", &P::compKnee, 3.0, 0.0f, 12.0f),
        real ("compMakeup", &P::compMakeup, 6.0, 0.0f, 24.0f),
        real ("compMix", &P::compMix, 1.0, 0.0f, 1.0f),
        real ("compSidechainHPF", &P::compSidechainHPF, 100.0, 20.0f, 20000.0f),
        flag ("compAutoMakeup", &P::compAutoMakeup, false),
        real ("densAmount", &P::densAmount, 0.42, 0.0f, 2.0f),
        real ("densAttackMs", &P::densAttackMs, 5.0, 0.1f, 50.0f),
        real ("densReleaseMs", &P::densReleaseMs, 50.0, 10.0f, 500.0f),
        real ("densSaturation", &P::densSaturation, 0.3, 0.0f, 1.0f),
        real ("densMix", &P::densMix, 0.5, 0.0f, 1.0f),
        real ("densTransient", &P::densTransient, 0.0, -1.0f, 1.0f),
        decibels ("limCeilingDb", Kind::ceilingDb, -0.1, -6.0f, 0.0f),
        decibels ("limInputGainDb", Kind::inputGainDb, 0.0, 0.0f, 12.0f),
        real ("limAttackMs", &P::limAttackMs, 1.0, 0.5f, 5.0f),
        real ("limReleaseMs", &P::limReleaseMs, 50.0, 50.0f, 500.0f),
        real ("limKnee", &P::limKnee, 0.0, 0.0f, 6.0f),
        real ("limLookaheadMs", &P::limLookaheadMs, 3.0, 1.0f, 5.0f),
        real ("exciterAmount", &P::exciterAmount, 0.0, 0.0f, 1.0f),
        real ("exciterFreq", &P::exciterFreq, 4000.0, 2000.0f, 12000.0f),
        real ("exciterHarmonics", &P::exciterHarmonics, 0.5, 0.0f, 1.0f),
        real ("exciterMix", &P::exciterMix, 1.0, 0.0f, 1.0f),
        real ("clipAmount", &P::clipAmount, 1.0, 0.0f, 1.0f),
        real ("clipThreshold", &P::clipThreshold, 0.8, 0.5f, 1.0f),
        real ("clipKnee", &P::clipKnee, 0.5, 0.0f, 1.0f),
        real ("clipDrive", &P::clipDrive, 0.0, 0.0f, 18.0f),
        real ("clipMix", &P::clipMix, 1.0, 0.0f, 1.0f),
        flag ("paramEQEnabled", &P::paramEQEnabled, true),
        eqGain ("paramEQGain0", 0),
        eqGain ("paramEQGain1", 1),
        eqGain ("paramEQGain2", 2),
        eqGain ("paramEQGain3", 3),
        eqGain ("paramEQGain4", 4),
        eqGain ("paramEQGain5", 5),
        eqGain ("paramEQGain6", 6),
        eqGain ("paramEQGain7", 7),
        eqGain ("paramEQGain8", 8),
        eqGain ("paramEQGain9", 9),
    };

    // Pins the row count, so a row added or dropped by accident is caught at compile time.
    static_assert (std::size (attributes) == 71);

    /** A value that is not finite (as a float) counts as missing. */
    double readFinite (const juce::XmlElement& xml, const Attribute& a)
    {
        // getDoubleAttribute returns the given default when the attribute is absent.
        const auto v = xml.getDoubleAttribute (a.name, a.readerDefault);
        // The test is made on the float, not the double. A value such as 1e300 is finite as a
        // double but becomes infinity as a float, so it is also replaced by the default.
        return std::isfinite ((float) v) ? v : a.readerDefault;
    }

    // Converts decibels to a linear gain: 0 dB gives 1.0, -6 dB gives about 0.501, and 12 dB gives
    // about 3.98.
    float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

    /** The attribute as a float within its limits; not finite counts as missing. */
    float readLimited (const juce::XmlElement& xml, const Attribute& a)
    {
        // The finite check comes before limiting because every comparison with NaN is false, so
        // limiting alone could let a NaN through. Example: warmthSlider="150" reads as 100, and a
        // missing value reads as 0.
        return juce::jlimit (a.lo, a.hi, (float) readFinite (xml, a));
    }

    // Each kind writes only its own member, so the rows are independent of one another and a
    // missing attribute affects only its own value.
    void read (const juce::XmlElement& xml, const Attribute& a, P& p)
    {
        switch (a.kind)
        {
            case Kind::real:
                p.*a.real = readLimited (xml, a);
                break;
            case Kind::flag:
                // A flag attribute that is missing falls back to true whenever readerDefault is
                // nonzero.
                p.*a.flag = xml.getBoolAttribute (a.name, a.readerDefault != 0.0);
                break;
            case Kind::slope:
                // The pre-EQ holds four high-pass stages; more would run past them.
                p.eqHighPassSlope = juce::jlimit (0, 4, xml.getIntAttribute (a.name, 2));
                break;
            case Kind::eqGain:
                // band comes from the table and is always between 0 and 9.
                p.paramEQGain[a.band] = readLimited (xml, a);
                break;
            case Kind::ceilingDb:
                // The ceiling is limited to -6..0 dB before conversion, so the linear ceiling
                // stays between about 0.501 and 1.0.
                p.limCeilingGain = dbToGain (readLimited (xml, a));
                break;
            case Kind::inputGainDb:
                // The input gain is limited to 0..12 dB, giving a linear gain between 1.0 and
                // about 3.98.
                p.limInputGain = dbToGain (readLimited (xml, a));
                break;
        }
    }

    // The inverse of read for each kind. Nothing is limited on writing, so values are stored
    // exactly as they are held.
    void write (juce::XmlElement& xml, const Attribute& a, const P& p)
    {
        switch (a.kind)
        {
            case Kind::real:
                xml.setAttribute (a.name, (double) (p.*a.real));
                break;
            case Kind::flag:
                // Written as 1 or 0, which getBoolAttribute reads back.
                xml.setAttribute (a.name, (p.*a.flag) ? 1 : 0);
                break;
            case Kind::slope:
                xml.setAttribute (a.name, p.eqHighPassSlope);
                break;
            case Kind::eqGain:
                xml.setAttribute (a.name, (double) p.paramEQGain[a.band]);
                break;
            case Kind::ceilingDb:
                // A floor of -100 turns a zero or tiny gain into -100 dB instead of minus
                // infinity. On reading, that value is limited to -6 dB anyway.
                xml.setAttribute (a.name, (double) juce::Decibels::gainToDecibels (p.limCeilingGain, -100.0f));
                break;
            case Kind::inputGainDb:
                xml.setAttribute (a.name, (double) juce::Decibels::gainToDecibels (p.limInputGain, -100.0f));
                break;
        }
    }
} // namespace

// Returns an empty juce::File when no data folder is known. Both callers compare the result with
// juce::File() before touching the disk.
juce::File MasteringDSP::getSettingsFile()
{
    const auto folder = platform::getDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("mastering_settings.xml");
}

// Values missing from the file take the reader defaults from the table, not the values the object
// was built with.
void MasteringDSP::loadSettings()
{
    const auto file = getSettingsFile();

    // When the file does not exist, such as on a first run, the construction values stay in place,
    // but the settings still count as loaded.
    if (file != juce::File() && file.existsAsFile())
    {
        // Only a file that parses and has the root tag MasteringSettings is read. A parse failure
        // or any other root tag sends the file to damaged_file::setAside instead.
        if (auto xml = parseXmlFileWithinNesting (file); xml != nullptr && xml->hasTagName ("MasteringSettings"))
            for (const auto& a : attributes)
                read (*xml, a, *this);
        else
            damaged_file::setAside (file); // the next change would write defaults over it
    }

    // Coefficients follow in prepareToPlay, before any audio.
    settingsLoaded = true;
}

// publishParameters runs first, so a change reaches the audio thread even when the disk write
// below is skipped or deferred.
void MasteringDSP::saveSettings()
{
    // Direct member writes reach the audio thread through here too.
    publishParameters();

    // Until loadSettings has run, a write would replace the file on disk with construction values
    // before it had ever been read.
    if (! settingsLoaded)
        return;

    // Inside a ScopedSettingsBatch the write is only recorded as owed. The outermost batch's
    // destructor then performs a single write.
    if (settingsBatchDepth > 0)
    {
        settingsWriteHeldBack = true;
        return;
    }

    const auto file = getSettingsFile();
    if (file == juce::File())
        return;

    // The data folder may not exist yet on the first save, so it is created before writing.
    platform::createFolder (file.getParentDirectory());

    // The root tag must match the one loadSettings checks for, or the next load would set the file
    // aside.
    juce::XmlElement xml ("MasteringSettings");
    for (const auto& a : attributes)
        write (xml, a, *this);

    xml.writeTo (file); // a failed write is tried again at the next change
}

// Batches can nest; only the depth counter records them.
MasteringDSP::ScopedSettingsBatch::ScopedSettingsBatch (MasteringDSP& processor)
    : dsp (processor)
{
    ++dsp.settingsBatchDepth;
}

MasteringDSP::ScopedSettingsBatch::~ScopedSettingsBatch()
{
    // Only the end of the outermost batch writes, and only if a save was held back. exchange
    // clears the flag at the same time. Because saveSettings runs with the depth already at 0, it
    // writes instead of deferring again. Example: three saves inside two nested batches produce
    // one write when the outer batch ends.
    if (--dsp.settingsBatchDepth == 0 && std::exchange (dsp.settingsWriteHeldBack, false))
        dsp.saveSettings();
}
