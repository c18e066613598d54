/*
 * Builds the WARMTH detail window. An open-header DetailContent of 420 by 340 goes to
 * DetailWindow. Five saturation rows are then added with one amber style and one layout, and
 * finishConstruction is called with the same size. Drive is shown as its 0 to 2 member; the other
 * four are shown as the member times 100, with that 100 handed to fieldRule.
 */
#include "mastering/WarmthDetailWindow.h"

#include "mastering/DetailContent.h"

WarmthDetailWindow::WarmthDetailWindow (MasteringDSP& d)
    : DetailWindow ("WARMTH", d, std::make_unique<DetailContent> (DetailContent::Header::open, "WARMTH", "Tube-Style Saturation", 420, 340), 0)
{
    using P = MasteringParameters;
    RowStyle style { RowStyle::Form::standard, juce::Colour (0xfffbbf24) };
    // The style is not const because its label font height is set to 11 after construction.
    style.labelFontHeight = 11.0f;
    const RowLayout layout { { 20, 2, 100, 24 }, { 125, 0, 250, 28 }, { 380, 3 }, 70, 50 };

    const RowDefinition rows[] = {
        { "DRIVE", 0, 2, 0.01, {}, d.satDrive, fieldRule (&P::satDrive, 0.0f, 2.0f),
          "Drive", "How hard to push into saturation. Higher = more warmth, grit, and color." },
        { "MIX", 0, 100, 1, "%", d.satMix * 100.0, fieldRule (&P::satMix, 0.0f, 1.0f, 100.0),
          "Mix", "Blend saturated with clean original. 100% = full effect, lower = more subtle." },
        { "TONE", 0, 100, 1, {}, d.satTone * 100.0, fieldRule (&P::satTone, 0.0f, 1.0f, 100.0),
          "Tone", "Character of the warmth. Low = dark/mellow, High = bright/present." },
        { "SMOOTH", 0, 100, 1, {}, d.satSmoothing * 100.0, fieldRule (&P::satSmoothing, 0.0f, 1.0f, 100.0),
          "Smooth", "Softens harsh transients. Higher = smoother, more tape-like feel." },
        { "ASYMMETRY", 0, 100, 1, {}, d.satAsymmetry * 100.0, fieldRule (&P::satAsymmetry, 0.0f, 1.0f, 100.0),
          "Asymmetry", "Harmonic balance. Low = warm even harmonics, High = edgier odd harmonics." },
    };
    for (auto& row : rows)
        addRow (row, style, layout);

    finishConstruction (420, 340);
}
