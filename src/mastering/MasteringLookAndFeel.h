#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark and gold look of the main component and the mastering editor:
    bevelled text buttons with an accent bar, switch-style toggles, plain labels,
    and gold-filled linear and rotary sliders.

    Set it on a component (not as the default look and feel): the detail windows
    and dialogs keep JUCE's own look. Message thread only. */
class MasteringLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MasteringLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The colour of a linear slider's filled part, and of its thumb, for a
        proportion n in 0..1. */
    static juce::Colour sliderFillColour (float n);
    static juce::Colour sliderThumbColour (float n);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringLookAndFeel)
};
