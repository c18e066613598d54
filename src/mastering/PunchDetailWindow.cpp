/*
 * Builds the PUNCH detail window. A banded DetailContent of 420 by 360 goes to DetailWindow. Six
 * density-stage rows are then added with one cyan style and one layout, and finishConstruction is
 * called last with the same size. The percent rows show the member times 100 and hand that same
 * 100 to fieldRule, while attack and release go through the processor's setters.
 */
#include "mastering/PunchDetailWindow.h"

#include "mastering/DetailContent.h"

PunchDetailWindow::PunchDetailWindow (MasteringDSP& d)
    : DetailWindow ("PUNCH", d, std::make_unique<DetailContent> (DetailContent::Header::banded, "PUNCH", "Density & Transient Shaper", 420, 360), 0)
{
    using P = MasteringParameters;
    const RowStyle style { RowStyle::Form::standard, juce::Colour (0xff00ccdd) };
    const RowLayout layout { { 15, 0, 100, 25 }, { 115, 0, 255, 28 }, { 375, 3 }, 65, 45 };

    // TRANSIENT spans -100 to 100, which is the member's -1 to 1 range times 100.
    const RowDefinition rows[] = {
        { "AMOUNT", 0, 2, 0.01, {}, d.densAmount, fieldRule (&P::densAmount, 0.0f, 2.0f),
          "Amount", "Overall punch intensity. Higher = more impact and body." },
        { "ATTACK", 0.1, 50, 0.1, " ms", d.densAttackMs, setterRule (&MasteringDSP::setDensAttackMs),
          "Attack", "How fast punch responds. Fast = snappy, Slow = smooth." },
        { "RELEASE", 10, 500, 1, " ms", d.densReleaseMs, setterRule (&MasteringDSP::setDensReleaseMs),
          "Release", "How long punch sustains. Longer = fuller body and tail." },
        { "SATURATION", 0, 100, 1, "%", d.densSaturation * 100.0, fieldRule (&P::densSaturation, 0.0f, 1.0f, 100.0),
          "Saturation", "Adds grit and warmth. Higher = more color and crunch." },
        { "MIX", 0, 100, 1, "%", d.densMix * 100.0, fieldRule (&P::densMix, 0.0f, 1.0f, 100.0),
          "Mix", "Blend punchy with original. 50% keeps natural dynamics." },
        { "TRANSIENT", -100, 100, 1, {}, d.densTransient * 100.0, fieldRule (&P::densTransient, -1.0f, 1.0f, 100.0),
          "Transient", "Attack sharpness. Positive = snappy hits, Negative = softer." },
    };
    for (auto& row : rows)
        addRow (row, style, layout);

    finishConstruction (420, 360);
}
