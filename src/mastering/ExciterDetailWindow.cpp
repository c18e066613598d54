/*
 * Builds the EXCITER window from a table of four row definitions. Each pairs a slider's range,
 * step, suffix and starting value with a rule that writes the slider back into the processor. All
 * rows are added with one shared style and layout, and the window is then finished at its panel
 * size.
 */
#include "mastering/ExciterDetailWindow.h"

#include "mastering/DetailContent.h"

ExciterDetailWindow::ExciterDetailWindow (MasteringDSP& d)
    : DetailWindow ("EXCITER", d, std::make_unique<DetailContent> (DetailContent::Header::banded, "EXCITER", "High Frequency Enhancement", 420, 280), 0)
{
    using P = MasteringParameters;
    RowStyle style { RowStyle::Form::standard, juce::Colour (0xffcc66ff) };
    style.textBoxWidth = 70; // room for "12000 Hz"
    const RowLayout layout { { 15, 0, 100, 25 }, { 115, 0, 255, 28 }, { 375, 3 }, 65, 48 };

    // Fractions show as percent: the starting value is the field times 100, and its rule is given
    // the same 100 scale. Only FREQUENCY also names a coefficient update for its rule.
    const RowDefinition rows[] = {
        { "AMOUNT", 0, 100, 1, "%", d.exciterAmount * 100.0, fieldRule (&P::exciterAmount, 0.0f, 1.0f, 100.0),
          "Amount", "How much sparkle and 'air' to add. Higher = brighter." },
        { "FREQUENCY", 2000, 12000, 100, " Hz", d.exciterFreq, fieldRule (&P::exciterFreq, 2000.0f, 12000.0f, 1.0, &MasteringDSP::updateExciterCoefficients),
          "Frequency", "Where sparkle starts. Lower = more frequencies, Higher = just the shimmer." },
        { "HARMONICS", 0, 100, 1, "%", d.exciterHarmonics * 100.0, fieldRule (&P::exciterHarmonics, 0.0f, 1.0f, 100.0),
          "Harmonics", "Richness of the sparkle. Higher = more complex, shimmery sound." },
        { "MIX", 0, 100, 1, "%", d.exciterMix * 100.0, fieldRule (&P::exciterMix, 0.0f, 1.0f, 100.0),
          "Mix", "Blend sparkly with original. Too much can sound harsh." },
    };
    for (auto& row : rows)
        addRow (row, style, layout);

    finishConstruction (420, 280);
}
