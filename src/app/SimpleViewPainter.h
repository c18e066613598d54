#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the simple view's picture: the bezelled knob, the audio-driven
    effects around it, the blend track, the title and the mode text. Pure
    drawing from a frame description, so that tests and the benchmark can paint
    any state into an image. Message thread (or any thread drawing into its own
    image). */
class SimpleViewPainter
{
public:
    /** Everything one picture depends on, apart from the title and mode text. */
    struct Frame
    {
        float width = 280.0f, height = 420.0f;
        double time = 0.0;  // seconds; the animation's clock
        float blend = 1.0f; // the processor's blend; processing is on above 0.01
        float low = 0.0f;   // the processor's published display levels, read
        float sub = 0.0f;   // once per frame and taken as 0 while off
        float transient = 0.0f;

        bool isOn() const noexcept { return blend > 0.01f; }
    };

    /** Where the knob sits for a view of the given size. */
    struct Geometry
    {
        Geometry (float width, float height);

        float cx, cy; // knob centre
        float D, R;   // knob diameter and radius
        float Rr;     // outer ring radius
    };

    /** Background and vignette over the whole view. */
    static void paintBackground (juce::Graphics&, float width, float height);

    /** Bezel, effects (only while on), knob and blend track: the part that
        shakes. The same as the four layers below, in their order. */
    static void paintPicture (juce::Graphics&, const Frame&);

    /** The bezel's rings and dial: still whatever the audio does. */
    static void paintBezel (juce::Graphics&, const Frame&);
    /** The dial's ticks, a little brighter with the audio. */
    static void paintTicks (juce::Graphics&, const Frame&);
    /** The audio's rings, glows and lightning; nothing while off. */
    static void paintEffects (juce::Graphics&, const Frame&);
    /** The knob and the blend track, over the effects; they change only with
        the blend. */
    static void paintKnobAndTrack (juce::Graphics&, const Frame&);

    /** The radius around the knob centre outside which the picture of this
        frame is the same as with silence, or a negative value when the effects
        can reach anywhere in the view. */
    static float effectsReach (const Frame&);

    /** The title's glyphs as a path, centred for a view of this width. */
    static juce::Path makeTitlePath (float width);
    static void paintTitle (juce::Graphics&, float width, const juce::Path& titlePath);

    /** The bounds the mode text is drawn in. */
    static juce::Rectangle<int> modeTextBounds (float width, float height);
    static void paintModeText (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, juce::Colour colour);

    /** The translucent layer of the busy overlay. */
    static void paintBusyOverlay (juce::Graphics&, juce::Rectangle<float> bounds);

    /** Text with a 2-pixel black outline: black at the 24 offsets around, then
        the text in its colour. */
    static void drawOutlinedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> box, const juce::Font& font, juce::Colour colour);
};
