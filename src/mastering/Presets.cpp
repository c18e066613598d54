// Preset files: the document, its writer and its reader.
#include "mastering/Presets.h"

#include "base/XmlNesting.h"
#include "platform/ShellFolders.h"

#include <cmath>
#include <optional>

namespace
{
    using P = MasteringParameters;

    // Chooses how read() and write() treat a Field and which of its pointers they use.
    enum class Kind
    {
        flag,      // bool member, written as 1/0
        limited,   // float member, limited on reading
        operation, // float member written, read through a setter or macro
        ceiling    // the limiter ceiling, in dB both ways
    };

    // One attribute of the file: the child element it lives in, its attribute name, and the
    // pointer its Kind needs. The other pointers stay null, and a ceiling field uses none.
    struct Field
    {
        const char* child;
        const char* name;
        Kind kind;
        // The value read when the attribute is missing or not finite; flags ignore it and read as
        // false.
        double readerDefault;
        bool P::*flag = nullptr;
        float P::*member = nullptr;
        void (MasteringDSP::*setter) (float) = nullptr;
        // Clamping range, used only by Kind::limited.
        float lo = 0.0f, hi = 0.0f;
    };

    Field flag (const char* child, const char* name, bool P::*member)
    {
        return { child, name, Kind::flag, 0.0, member };
    }

    Field limited (const char* child, const char* name, float P::*member, double def, float lo, float hi)
    {
        return { child, name, Kind::limited, def, nullptr, member, nullptr, lo, hi };
    }

    Field operation (const char* child, const char* name, float P::*member, void (MasteringDSP::*setter) (float), double def)
    {
        return { child, name, Kind::operation, def, nullptr, member, setter };
    }

    // In file order: children in this order, attributes in this order within
    // each. Every flag reads as off when missing.
    const Field fields[] = {
        flag ("EQ", "enabled", &P::eqEnabled),
        operation ("EQ", "highPass", &P::eqHighPassFreq, &MasteringDSP::setEqHighPassFreq, 30.0),
        operation ("EQ", "lowShelfFreq", &P::eqLowShelfFreq, &MasteringDSP::setEqLowShelfFreq, 100.0),
        operation ("EQ", "lowShelfGain", &P::eqLowShelfGain, &MasteringDSP::setEqLowShelfGain, 0.0),
        operation ("EQ", "highShelfFreq", &P::eqHighShelfFreq, &MasteringDSP::setEqHighShelfFreq, 8000.0),
        operation ("EQ", "highShelfGain", &P::eqHighShelfGain, &MasteringDSP::setEqHighShelfGain, 0.0),

        flag ("Warmth", "enabled", &P::saturationEnabled),
        operation ("Warmth", "amount", &P::warmthSlider, &MasteringDSP::setWarmth, 0.0),
        limited ("Warmth", "drive", &P::satDrive, 0.5, 0.0f, 2.0f),
        limited ("Warmth", "mix", &P::satMix, 1.0, 0.0f, 1.0f),

        flag ("Bass", "enabled", &P::bassEnabled),
        limited ("Bass", "amount", &P::bassAmount, 0.0, 0.0f, 1.0f),
        operation ("Bass", "freq", &P::bassFreq, &MasteringDSP::setBassFreq, 80.0),
        limited ("Bass", "harmonics", &P::bassHarmonics, 0.5, 0.0f, 1.0f),

        flag ("Louder", "enabled", &P::compressorEnabled),
        operation ("Louder", "amount", &P::louderSlider, &MasteringDSP::setLouder, 0.0),
        limited ("Louder", "threshold", &P::compThreshold, -12.0, -40.0f, 0.0f),
        limited ("Louder", "ratio", &P::compRatio, 4.0, 1.0f, 20.0f),

        flag ("Punch", "enabled", &P::densityEnabled),
        operation ("Punch", "amount", &P::punchSlider, &MasteringDSP::setPunch, 0.0),

        flag ("Limiter", "enabled", &P::limiterEnabled),
        operation ("Limiter", "amount", &P::maxSlider, &MasteringDSP::setMax, 0.0),
        { "Limiter", "ceiling", Kind::ceiling, -0.3 },

        flag ("Clip", "enabled", &P::clipEnabled),
        operation ("Clip", "amount", &P::clipSlider, &MasteringDSP::setClip, 0.0),
        limited ("Clip", "threshold", &P::clipThreshold, 0.9, 0.5f, 1.0f),
        limited ("Clip", "knee", &P::clipKnee, 0.5, 0.0f, 1.0f),
    };

    // Drives both the write and the read loops. A field whose child is not listed here is neither
    // written nor read, so this list and the child names in fields must agree.
    const char* const children[] = { "EQ", "Warmth", "Bass", "Louder", "Punch", "Limiter", "Clip" };

    // Written as the root tag, and required on reading.
    const juce::String rootName ("TorvelinPreset");
    const juce::String invalidFileText ("Invalid preset file.");

    /** A value that is not finite (nan, inf, or too large for a float) counts
        as missing: clamping would let NaN through to the processor. */
    float readValue (const juce::XmlElement& xml, const Field& f)
    {
        // getDoubleAttribute already gives the default for a missing attribute. The float cast
        // turns a double beyond float range into infinity, so for example 1e300 falls back to the
        // default just as NaN does.
        const auto v = xml.getDoubleAttribute (f.name, f.readerDefault);
        return (float) (std::isfinite ((float) v) ? v : f.readerDefault);
    }

    // Flag and limited fields are written straight into the member and followed by saveSettings()
    // to publish them. Operation and ceiling fields go through the processor's setters and get no
    // saveSettings() call here.
    void read (MasteringDSP& dsp, const juce::XmlElement& xml, const Field& f)
    {
        switch (f.kind)
        {
            case Kind::flag:
                dsp.*f.flag = xml.getBoolAttribute (f.name, false);
                dsp.saveSettings();
                break;
            case Kind::limited:
                // For example, a ratio of 50 in the file becomes 20, and a missing ratio becomes
                // 4.
                dsp.*f.member = juce::jlimit (f.lo, f.hi, readValue (xml, f));
                dsp.saveSettings();
                break;
            case Kind::operation:
                (dsp.*f.setter) (readValue (xml, f));
                break;
            case Kind::ceiling:
                // The ceiling is not clamped here; the setter receives the value as read.
                dsp.setLimCeilingDb (readValue (xml, f));
                break;
        }
    }

    // Limited and operation fields both write the raw member value, while the ceiling comes from
    // getLimCeilingDb() rather than a member.
    void write (juce::XmlElement& xml, const MasteringDSP& dsp, const Field& f)
    {
        switch (f.kind)
        {
            case Kind::flag:
                xml.setAttribute (f.name, dsp.*f.flag ? 1 : 0);
                break;
            case Kind::limited:
            case Kind::operation:
                xml.setAttribute (f.name, (double) (dsp.*f.member));
                break;
            case Kind::ceiling:
                xml.setAttribute (f.name, (double) dsp.getLimCeilingDb());
                break;
        }
    }

    /** The file's text, or nothing when it cannot be read or is too large to
        be a preset (read with a limit, so a file that grows meanwhile is
        still refused). */
    std::optional<juce::String> readLimited (const juce::File& file)
    {
        // The size check refuses a large file before opening it; the limited read below repeats
        // the check on what was actually read.
        if (! file.existsAsFile() || file.getSize() > Presets::maxFileBytes)
            return std::nullopt;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return std::nullopt;

        juce::MemoryBlock data;
        // Reading one byte past the limit detects growth: with a limit of 1048576, getting 1048577
        // bytes means the file grew beyond it, and it is refused.
        in.readIntoMemoryBlock (data, (juce::pointer_sized_int) Presets::maxFileBytes + 1);
        if ((juce::int64) data.getSize() > Presets::maxFileBytes || in.getStatus().failed())
            return std::nullopt;

        return juce::String::createStringFromData (data.getData(), (int) data.getSize());
    }
} // namespace

namespace Presets
{
    juce::File getPresetFolder()
    {
        const auto documents = platform::getSpecialFolder (platform::SpecialFolder::documents);
        // An unknown documents folder yields an empty File, not a child path.
        return documents == juce::File() ? juce::File() : documents.getChildFile ("TORVELIN Presets");
    }

    juce::File withPresetExtension (const juce::File& file)
    {
        return file.hasFileExtension (fileExtension) ? file : file.withFileExtension (fileExtension);
    }

    // Every listed child gets an element, and within each one the attributes are set in fields
    // order.
    std::unique_ptr<juce::XmlElement> createPresetXml (const MasteringDSP& dsp)
    {
        auto root = std::make_unique<juce::XmlElement> (rootName);
        root->setAttribute ("version", "1.0");

        for (auto* child : children)
        {
            auto* element = root->createNewChildElement (child);
            for (auto& f : fields)
                if (juce::String (f.child) == child)
                    write (*element, dsp, f);
        }

        return root;
    }

    juce::Result writePresetFile (const MasteringDSP& dsp, const juce::File& file)
    {
        // The result of createDirectory is not checked; a folder that could not be made shows up
        // as a failed writeTo.
        file.getParentDirectory().createDirectory();

        if (! createPresetXml (dsp)->writeTo (file))
            return juce::Result::fail ("Could not write " + file.getFullPathName());

        return juce::Result::ok();
    }

    void applyPresetXml (MasteringDSP& dsp, const juce::XmlElement& xml)
    {
        // The batch is held for the whole loop so that the saveSettings() calls made by read()
        // fall inside it. A missing child is skipped whole and keeps that stage's current values,
        // while a missing attribute of a present child gets its default.
        const MasteringDSP::ScopedSettingsBatch oneWrite (dsp);
        for (auto* child : children)
            if (auto* element = xml.getChildByName (child))
                for (auto& f : fields)
                    if (juce::String (f.child) == child)
                        read (dsp, *element, f);
    }

    juce::Result readPresetFile (MasteringDSP& dsp, const juce::File& file)
    {
        const auto text = readLimited (file);
        if (! text.has_value())
            return juce::Result::fail (invalidFileText);

        // Nothing is applied until the size, the parse and the root tag have all passed, so every
        // failure leaves the processor unchanged.
        const auto xml = parseXmlWithinNesting (*text);
        if (xml == nullptr || ! xml->hasTagName (rootName))
            return juce::Result::fail (invalidFileText);

        applyPresetXml (dsp, *xml);
        return juce::Result::ok();
    }
} // namespace Presets
