/*
 * Draws the master button and keeps the trace it shows. pushSamples stores thinned-out output in a
 * ring buffer, and advance() repaints only while the button is on and only when that buffer has
 * visibly changed. paint reads the ring oldest first through getHistory(). Hover and setOn repaint
 * directly, and clicks go to onClick.
 */
#include "mastering/WaveformButton.h"

#include "mastering/Palette.h"

namespace
{
    const juce::Colour ink { 0xff1a1a1a };
    const juce::Colour darkBody { 0xff1a1a1a };
    const juce::Colour darkBodyHovered { 0xff2e2e2e };
    constexpr float corner = 8.0f;
} // namespace

WaveformButton::WaveformButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

WaveformButton::~WaveformButton()
{
    stopTimer();
}

void WaveformButton::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;

    on = shouldBeOn;
    repaint();
}

void WaveformButton::pushSamples (const float* samples, int count)
{
    if (samples == nullptr || count <= 0)
        return;

    const bool wasFlat = nonZeroEntries == 0;
    bool pushedSomething = false;
    // For example, 512 samples give step 64 and store samples 0, 64 ... 448, while 12 samples give
    // step 1 and store only the first 8.
    const int step = std::max (1, count / maxValuesPerPush);

    for (int i = 0, stored = 0; i < count && stored < maxValuesPerPush; i += step, ++stored)
    {
        auto& slot = history[(size_t) writeIndex];
        // Adds one when a non-zero value arrives and removes one when a non-zero value is
        // overwritten, so it keeps counting the non-zero slots.
        nonZeroEntries += (samples[i] != 0.0f ? 1 : 0) - (slot != 0.0f ? 1 : 0);
        pushedSomething = pushedSomething || samples[i] != 0.0f;
        slot = samples[i];
        writeIndex = (writeIndex + 1) % historySize;
    }

    // Only pushing zeros into an all-zero history leaves the trace unchanged; any other push
    // shifts what is drawn.
    traceChanged = traceChanged || ! wasFlat || pushedSomething;
}

std::array<float, WaveformButton::historySize> WaveformButton::getHistory() const
{
    std::array<float, historySize> oldestFirst;
    // writeIndex is the next slot to overwrite, which holds the oldest value.
    for (int i = 0; i < historySize; ++i)
        oldestFirst[(size_t) i] = history[(size_t) ((writeIndex + i) % historySize)];
    return oldestFirst;
}

bool WaveformButton::advance()
{
    // Off, the trace is not drawn at all.
    const bool changed = traceChanged && on;
    // Cleared even while off, so changes made while off cause no later repaint; turning on
    // repaints through setOn.
    traceChanged = false;
    if (changed)
        repaint();
    return changed;
}

void WaveformButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void WaveformButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void WaveformButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void WaveformButton::paint (juce::Graphics& g)
{
    // A 2-pixel margin on each side, clamped at zero for tiny sizes.
    const auto iw = (float) std::max (0, getWidth() - 4);
    const auto ih = (float) std::max (0, getHeight() - 4);
    const auto mid = 0.5f * ih + 2.0f;
    const juce::Rectangle<float> plate (2.0f, 2.0f, iw, ih);

    const auto body = on ? (hovered ? Palette::gold.brighter (0.15f) : Palette::gold)
                         : (hovered ? darkBodyHovered : darkBody);
    g.setColour (body);
    g.fillRoundedRectangle (plate, corner);

    if (on)
    {
        juce::Path trace;
        const auto values = getHistory();
        for (int i = 0; i < historySize; ++i)
        {
            // x runs from 10 to just short of iw - 6. A value of 1 sits 0.4 of the height above
            // the centre line, so -1 to 1 spans 80% of the height.
            const juce::Point<float> p (10.0f + ((float) i / (float) historySize) * (iw - 16.0f),
                                        mid - 0.4f * ih * values[(size_t) i]);
            if (i == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }

        g.setColour (ink.withAlpha (0.9f));
        g.strokePath (trace, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // The fill closes the trace down to the centre line at both ends.
        auto area = trace;
        area.lineTo (iw - 6.0f, mid);
        area.lineTo (10.0f, mid);
        area.closeSubPath();
        g.setColour (ink.withAlpha (0.3f));
        g.fillPath (area);
        g.drawLine (10.0f, mid, iw - 6.0f, mid, 1.0f);
    }

    g.setColour (on ? ink : Palette::textGrey);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (on ? "ON" : "OFF", plate, juce::Justification::centred, false);

    g.setColour (on ? Palette::yellow : Palette::border.withAlpha (0.5f));
    g.drawRoundedRectangle (plate, corner, on ? 2.0f : 1.0f);

    if (on)
    {
        for (int k = 3; k >= 0; --k)
        {
            // Four rings at 6, 4, 2 and 0 pixels out, with alpha 0.04, 0.06, 0.08 and 0.1, so the
            // glow fades outward.
            const auto grow = (float) (2 * k);
            g.setColour (Palette::gold.withAlpha (0.1f - 0.02f * (float) k));
            g.drawRoundedRectangle (plate.expanded (grow), corner + grow, 2.0f);
        }
    }
}
