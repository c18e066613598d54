#pragma once

#include "dsp/MasteringDSP.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Presets of the mastering processor: the four built-ins behind the editor's
    preset buttons, and preset files (.sbpreset) saved and loaded through file
    choosers. Message thread only.

    A preset file holds the root "TorvelinPreset" (version="1.0") with the
    children EQ, Warmth, Bass, Louder, Punch, Limiter and Clip, in that order.
    Reading goes child by child in that order and, within a child, attribute
    by attribute: a stage's amount runs its macro first, so a later attribute
    of the same child (or that attribute's default, when it is missing)
    overrides what the macro derived. Every value reaches the processor through
    its setter or macro, or as a direct write followed by saveSettings(), so
    each one is published to the audio thread and written to the settings file.
*/
namespace Presets
{
    //==============================================================================
    // Built-in presets: each sets its rows in a fixed order, every one reaching
    // the audio thread at once and the settings file written once at the end,
    // and leaves `enabled`, the EQ's Q values, the LOUDER's auto make-up and
    // the limiter's input gain alone. The caller shows the new values.
    void applyMaxLoud (MasteringDSP&);
    void applyMaxBass (MasteringDSP&);
    void applyCrisp (MasteringDSP&);
    void applyCranked (MasteringDSP&);

    /** The button texts, in button order: "MAX LOUD", "MAX BASS", "CRISP", "CRANKED". */
    const juce::StringArray& builtInNames();
    /** The built-in preset at that position of builtInNames(); others do nothing. */
    void applyBuiltIn (MasteringDSP&, int index);

    //==============================================================================
    // Preset files
    inline constexpr const char* fileExtension = ".sbpreset";
    inline constexpr const char* filePattern = "*.sbpreset";
    inline constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** "TORVELIN Presets" in the user's documents, or an empty File when the
        documents folder is unknown (the chooser then starts where it likes). */
    juce::File getPresetFolder();

    /** The file with the preset extension: kept when it has it (in any letter
        case), a name without extension gets it appended, any other extension is
        replaced. */
    juce::File withPresetExtension (const juce::File&);

    /** The document a preset file holds, from the processor's current values. */
    std::unique_ptr<juce::XmlElement> createPresetXml (const MasteringDSP&);

    /** Writes the processor's preset to the file, creating its folder. The file
        is written to a temporary file beside it and then moved into place, so a
        failed write leaves whatever was there before and no partial file. */
    juce::Result writePresetFile (const MasteringDSP&, const juce::File&);

    /** Applies a preset document (its children in the fixed order, defaults for
        missing attributes, non-finite values counted as missing). The root is
        not checked here. */
    void applyPresetXml (MasteringDSP&, const juce::XmlElement&);

    /** Reads and applies a preset file. A file larger than maxFileBytes, one
        that does not parse, or one whose root is not "TorvelinPreset" fails
        with "Invalid preset file." and changes nothing. */
    juce::Result readPresetFile (MasteringDSP&, const juce::File&);

    //==============================================================================
    // The user's road: choosers and message boxes. `owner` is the component
    // that asked (the editor): once it is gone, a late answer of a chooser or
    // of a question does nothing, so nothing touches what it pointed at.

    /** Opens the "Save Preset" chooser in the preset folder (made first, so
        that a new user lands in it); the chosen file goes to saveToChosenFile. */
    void launchSaveChooser (MasteringDSP&, juce::Component& owner);

    /** Opens the "Load Preset" chooser; the chosen file goes to loadFromChosenFile. */
    void launchLoadChooser (MasteringDSP&, juce::Component& owner, std::function<void()> showValues);

    /** Saves to the chosen file with the preset extension. When adding the
        extension names a file that exists, asks before replacing it (the chooser
        asked only about the name it returned). Shows "Preset Saved" once the file
        is written, an "Error" box when it could not be. An empty file (a
        cancelled chooser) does nothing. */
    void saveToChosenFile (MasteringDSP&, const juce::File& chosen, juce::Component& owner);

    /** Loads the chosen file, calls showValues and shows "Preset Loaded"; an
        invalid file shows "Invalid preset file." and changes nothing. An empty
        or missing file does nothing. */
    void loadFromChosenFile (MasteringDSP&, const juce::File& chosen, const std::function<void()>& showValues);

    /** What a chooser is opened with. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String pattern;
        int flags = 0; // juce::FileBrowserComponent flags
    };

    /** Test seam: replaces the native chooser (nullptr: the native one again).
        The launcher calls onChosen with the chosen file, or an empty File. */
    using ChooserLauncher = std::function<void (const ChooserRequest&, std::function<void (const juce::File&)> onChosen)>;
    void setChooserLauncherForTesting (ChooserLauncher);
} // namespace Presets
