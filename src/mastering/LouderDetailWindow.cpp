/*
 * Builds the LOUDER window from row definitions. Threshold, ratio and knee go through a rule that
 * also refreshes the make-up display while AUTO is on. MAKEUP is assembled by hand so the AUTO
 * tick box can sit beside it. Moving MAKEUP switches AUTO off, and ticking AUTO hands make-up back
 * to the processor; updateMakeupState keeps the slider showing whichever gain is in force.
 */
#include "mastering/LouderDetailWindow.h"

#include "mastering/DetailContent.h"
#include "mastering/Palette.h"

LouderDetailWindow::LouderDetailWindow (MasteringDSP& d)
    : DetailWindow ("LOUDER", d, std::make_unique<DetailContent> (DetailContent::Header::bandedRidged, "LOUDER", "Dynamics Compressor", 420, 400), 0)
{
    using P = MasteringParameters;
    const juce::Colour accent (0xffe6b800);
    const RowStyle style { RowStyle::Form::standard, accent };
    const RowLayout layout { { 15, 0, 95, 25 }, { 110, 0, 260, 28 }, { 375, 3 }, 65, 42 };

    // The automatic make-up follows the static curve: while it is on, the
    // dimmed MAKEUP shows the gain the processor now applies.
    const auto shapingRule = [this] (float P::*field, float lowest, float highest)
    {
        // Wraps the plain field rule: after writing, it refreshes MAKEUP, because with AUTO on the
        // automatic gain depends on the curve these rows shape. Attack and release use setters
        // without this step.
        return [this, write = fieldRule (field, lowest, highest)] (double value)
        {
            write (value);
            if (dsp.compAutoMakeup)
                updateMakeupState();
        };
    };

    const RowDefinition rows[] = {
        { "THRESHOLD", -40, 0, 0.5, " dB", d.compThreshold, shapingRule (&P::compThreshold, -40.0f, 0.0f),
          "Threshold", "Volume level where compression starts. Lower = more compression applied." },
        { "RATIO", 1, 20, 0.1, ":1", d.compRatio, shapingRule (&P::compRatio, 1.0f, 20.0f),
          "Ratio", "How hard to squeeze. 2:1 = gentle, 10:1 = heavy. Higher squashes more." },
        { "ATTACK", 0.1, 100, 0.1, " ms", d.compAttackMs, setterRule (&MasteringDSP::setCompAttackMs),
          "Attack", "How fast to react. Fast = controls punch, Slow = lets punch through." },
        { "RELEASE", 10, 1000, 1, " ms", d.compReleaseMs, setterRule (&MasteringDSP::setCompReleaseMs),
          "Release", "How fast to let go. Fast can pump, Slow is smoother." },
        { "KNEE", 0, 12, 0.5, " dB", d.compKnee, shapingRule (&P::compKnee, 0.0f, 12.0f),
          "Knee", "How gradually compression kicks in. Soft = natural, Hard = aggressive." },
    };
    for (auto& row : rows)
        addRow (row, style, layout);

    // Moving the make-up by hand means the user wants that gain, not the automatic one.
    const auto makeupRule = [this] (double value)
    {
        // Make-up is clamped to 0..24 dB, and AUTO is cleared and saved in the same step.
        dsp.compMakeup = juce::jlimit (0.0f, 24.0f, (float) value);
        const auto wasAuto = dsp.compAutoMakeup;
        dsp.compAutoMakeup = false;
        dsp.saveSettings();
        if (wasAuto)
        {
            // The toggle is unticked without notification so its own handler does not run again.
            // updateMakeupState then re-enables the slider at full opacity.
            autoToggle.setToggleState (false, juce::dontSendNotification);
            updateMakeupState();
        }
    };
    // makeRow returns the row's parts unplaced, so they can be arranged around AUTO. skipRow
    // reserves the row's place and returns its y.
    const auto makeup = makeRow ({ "MAKEUP", 0, 24, 0.5, " dB", d.compMakeup, makeupRule,
                                   "Makeup", "Volume boost after compression. Brings loudness back up." },
                                 style);
    // This must be set before the updateMakeupState call at the end of construction, which
    // dereferences it.
    makeupSlider = &makeup.slider;

    const auto y = skipRow (layout);
    makeup.label.setBounds (15, y, 60, 25);
    getContent().addAndMakeVisible (makeup.label);

    autoToggle.setButtonText ({});
    autoToggle.setColour (juce::ToggleButton::tickColourId, accent);
    autoToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff555555));
    autoToggle.setToggleState (d.compAutoMakeup, juce::dontSendNotification);
    autoToggle.setBounds (75, y + 4, 20, 20);
    autoToggle.setTooltip ("AUTO: Calculate makeup gain automatically");
    handleButton (autoToggle, [this]
                  {
                      // Ticking AUTO stores and saves the flag, then shows the processor's gain,
                      // dimmed and locked; unticking restores the manual value.
                      dsp.compAutoMakeup = autoToggle.getToggleState();
                      dsp.saveSettings();
                      updateMakeupState();
                  });
    getContent().addAndMakeVisible (autoToggle);

    autoLabel.setFont (juce::Font (8.0f));
    autoLabel.setColour (juce::Label::textColourId, Palette::textGrey);
    autoLabel.setBounds (72, y - 8, 30, 12);
    getContent().addAndMakeVisible (autoLabel);

    makeup.slider.setBounds (110, y, 260, 28);
    makeup.info.setBounds (375, y + 3, 22, 22);
    getContent().addAndMakeVisible (makeup.slider);

    addRow ({ "MIX", 0, 100, 1, "%", d.compMix * 100.0, fieldRule (&P::compMix, 0.0f, 1.0f, 100.0),
              "Mix", "Blend compressed with original (parallel compression). Great for punch." },
            style, layout);

    updateMakeupState();
    finishConstruction (420, 400);
}

void LouderDetailWindow::updateMakeupState()
{
    const auto automatic = dsp.compAutoMakeup;
    // The value is set without notification: a notifying setValue would run the MAKEUP rule and
    // switch AUTO off.
    makeupSlider->setValue (automatic ? dsp.getAutoMakeupGain() : dsp.compMakeup, juce::dontSendNotification);
    makeupSlider->setEnabled (! automatic);
    makeupSlider->setAlpha (automatic ? 0.5f : 1.0f);
}
