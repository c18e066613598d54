/*
 * Draws the clip stage's transfer curve in a box inset 4 pixels and lets the user drag one point
 * to change threshold and softness. The owner pushes values in through the setters, which repaint
 * only when a value changes. A drag writes threshold and softness directly and reports them
 * through onThresholdChanged and onSoftnessChanged. The curve and the level dot both come from
 * transfer, which forwards to the stage's own shaper. The horizontal axis maps input 0..inputSpan
 * across the inner width, and the vertical axis maps output 0..1 up the inner height.
 */
#include "mastering/DrawableCurveDisplay.h"

#include "dsp/StageShapers.h"
#include "mastering/Palette.h"

namespace
{
    // The output ceiling handed to the shaper, also drawn as a faint line just under the top of
    // the box.
    constexpr float ceiling = 0.99f;
    // Widest input shown: an input of 0.75 lands halfway across the inner width.
    constexpr float inputSpan = 1.5f;

    // Over the point, and while it is dragged: the four-way move cursor, as the
    // point moves both ways. (JUCE draws its dragging-hand cursor from a GIF
    // whose loader reads outside its buffer.)
    const auto grabCursor = juce::MouseCursor::UpDownLeftRightResizeCursor;
} // namespace

DrawableCurveDisplay::DrawableCurveDisplay()
    : curveColour (Palette::gold)
{
    // Not opaque: the parent shows through the 4-pixel margin and the rounded corners.
    setOpaque (false);
    // The default cursor away from the point; updateHover switches to grabCursor within 15 pixels
    // of it.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float DrawableCurveDisplay::transfer (float x, float t, float s) noexcept
{
    // The very curve the clip stage runs, so the picture cannot drift from the sound.
    return stages::softClipSample (t, s, ceiling, x);
}

void DrawableCurveDisplay::setMember (float& member, float value)
{
    // An unchanged value returns early, so an owner pushing the same value again causes no
    // repaint.
    if (member != value)
    {
        member = value;
        repaint();
    }
}

void DrawableCurveDisplay::setThreshold (float t) { setMember (threshold, t); }
void DrawableCurveDisplay::setSoftness (float s) { setMember (softness, s); }
void DrawableCurveDisplay::setLevel (float l) { setMember (level, l); }

void DrawableCurveDisplay::setCurveColour (juce::Colour c)
{
    if (curveColour != c)
    {
        curveColour = c;
        repaint();
    }
}

juce::Point<float> DrawableCurveDisplay::getPointPosition() const noexcept
{
    // The point sits at threshold along both axes, as a fraction of the inner box rather than of
    // the input span. Example: a 208 by 208 component (inner 200) with threshold 0.7 puts it at
    // (144, 64).
    return { 4.0f + innerWidth() * threshold, innerHeight() + 4.0f - innerHeight() * threshold };
}

bool DrawableCurveDisplay::isOverPoint (juce::Point<float> p) const noexcept
{
    // The hit radius of 15 is a little larger than the drawn body, which has a radius of 10, or 12
    // when active.
    return p.getDistanceFrom (getPointPosition()) <= 15.0f;
}

void DrawableCurveDisplay::updateHover (juce::Point<float> p)
{
    const auto over = isOverPoint (p);
    // Only a change of hover state touches the cursor and repaints, so ordinary mouse moves cost
    // nothing.
    if (over != hovering)
    {
        hovering = over;
        setMouseCursor (hovering ? grabCursor : juce::MouseCursor::PointingHandCursor);
        repaint();
    }
}

void DrawableCurveDisplay::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
}

void DrawableCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press anywhere starts a drag. The start position and values are recorded so that the
    // values move by the mouse's offset rather than jumping to where the mouse is.
    dragging = true;
    dragStart = e.position;
    dragStartSoftness = softness;
    dragStartThreshold = threshold;
    setMouseCursor (grabCursor);
    repaint();
}

void DrawableCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // An axis with no length has nothing to map the mouse onto: it moves nothing.
    if (const auto w = innerWidth(); w > 0.0f)
    {
        // Horizontal offset over the inner width. Example: width 200, threshold 0.7 at the press,
        // mouse 50 pixels right gives 0.7 + 0.25 = 0.95, the upper limit; anything further right
        // stays 0.95.
        const auto t = juce::jlimit (0.1f, 0.95f, dragStartThreshold + (e.position.x - dragStart.x) / w);
        // Changes under 0.001 are neither stored nor reported, so tiny moves fire no callbacks;
        // the value is assigned directly, not through setThreshold.
        if (std::abs (t - threshold) > 0.001f)
        {
            threshold = t;
            if (onThresholdChanged != nullptr)
                onThresholdChanged (t);
        }
    }

    if (const auto h = innerHeight(); h > 0.0f)
    {
        // Moving up raises softness by 1.5 per inner height. Example: height 200, start 0.5, 40
        // pixels up gives 0.5 + 1.5 × 40 / 200 = 0.8.
        const auto s = juce::jlimit (0.0f, 1.0f, dragStartSoftness + 1.5f * (dragStart.y - e.position.y) / h);
        if (std::abs (s - softness) > 0.001f)
        {
            softness = s;
            if (onSoftnessChanged != nullptr)
                onSoftnessChanged (s);
        }
    }

    // One repaint covers both axes, and the point follows the new threshold.
    repaint();
}

void DrawableCurveDisplay::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    // The mouse may have left the point during the drag, so hover is recomputed from the release
    // position.
    hovering = isOverPoint (e.position);
    setMouseCursor (hovering ? grabCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

//==============================================================================
void DrawableCurveDisplay::paint (juce::Graphics& g)
{
    // e and d are the inner width and height; everything is drawn offset by the 4-pixel inset.
    const auto e = innerWidth(), d = innerHeight();
    const auto right = e + 4.0f, bottom = d + 4.0f;

    g.setGradientFill (juce::ColourGradient (Palette::panel, 0.0f, 4.0f, Palette::background, 0.0f, bottom, false));
    g.fillRoundedRectangle (4.0f, 4.0f, e, d, 6.0f);

    g.setColour (Palette::border.withAlpha (0.15f));
    // Seven lines each way split the box into eighths.
    for (int i = 1; i <= 7; ++i)
    {
        g.drawLine (4.0f + (float) i * e / 8.0f, 4.0f, 4.0f + (float) i * e / 8.0f, bottom, 0.5f);
        g.drawLine (4.0f, 4.0f + (float) i * d / 8.0f, right, 4.0f + (float) i * d / 8.0f, 0.5f);
    }

    g.setColour (Palette::border.withAlpha (0.5f));
    g.drawLine (4.0f, bottom, right, 4.0f, 1.5f);

    g.setColour (Palette::gold.withAlpha (0.4f));
    // A vertical marker through the point's x.
    g.drawLine (4.0f + e * threshold, 4.0f, 4.0f + e * threshold, bottom, 1.0f);

    g.setColour (curveColour.withAlpha (0.3f));
    g.drawLine (4.0f, bottom - ceiling * d, right, bottom - ceiling * d, 1.0f);

    paintCurve (g, e, d);
    paintPoint (g);

    // The green dot marks the current level on the curve. It is skipped at or below 0.01, and
    // above inputSpan, where its x would fall past the right edge.
    if (level > 0.01f)
    {
        const auto x = 4.0f + e * level / inputSpan;
        if (x <= right)
        {
            const auto y = bottom - d * transfer (level, threshold, softness);
            g.setColour (Palette::green.withAlpha (0.6f));
            g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
            g.setColour (Palette::green);
            g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
        }
    }

    const auto ie = (int) e, id = (int) d;
    g.setColour (Palette::textGrey.withAlpha (0.6f));
    g.setFont (juce::Font (10.0f));
    g.drawText ("DRAG: LEFT/RIGHT = THRESHOLD, UP/DOWN = SOFTNESS", 4, 8, ie, 14, juce::Justification::centred, false);

    g.setColour (Palette::yellow);
    g.setFont (juce::Font (11.0f));
    g.drawText ("THRESHOLD: " + juce::String ((int) (threshold * 100.0f)) + "%", 4, id - 24, ie, 14, juce::Justification::centred, false);
    g.drawText ("SOFTNESS: " + juce::String ((int) (softness * 100.0f)) + "%", 4, id - 10, ie, 14, juce::Justification::centred, false);

    g.setColour (Palette::textGrey);
    g.setFont (juce::Font (9.0f));
    g.drawText ("IN", (int) (right - 20.0f), (int) (bottom - 14.0f), 18, 12, juce::Justification::centred, false);
    g.drawText ("OUT", 6, 20, 20, 12, juce::Justification::centred, false);

    g.setColour (Palette::border.withAlpha (0.5f));
    g.drawRoundedRectangle (4.0f, 4.0f, e, d, 6.0f, 1.0f);
    // A thicker gold outline is drawn over the plain one while dragging.
    if (dragging)
    {
        g.setColour (Palette::gold.withAlpha (0.6f));
        g.drawRoundedRectangle (4.0f, 4.0f, e, d, 6.0f, 2.0f);
    }
}

void DrawableCurveDisplay::paintCurve (juce::Graphics& g, float e, float d) const
{
    const auto right = e + 4.0f, bottom = d + 4.0f;

    juce::Path curve;
    // Samples x from 0 to 1.5 in 301 steps of 0.005, stopping the path should a sample land beyond
    // the right edge.
    for (int i = 0; i <= 300; ++i)
    {
        const auto x = (float) i * 0.005f;
        const auto px = 4.0f + e * x / inputSpan;
        if (px > right)
            break;
        // y is clamped into the box, so the stroke never leaves it.
        const auto py = juce::jlimit (4.0f, bottom, bottom - d * transfer (x, threshold, softness));
        if (i == 0)
            curve.startNewSubPath (px, py);
        else
            curve.lineTo (px, py);
    }

    // A copy of the curve is closed along the bottom to fill the area under it; the curve itself
    // stays open for stroking.
    auto area = curve;
    area.lineTo (right, bottom);
    area.lineTo (4.0f, bottom);
    area.closeSubPath();
    g.setColour (curveColour.withAlpha (0.1f));
    g.fillPath (area);

    // A wide faint stroke under a narrow solid one gives the curve a glow.
    const juce::PathStrokeType wide (6.0f, juce::PathStrokeType::curved), narrow (2.5f, juce::PathStrokeType::curved);
    g.setColour (curveColour.withAlpha (0.3f));
    g.strokePath (curve, wide);
    g.setColour (curveColour);
    g.strokePath (curve, narrow);
}

void DrawableCurveDisplay::paintPoint (juce::Graphics& g) const
{
    const auto p = getPointPosition();
    const auto active = dragging || hovering;

    // Every ring grows while the point is hovered or dragged: glow 16 to 18, body 10 to 12, core
    // at 60% of the body.
    const auto glow = active ? 18.0f : 16.0f;
    g.setColour (Palette::yellow.withAlpha (active ? 0.6f : 0.4f));
    g.fillEllipse (p.x - glow, p.y - glow, 2.0f * glow, 2.0f * glow);

    const auto body = active ? 12.0f : 10.0f;
    g.setColour (dragging ? Palette::yellow : Palette::gold);
    g.fillEllipse (p.x - body, p.y - body, 2.0f * body, 2.0f * body);

    const auto core = 0.6f * body;
    g.setColour (Palette::yellow);
    g.fillEllipse (p.x - core, p.y - core, 2.0f * core, 2.0f * core);

    g.setColour (juce::Colours::white.withAlpha (dragging ? 1.0f : 0.8f));
    g.drawEllipse (p.x - body, p.y - body, 2.0f * body, 2.0f * body, active ? 3.0f : 2.0f);
}
