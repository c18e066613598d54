/*
 * Builds the CLIP detail window: five slider rows for the clipper on a banded DetailContent, and a
 * DrawableCurveDisplay whose dragged point writes back to the AMOUNT and KNEE sliders.
 * thresholdForAmount is the one mapping from AMOUNT to the curve's threshold. It is used both to
 * set up the curve and in refreshDisplay, which also shows the processor's output level.
 */
#include "mastering/ClipDetailWindow.h"

#include "mastering/DetailContent.h"
#include "mastering/Palette.h"

// Worked examples: AMOUNT 50 gives 1 - 0.5 * 0.7 = 0.65, AMOUNT 100 gives 0.3, and AMOUNT 0 gives
// 1.0, which is clamped down to 0.95.
float ClipDetailWindow::thresholdForAmount (double amountPercent) noexcept
{
    return juce::jlimit (0.1f, 0.95f, 1.0f - (float) (amountPercent / 100.0) * 0.7f);
}

ClipDetailWindow::ClipDetailWindow (MasteringDSP& d)
    : DetailWindow ("CLIP", d, std::make_unique<DetailContent> (DetailContent::Header::banded, "CLIP", "Soft Clipper / Saturator", 460, 520), 33)
{
    using P = MasteringParameters;
    const juce::Colour accent (0xffff6644);
    const RowStyle style { RowStyle::Form::standard, accent };
    const RowLayout layout { { 15, 0, 100, 25 }, { 115, 0, 290, 28 }, { 415, 3 }, 65, 38 };

    const RowDefinition rows[] = {
        { "AMOUNT", 0, 100, 1, "%", d.clipAmount * 100.0, fieldRule (&P::clipAmount, 0.0f, 1.0f, 100.0),
          "Amount", "How much clipping. Higher = louder but crunchier, more edge." },
        { "THRESHOLD", 50, 100, 1, "%", d.clipThreshold * 100.0, fieldRule (&P::clipThreshold, 0.5f, 1.0f, 100.0),
          "Threshold", "Where clipping starts. Lower = catches more peaks." },
        { "KNEE", 0, 100, 1, {}, d.clipKnee * 100.0, fieldRule (&P::clipKnee, 0.0f, 1.0f, 100.0),
          "Knee", "How smooth the clipping. 0 = hard edge, 100 = soft rounded." },
        // The full range the stage accepts, so a stored drive is shown as it is.
        { "DRIVE", 0, 18, 0.1, " dB", d.clipDrive, fieldRule (&P::clipDrive, 0.0f, 18.0f),
          "Drive", "Push signal harder into clipper. Adds warmth and loudness." },
        { "MIX", 0, 100, 1, "%", d.clipMix * 100.0, fieldRule (&P::clipMix, 0.0f, 1.0f, 100.0),
          "Mix", "Blend clipped with clean. Lower keeps more original dynamics." },
    };
    // Only the AMOUNT and KNEE sliders are kept, since the curve's drag callbacks write to them
    // and refreshDisplay reads them.
    amount = &addRow (rows[0], style, layout).slider;
    addRow (rows[1], style, layout);
    knee = &addRow (rows[2], style, layout).slider;
    addRow (rows[3], style, layout);
    addRow (rows[4], style, layout);

    // The curve starts 15 pixels below the last row, and the caption sits 225 below that, 5 pixels
    // under the 220-high curve.
    const auto y = nextRowY (layout) + 15;
    curve.setBounds (15, y, 430, 220);
    // clipAmount is stored as 0..1, so it is scaled to a percentage before mapping; the knee goes
    // in as softness, clamped to 0..1.
    curve.setThreshold (thresholdForAmount (d.clipAmount * 100.0));
    curve.setSoftness (juce::jlimit (0.0f, 1.0f, d.clipKnee));
    curve.setCurveColour (accent);
    // A drag moves the sliders, whose rules then write the processor.
    curve.onSoftnessChanged = [this] (float s) { knee->setValue (s * 100.0, juce::sendNotification); };
    // This inverts thresholdForAmount where that function is not clamped: a threshold of 0.65
    // gives (1 - 0.65) / 0.7 * 100 = 50. A threshold above 1 would give a negative value, so the
    // result is clamped to 0..100.
    curve.onThresholdChanged = [this] (float t)
    { amount->setValue (juce::jlimit (0.0, 100.0, (1.0 - t) / 0.7 * 100.0), juce::sendNotification); };
    getContent().addAndMakeVisible (curve);

    addCaption (hint, "DRAG GOLD POINT: Left/Right=Amount, Up/Down=Softness", juce::Font (11.0f, juce::Font::bold), Palette::gold,
                { 15, y + 225, 430, 18 });

    finishConstruction (460, 520);
}

void ClipDetailWindow::refreshDisplay()
{
    curve.setThreshold (thresholdForAmount (amount->getValue()));
    curve.setSoftness (juce::jlimit (0.0f, 1.0f, (float) (knee->getValue() / 100.0)));
    // The output level is read relaxed because it is only displayed, and no ordering with the
    // processor's other fields is needed.
    curve.setLevel (dsp.outputLevel.load (std::memory_order_relaxed));
}
