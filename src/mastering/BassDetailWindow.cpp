/*
 * Builds the BASS detail window: four slider rows for the bass enhancer, each with a rule that
 * writes to the processor, above a FrequencyDisplay sketch. The sketch takes its first values from
 * the processor; after that, refreshDisplay updates it from the sliders. The window keeps only the
 * three sliders the sketch reads, and the drive row plays no part in it.
 */
#include "mastering/BassDetailWindow.h"

#include "mastering/Palette.h"

namespace
{
    /** The BASS window shows the window's own background through its content. */
    std::unique_ptr<juce::Component> makeClearContent()
    {
        // 450 by 380 is the size that finishConstruction is given at the end of the constructor.
        auto content = std::make_unique<juce::Component>();
        content->setSize (450, 380);
        return content;
    }
} // namespace

BassDetailWindow::BassDetailWindow (MasteringDSP& d)
    : DetailWindow ("BASS - MaxxBass Style Enhancer", d, makeClearContent(), 66)
{
    using P = MasteringParameters;
    RowStyle style { RowStyle::Form::coloured };
    style.textBoxWidth = 60;
    style.textBoxHeight = 20;
    const RowLayout layout { { 10, 0, 85, 25 }, { 95, 0, 305, 25 }, { 405, 0 }, 15, 38 };

    // Amount, Harmonics and Drive start from their stored 0..1 fields times 100, to match the
    // 100.0 passed to fieldRule. Crossover is in Hz as stored and writes through the processor's
    // setter instead of a field.
    const RowDefinition rows[] = {
        { "Amount:", 0, 100, 1, "%", d.bassAmount * 100.0, fieldRule (&P::bassAmount, 0.0f, 1.0f, 100.0),
          "Amount", "How much bass boost to add. Higher = more bass punch and weight.", juce::Colour (0xff60a5fa) },
        // The stage runs its crossover within 40..120 Hz; offering more would
        // show one frequency and play another.
        { "Crossover:", 40, 120, 1, " Hz", d.bassFreq, setterRule (&MasteringDSP::setBassFreq),
          "Crossover", "Frequencies below this get harmonics added above. Lower = deeper bass effect.", Palette::gold },
        { "Harmonics:", 0, 100, 1, {}, d.bassHarmonics * 100.0, fieldRule (&P::bassHarmonics, 0.0f, 1.0f, 100.0),
          "Harmonics", "Creates overtones that trick your ears into hearing bass on small speakers.", Palette::cyan },
        { "Drive:", 0, 100, 1, "%", d.bassDrive * 100.0, fieldRule (&P::bassDrive, 0.0f, 1.0f, 100.0),
          "Drive", "Adds grit and punch to the bass. Higher = more aggressive, thicker sound.", juce::Colour (0xfffbbf24) },
    };
    // addRow returns the whole row; only the sliders that refreshDisplay reads are kept, so the
    // drive row's slider is not stored.
    amount = &addRow (rows[0], style, layout).slider;
    crossover = &addRow (rows[1], style, layout).slider;
    harmonics = &addRow (rows[2], style, layout).slider;
    addRow (rows[3], style, layout);

    // The sketch sits 10 pixels below the last row, and the caption goes 185 below that, 5 pixels
    // under the 180-high display.
    const auto y = nextRowY (layout) + 10;
    display.setBounds (10, y, 430, 180);
    // These first values come from the processor; from then on refreshDisplay takes them from the
    // sliders.
    display.setCrossover (d.bassFreq);
    display.setAmount (d.bassAmount);
    display.setHarmonics (d.bassHarmonics);
    getContent().addAndMakeVisible (display);

    addCaption (hint, "Generates harmonics above crossover to create perceived bass on small speakers",
                juce::Font (10.0f), Palette::textGrey, { 10, y + 185, 430, 15 });

    finishConstruction (450, 380);
}

void BassDetailWindow::refreshDisplay()
{
    // From the sliders, so the sketch moves with a drag before the processor hears of it.
    display.setCrossover ((float) crossover->getValue());
    // The sliders show 0..100 and the display takes 0..1, so a slider at 40 gives 0.4.
    display.setAmount ((float) (amount->getValue() / 100.0));
    display.setHarmonics ((float) (harmonics->getValue() / 100.0));
}
