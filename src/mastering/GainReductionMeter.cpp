/*
 * Keeps three levels in dB: the newest reading from setLevel, a displayed level that advance eases
 * towards it each frame, and a held peak. paint draws them as a coloured bar, a yellow marker and
 * a number. Before repainting, advance builds a coarse Look of the next frame and compares it with
 * the last painted one, so frames that would look the same skip the repaint.
 */
#include "mastering/GainReductionMeter.h"

#include "mastering/Palette.h"

#include <cmath>

namespace
{
    const juce::Colour textColour { 0xfff5f5f5 };

    // Reductions are negative and full scale is -12 dB, so -3 dB fills a quarter. Positive levels
    // read as empty and anything past -12 dB reads as full.
    float barProportion (float db) { return juce::jlimit (0.0f, 1.0f, db / GainReductionMeter::fullScaleDb); }
} // namespace

GainReductionMeter::GainReductionMeter() = default;

GainReductionMeter::~GainReductionMeter()
{
    // The timer stops here, before the members its callback reads are destroyed.
    stopTimer();
}

void GainReductionMeter::setLevel (float db)
{
    current = db;
    if (db < peak)
    {
        peak = db;
        holdFrames = peakHoldFrames;
    }
}

bool GainReductionMeter::advance()
{
    displayed += (current - displayed) * 0.3f;

    if (holdFrames > 0)
        --holdFrames;
    else
        peak = std::min (peak + 0.5f, 0.0f);

    const auto look = currentLook();
    // Look defines only !=, hence the negation.
    if (! (look != lastPainted))
        return false;

    lastPainted = look;
    repaint();
    return true;
}

GainReductionMeter::Look GainReductionMeter::currentLook() const
{
    // This is the same travel paint gives the bar: the width less 4 for the frame, less 4 again.
    // E.g. width 104 and a displayed -3 dB give 96 pixels at 0.25, which is 96 quarter pixels.
    const auto travel = (float) std::max (0, std::max (0, getWidth() - 4) - 4);
    Look look;
    look.barQuarterPixels = juce::roundToInt (4.0f * travel * barProportion (displayed));
    look.peakQuarterPixels = juce::roundToInt (4.0f * travel * barProportion (peak));
    look.tenthsOfDb = juce::roundToInt (10.0f * displayed);
    return look;
}

juce::Colour GainReductionMeter::barColour (float n)
{
    if (n < 0.33f)
        return Palette::green;
    // In dB this is green down to about -4, gold to about -7.9, and red beyond.
    return n < 0.66f ? Palette::gold : Palette::red;
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto iw = (float) std::max (0, getWidth() - 4);
    const auto ih = (float) std::max (0, getHeight() - 4);
    const juce::Rectangle<float> frame (2.0f, 2.0f, iw, ih);

    g.setColour (Palette::background);
    g.fillRoundedRectangle (frame, 4.0f);

    const auto n = barProportion (displayed);
    const auto bw = std::max (0.0f, iw - 4.0f) * n;
    if (bw > 0.0f)
    {
        const auto bh = std::max (0.0f, ih - 4.0f);
        const auto c = barColour (n);
        g.setGradientFill (juce::ColourGradient (c.brighter (0.2f), 4.0f, 0.0f, c.darker (0.2f), 4.0f + bw, 0.0f, false));
        g.fillRoundedRectangle (4.0f, 4.0f, bw, bh, 2.0f);
        g.setColour (c.withAlpha (0.3f));
        g.fillRoundedRectangle (3.0f, 3.0f, bw + 2.0f, bh + 2.0f, 3.0f);
    }

    // A peak at 0 dB (no reduction) has no marker.
    if (const auto p = peak / fullScaleDb; p > 0.01f)
    {
        g.setColour (Palette::yellow);
        g.fillRect (4.0f + (iw - 4.0f) * std::min (p, 1.0f) - 1.0f, 4.0f, 2.0f, ih - 4.0f);
    }

    g.setColour (Palette::border.withAlpha (0.5f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    // A level that rounds to zero reads 0.0, not -0.0.
    const auto shown = displayed > -0.05f ? 0.0f : displayed;
    g.setColour (textColour);
    g.setFont (10.0f);
    g.drawText (juce::String (shown, 1) + " dB", frame.toNearestInt(), juce::Justification::centred, false);
}
