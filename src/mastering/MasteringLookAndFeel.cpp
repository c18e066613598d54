/*
 * Draws the editor's controls in a dark and gold style by overriding LookAndFeel_V4 callbacks.
 * Each callback paints one control into the Graphics context JUCE passes it, in that control's
 * local coordinates. Helpers in the anonymous namespace build vertical gradients, clamp
 * rounded-rectangle sizes, make bold kerned fonts and paint the thumb shared by both linear slider
 * styles. The constructor sets the colour IDs that JUCE and these callbacks look up later. The two
 * static ramps turn a slider's 0..1 proportion into fill and thumb shades. The callbacks keep no
 * state between calls, so no call order is required.
 */
#include "mastering/MasteringLookAndFeel.h"

#include "mastering/Palette.h"

namespace
{
    using juce::Colour;
    using juce::ColourGradient;
    using juce::Graphics;

    const Colour white { 0xffffffff };
    const Colour black { 0xff000000 };
    const Colour lightText { 0xfff5f5f5 };
    const Colour buttonBase { 0xff1f1f24 };

    // Gradient running straight down the column x, with the top colour at y0 and the bottom colour
    // at y1; the false makes it linear rather than radial.
    ColourGradient vertical (Colour top, float x, float y0, Colour bottom, float y1)
    {
        return ColourGradient (top, x, y0, bottom, x, y1, false);
    }

    // A negative width or height, as from a control smaller than its inset, is clamped to 0 before
    // drawing.
    void fillRounded (Graphics& g, float x, float y, float w, float h, float corner)
    {
        g.fillRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), corner);
    }

    void outlineRounded (Graphics& g, float x, float y, float w, float h, float corner, float thickness)
    {
        g.drawRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), corner, thickness);
    }

    juce::Font boldFont (float height, float kerning)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }

    // The view switch is recognised only as a TextButton whose text is exactly "SIMPLE VIEW", so
    // changing that text changes how it is drawn here.
    bool isSimpleViewButton (const juce::Button& b)
    {
        return dynamic_cast<const juce::TextButton*> (&b) != nullptr && b.getButtonText() == "SIMPLE VIEW";
    }

    /** The thumb of a linear slider: shadow, shaded body, shine and rim. */
    void drawSliderThumb (Graphics& g, float cx, float cy, float diameter, float n, float shineX, float shineY, float shineSize)
    {
        // Top-left corner of the thumb's bounding square, so (cx, cy) is the thumb's centre.
        const auto bx = cx - diameter * 0.5f;
        const auto by = cy - diameter * 0.5f;
        const auto base = MasteringLookAndFeel::sliderThumbColour (n);

        g.setColour (black.withAlpha (0.5f));
        // Drop shadow offset 1 px right and 2 px down.
        g.fillEllipse (bx + 1.0f, by + 2.0f, diameter, diameter);

        g.setGradientFill (vertical (base.brighter (0.3f), cx, by, base.darker (0.3f), by + diameter));
        g.fillEllipse (bx, by, diameter, diameter);

        // The shine grows more opaque as the value rises, from alpha 0.1 at n = 0 to 0.25 at n =
        // 1.
        g.setColour (white.withAlpha (0.1f + 0.15f * n));
        g.fillEllipse (bx + shineX, by + shineY, shineSize, shineSize);

        g.setColour (black.withAlpha (0.3f));
        g.drawEllipse (bx, by, diameter, diameter, 1.0f);
    }
} // namespace

// These are the colours JUCE's stock drawing looks up, and the ones read back by findColour here,
// such as drawLabel's text colour and drawLinearSlider's transparency check. A component can still
// override any of them for itself.
MasteringLookAndFeel::MasteringLookAndFeel()
{
    setColour (juce::Slider::backgroundColourId, Palette::background);
    setColour (juce::Slider::trackColourId, Palette::border);
    setColour (juce::Slider::thumbColourId, Palette::gold);
    setColour (juce::Label::textColourId, lightText);
    setColour (juce::TextButton::buttonColourId, buttonBase);
    setColour (juce::TextButton::textColourOffId, lightText);
    setColour (juce::TextButton::textColourOnId, Palette::gold);
    setColour (juce::ComboBox::backgroundColourId, buttonBase);
    setColour (juce::ComboBox::textColourId, lightText);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, lightText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::gold.withAlpha (0.2f));
}

// Each channel ramps linearly from (180, 130, 30) at n = 0 to (255, 215, 50) at n = 1, and the int
// casts truncate. For example, n = 0.5 gives (217, 172, 40). Both callers in this file clamp n to
// 0..1 with jlimit first, which keeps every channel within a byte.
juce::Colour MasteringLookAndFeel::sliderFillColour (float n)
{
    return Colour ((juce::uint8) (180 + (int) (75.0f * n)),
                   (juce::uint8) (130 + (int) (85.0f * n)),
                   (juce::uint8) (30 + (int) (20.0f * n)));
}

// Ramps from the grey (30, 30, 30) at n = 0 to (255, 215, 60) at n = 1, so the thumb turns from
// dark grey to gold as the value rises. For example, n = 0.5 gives (142, 122, 45).
juce::Colour MasteringLookAndFeel::sliderThumbColour (float n)
{
    return Colour ((juce::uint8) (30 + (int) (225.0f * n)),
                   (juce::uint8) (30 + (int) (185.0f * n)),
                   (juce::uint8) (30 + (int) (30.0f * n)));
}

void MasteringLookAndFeel::drawButtonBackground (Graphics& g, juce::Button& button, const Colour& backgroundColour, bool isMouseOver, bool isButtonDown)
{
    // Inner size after a 2 px inset on every side; a button under 4 px in either dimension gets 0.
    const auto iw = (float) juce::jmax (0, button.getWidth() - 4);
    const auto ih = (float) juce::jmax (0, button.getHeight() - 4);

    if (! isButtonDown)
    {
        // The six overlapping layers form a soft shadow. Step 6 is the largest and darkest layer:
        // alpha 0.12, 3 px lower and 2.4 px wider than the body. Step 1 is the smallest and
        // lightest, at alpha 0.02.
        for (int step = 6; step >= 1; --step)
        {
            const auto s = (float) step;
            g.setColour (black.withAlpha (0.12f * s / 6.0f));
            fillRounded (g, 2.5f - 0.2f * s, 2.0f + 0.5f * s, iw + 0.4f * s, ih + 0.4f * s, 6.0f + 0.5f * s);
        }

        // Only the view switch keeps its own colour, so it stands apart from the rest.
        auto base = buttonBase;
        // On the view switch, a fully transparent background colour still falls back to
        // buttonBase.
        if (isSimpleViewButton (button) && backgroundColour.getAlpha() != 0)
            base = backgroundColour;

        // Hovering brightens the top of the body. The stops at 0.4 and 0.6 keep the middle band
        // close to the base colour.
        ColourGradient body = vertical (base.brighter (isMouseOver ? 0.15f : 0.08f), 2.0f, 2.0f, base.darker (0.15f), ih + 2.0f);
        body.addColour (0.4, base.brighter (0.02f));
        body.addColour (0.6, base.darker (0.02f));
        g.setGradientFill (body);
        fillRounded (g, 2.0f, 2.0f, iw, ih, 6.0f);

        // The gloss covers the top 40% of the body and fades to fully transparent at 35% of its
        // height.
        g.setGradientFill (vertical (white.withAlpha (isMouseOver ? 0.15f : 0.08f), 2.0f, 2.0f, white.withAlpha (0.0f), 0.35f * ih + 2.0f));
        fillRounded (g, 2.0f, 2.0f, iw, juce::jmax (0.0f, 0.4f * ih), 6.0f);
    }
    else
    {
        // A pressed button loses the shadow and gloss. It gets a darker panel gradient, shifted 1
        // px down, with a dark inner outline.
        g.setGradientFill (vertical (Palette::panel.darker (0.2f), 2.0f, 2.0f, Palette::panel.darker (0.05f), ih + 2.0f));
        fillRounded (g, 2.0f, 3.0f, iw, ih, 6.0f);
        g.setColour (black.withAlpha (0.35f));
        outlineRounded (g, 3.0f, 4.0f, iw - 2.0f, ih - 2.0f, 5.0f, 2.0f);
    }

    // Hovering draws two gold rings: a 1.5 px ring on the body edge and a fainter one about 1.5 px
    // outside it.
    if (isMouseOver)
    {
        g.setColour (Palette::gold.withAlpha (0.8f));
        outlineRounded (g, 2.0f, 2.0f, iw, ih, 6.0f, 1.5f);
        g.setColour (Palette::gold.withAlpha (0.25f));
        outlineRounded (g, 0.5f, 0.5f, iw + 3.0f, ih + 3.0f, 7.5f, 2.0f);
    }
    else
    {
        g.setColour (Palette::mid.withAlpha (0.2f));
        outlineRounded (g, 2.0f, 2.0f, iw, ih, 6.0f, 1.0f);
    }

    // Every button that is not a ToggleButton gets an accent bar on its left edge. The bar is 3 px
    // wide, starts 8 px down and is 12 px shorter than the body. For example, a 30 px high button
    // has ih = 26 and a 14 px bar.
    if (dynamic_cast<juce::ToggleButton*> (&button) == nullptr)
    {
        const auto bh = juce::jmax (0.0f, ih - 12.0f);
        g.setGradientFill (vertical (Palette::yellow, 2.0f, 8.0f, Palette::goldDark, bh + 8.0f));
        fillRounded (g, 2.0f, 8.0f, 3.0f, bh, 1.5f);

        if (isMouseOver)
        {
            g.setColour (Palette::gold.withAlpha (0.4f));
            fillRounded (g, 1.0f, 8.0f, 5.0f, bh, 2.0f);
        }
    }
}

// drawButtonText below draws with its own 11-point font, not this 12-point one.
juce::Font MasteringLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return boldFont (12.0f, 0.15f);
}

void MasteringLookAndFeel::drawButtonText (Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown)
{
    g.setFont (boldFont (11.0f, 0.12f));

    Colour colour = lightText;
    // The text colour is chosen by priority. The view switch is always dark text on its own
    // colour; otherwise pressed text is yellow, hovered text is white, and all other text is light
    // grey.
    if (button.getButtonText() == "SIMPLE VIEW")
        colour = Colour (0xff1a1a1a);
    else if (isButtonDown)
        colour = Palette::yellow;
    else if (isMouseOver)
        colour = white;

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The text box starts at x = 8 and is 12 px narrower than the button, which keeps it clear of
    // the accent bar. For example, a 100 px button gives an 88 px box.
    const auto tw = juce::jmax (0, juce::jmax (0, w - 8) - 4);

    // A half-black copy 1 px right and down is drawn first, so the real text lands on top of its
    // own shadow.
    g.setColour (black.withAlpha (0.5f));
    g.drawText (button.getButtonText(), 9, 1, tw, h, juce::Justification::centred, true);
    g.setColour (colour);
    g.drawText (button.getButtonText(), 8, 0, tw, h, juce::Justification::centred, true);
}

void MasteringLookAndFeel::drawToggleButton (Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool)
{
    // A toggle with no text draws nothing at all, not even the switch.
    if (button.getButtonText().isEmpty())
        return;

    const auto on = button.getToggleState();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Top of the 16 px switch track, which centres the track vertically; for example, h = 24 gives
    // y0 = 4.
    const auto y0 = 0.5f * h - 8.0f;

    g.setColour (black.withAlpha (0.5f));
    g.fillRoundedRectangle (5.0f, y0 + 2.0f, 32.0f, 16.0f, 8.0f);

    if (on)
        g.setGradientFill (vertical (Palette::gold.brighter (0.1f), 4.0f, y0, Palette::goldDark, y0 + 16.0f));
    else
        g.setGradientFill (vertical (Palette::border.darker (0.5f), 4.0f, y0, Palette::border.darker (0.3f), y0 + 16.0f));
    g.fillRoundedRectangle (4.0f, y0, 32.0f, 16.0f, 8.0f);

    g.setColour (black.withAlpha (0.4f));
    g.drawRoundedRectangle (5.0f, y0 + 1.0f, 30.0f, 14.0f, 7.0f, 1.0f);

    if (isMouseOver)
    {
        g.setColour (Palette::gold.withAlpha (0.4f));
        g.drawRoundedRectangle (3.0f, y0 - 1.0f, 34.0f, 18.0f, 9.0f, 1.5f);
    }

    g.setColour (on ? Palette::yellow.withAlpha (0.6f) : Palette::border.withAlpha (0.3f));
    g.drawRoundedRectangle (4.0f, y0, 32.0f, 16.0f, 8.0f, 1.0f);

    // The 12 px knob's left edge is at 6 when off and 22 when on. Either way it sits 2 px inside
    // the end of the 32 px track, which spans x 4 to 36.
    const auto kx = on ? 22.0f : 6.0f;
    const auto ky = y0 + 2.0f;
    g.setColour (black.withAlpha (0.4f));
    g.fillEllipse (kx + 1.0f, ky + 1.0f, 12.0f, 12.0f);
    g.setGradientFill (vertical (white, kx + 6.0f, ky, Colour (0xffc0c0c0), ky + 12.0f));
    g.fillEllipse (kx, ky, 12.0f, 12.0f);
    g.setColour (white.withAlpha (0.9f));
    // Small oval highlight near the knob's upper left.
    g.fillEllipse (kx + 2.4f, ky + 1.8f, 4.8f, 3.6f);
    g.setColour (Colour (0xffa0a0a0));
    g.drawEllipse (kx, ky, 12.0f, 12.0f, 0.5f);

    g.setFont (boldFont (12.0f, 0.08f));
    g.setColour (on ? Palette::yellow : lightText);
    // The label starts at x = 42, just right of the switch, and is not shortened with ellipses
    // when too long.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (42.0f, 0.0f, w - 42.0f, h), juce::Justification::centredLeft, false);
}

void MasteringLookAndFeel::drawLabel (Graphics& g, juce::Label& label)
{
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);

    // Text area is the label's bounds minus the border from getLabelBorderSize.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Allows as many lines as fit the area's height at this font, and at least 1. For example, a
    // 40 px area with a 14 px font allows 2 lines.
    g.drawFittedText (label.getText(),
                      area,
                      label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void MasteringLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // A transparent thumb colour suppresses all drawing of the slider. The constructor's default
    // is gold, so only components that set it transparent are hidden.
    if (slider.findColour (juce::Slider::thumbColourId).isTransparent())
        return;

    // Every style other than plain horizontal or vertical is drawn by LookAndFeel_V4 unchanged.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto fw = (float) width;
    const auto fh = (float) height;
    const Colour trackDark (0xff1a1a1a);
    const Colour trackWarm (0xff3a3020);

    if (style == juce::Slider::LinearHorizontal)
    {
        // The proportion comes from the thumb's pixel position and is clamped so the colour ramps
        // stay in range. For example, x = 0, width 200 and sliderPos 150 give n = 0.75.
        const auto n = juce::jlimit (0.0f, 1.0f, (sliderPos - fx) / fw);
        const auto cy = fy + 0.5f * fh;
        // The track is inset 8 px at each end and is 14 px tall, centred on cy.
        const auto x0 = fx + 8.0f;
        const auto tw = fw - 16.0f;
        const auto ty = cy - 7.0f;

        g.setColour (black.withAlpha (0.5f));
        fillRounded (g, x0 + 1.0f, ty + 2.0f, tw, 14.0f, 7.0f);

        ColourGradient track (trackDark, x0, ty, trackWarm, x0 + tw, ty, false);
        track.addColour (0.5, Colour (0xff252520));
        g.setGradientFill (track);
        fillRounded (g, x0, ty, tw, 14.0f, 7.0f);

        g.setColour (black.withAlpha (0.3f));
        outlineRounded (g, x0 + 1.0f, ty + 1.0f, tw - 2.0f, 12.0f, 6.0f, 1.0f);

        // The fill end and thumb follow n across the inset track, not sliderPos itself, so both
        // stay on the track. For example, width 200 gives tw = 184, and n = 0.75 puts tx at x0 +
        // 138.
        const auto tx = x0 + n * tw;
        // The fill is skipped below 1%. Above 30%, a gold glow is added whose alpha grows with n,
        // reaching 0.075 at n = 0.5.
        if (n > 0.01f)
        {
            g.setGradientFill (ColourGradient (trackDark, x0, ty, sliderFillColour (n), tx, ty, false));
            fillRounded (g, x0, ty, tx - x0, 14.0f, 7.0f);

            if (n > 0.3f)
            {
                g.setColour (Palette::gold.withAlpha (0.15f * n));
                fillRounded (g, x0 - 2.0f, ty - 2.0f, tx - x0 + 4.0f, 18.0f, 9.0f);
            }
        }

        drawSliderThumb (g, tx, cy, 26.0f, n, 5.2f, 2.6f, 15.6f);
        return;
    }

    const auto p = sliderPos;
    // Vertical sliders grow upward, so n is 1 when p is at the top (y) and 0 at the bottom edge.
    // Here the thumb and fill use p directly, not a position rescaled to the inset track.
    const auto n = juce::jlimit (0.0f, 1.0f, 1.0f - (p - fy) / fh);
    const auto cx = fx + 0.5f * fw;
    const auto tx0 = cx - 5.0f;
    const auto t0 = fy + 8.0f;
    const auto th = fh - 16.0f;
    const auto t1 = t0 + th;

    g.setColour (black.withAlpha (0.5f));
    fillRounded (g, tx0 + 1.0f, t0 + 1.0f, 10.0f, th, 5.0f);

    g.setGradientFill (vertical (trackDark, tx0 + 5.0f, t1, trackWarm, t0));
    fillRounded (g, tx0, t0, 10.0f, th, 5.0f);

    g.setColour (black.withAlpha (0.3f));
    outlineRounded (g, tx0 + 0.5f, t0 + 0.5f, 9.0f, th - 1.0f, 5.0f, 1.0f);

    // The fill runs from the track bottom t1 up to the thumb centre and is drawn only when it
    // would be more than 2 px tall.
    if (t1 - p > 2.0f)
    {
        g.setGradientFill (vertical (trackDark, tx0 + 5.0f, t1, sliderFillColour (n), p));
        fillRounded (g, tx0, p, 10.0f, t1 - p, 5.0f);
    }

    // The vertical thumb is smaller than the horizontal one (20 px against 26 px), with its own
    // shine placement.
    drawSliderThumb (g, cx, p, 20.0f, n, 3.0f, 1.4f, 14.0f);
}

void MasteringLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float p, float a0, float a1, juce::Slider&)
{
    // The dial fits a box inset 2 px on each side, and its radius is half the smaller side.
    const auto iw = (float) juce::jmax (0, width - 4);
    const auto ih = (float) juce::jmax (0, height - 4);
    const auto r = 0.5f * juce::jmin (iw, ih);
    const auto cx = (float) x + 2.0f + 0.5f * iw;
    const auto cy = (float) y + 2.0f + 0.5f * ih;
    // The pointer angle is interpolated between the start and end angles; for example, a0 = -2.4,
    // a1 = 2.4 and p = 0.25 give -1.2 radians.
    const auto angle = a0 + p * (a1 - a0);

    const auto r1 = 0.95f * r;
    // Six shadow discs, offset 3 px right and down. The widest (s = 8) is also the darkest, at
    // alpha 0.08, and they overlap to soften the edge.
    for (auto s : { 8.0f, 6.5f, 5.0f, 3.5f, 2.0f, 0.5f })
    {
        g.setColour (black.withAlpha (0.01f * s));
        g.fillEllipse (cx - r1 + 3.0f - s, cy - r1 + 3.0f - s, 2.0f * r1 + 2.0f * s, 2.0f * r1 + 2.0f * s);
    }

    const auto r2 = 0.92f * r;
    const juce::PathStrokeType thin (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    // The full arc from a0 to a1 is drawn first as the empty track at 92% of the radius. The value
    // arc from a0 to angle goes over it and is skipped below 1%.
    track.addCentredArc (cx, cy, r2, r2, 0.0f, a0, a1, true);
    g.setColour (Palette::background.darker (0.3f));
    g.strokePath (track, thin);

    if (p > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r2, r2, 0.0f, a0, angle, true);
        g.setGradientFill (ColourGradient (Palette::yellow, cx - r2, cy, Palette::goldDark, cx + r2, cy, false));
        // The 4 px gradient stroke is overlaid by a wider, translucent 8 px gold stroke, which
        // reads as a glow around it.
        g.strokePath (value, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Palette::gold.withAlpha (0.4f));
        g.strokePath (value, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The knob body has 70% of the dial radius. The extra stops at 0.4 and 0.6 give it a bevelled
    // band across the middle.
    const auto k = 0.7f * r;
    ColourGradient body = vertical (Palette::mid.brighter (0.2f), cx, cy - k, Palette::border.darker (0.4f), cy + k);
    body.addColour (0.4, Palette::mid);
    body.addColour (0.6, Palette::border);
    g.setGradientFill (body);
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

    // A radial highlight centred up and left of the knob centre, fading out toward the middle.
    const auto q = 0.8f * k;
    g.setGradientFill (ColourGradient (white.withAlpha (0.25f), cx - 0.3f * k, cy - 0.5f * k, white.withAlpha (0.0f), cx, cy + 0.3f * k, true));
    g.fillEllipse (cx - q, cy - 1.1f * q, 1.6f * q, 1.2f * q);

    // The centre cap has 35% of the knob radius, and the pointer stops at its edge.
    const auto c = 0.35f * k;
    g.setGradientFill (vertical (Palette::background.darker (0.5f), cx, cy - 0.5f * c, Palette::background, cy + c));
    g.fillEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c);
    g.setColour (Palette::border.darker (0.3f));
    g.drawEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c, 1.0f);

    const auto l = 0.85f * k;
    const auto rotation = juce::AffineTransform::rotation (angle);
    juce::Path pointer;
    // The pointer is built pointing straight up from y = -l to y = -c, that is from near the knob
    // rim to the cap edge. It is then rotated by angle about the origin and moved to the centre.
    // Its shadow copy is moved one pixel further right and down.
    pointer.addRoundedRectangle (-1.5f, -l, 3.0f, l - c, 1.5f);
    g.setColour (black.withAlpha (0.4f));
    g.fillPath (pointer, rotation.translated (cx + 1.0f, cy + 1.0f));
    g.setColour (Palette::gold);
    g.fillPath (pointer, rotation.translated (cx, cy));

    juce::Path highlight;
    // The highlight starts 2 px inside the pointer's tip and runs for 60% of the pointer's length.
    highlight.addRoundedRectangle (-0.75f, 2.0f - l, 1.5f, 0.6f * (l - c), 0.75f);
    g.setColour (Palette::yellow.withAlpha (0.6f));
    g.fillPath (highlight, rotation.translated (cx, cy));

    g.setColour (Palette::border.brighter (0.3f).withAlpha (0.5f));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.5f);
}
