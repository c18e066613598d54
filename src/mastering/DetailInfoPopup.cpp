/*
 * Draws an info bubble: a rounded dark panel edged in gold, a close cross at the top right, a bold
 * title beside the cross and wrapped body text below it. A click anywhere on the bubble calls
 * onDismiss.
 */
#include "mastering/DetailInfoPopup.h"

#include "mastering/Palette.h"

DetailInfoPopup::DetailInfoPopup (const juce::String& t, const juce::String& x)
    : title (t), text (x)
{
    // The bubble is not opaque because the rounded corners and the 2-pixel margin are left
    // unpainted.
    setOpaque (false);
}

DetailInfoPopup::~DetailInfoPopup() = default;

void DetailInfoPopup::mouseDown (const juce::MouseEvent&)
{
    // The owner deletes the bubble from inside this call, and the std::function
    // with it: run a copy, and touch nothing of this object afterwards.
    if (auto dismiss = onDismiss)
        dismiss();
}

void DetailInfoPopup::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The panel is inset 2 pixels so the 1.5-pixel border is not cut off at the edges. Its sizes
    // are floored at 0, so a bubble smaller than 4 pixels gets an empty rectangle.
    const juce::Rectangle<float> r (2.0f, 2.0f, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h - 4));

    g.setColour (juce::Colour (0xff1f1f24));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (Palette::gold);
    g.drawRoundedRectangle (r, 6.0f, 1.5f);

    // The cross spans 9..17 from the top and from the panel's right edge; it is only drawn, and
    // the click is handled by the whole bubble.
    const auto right = r.getRight();
    g.drawLine (right - 17.0f, 9.0f, right - 9.0f, 17.0f, 1.5f);
    g.drawLine (right - 9.0f, 9.0f, right - 17.0f, 17.0f, 1.5f);

    const auto t = juce::jmax (0, w - 20);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The title area is w - 20 minus another 20 for the cross: for w = 200 the title gets 160
    // pixels, at most 18 high.
    g.drawText (title, juce::Rectangle<int> (10, 10, t - juce::jmin (t, 20), juce::jmin (juce::jmax (0, h - 20), 18)), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (11.0f));
    g.setColour (juce::Colour (0xfff5f5f5));
    // The body starts at y = 30, below the title, and drawFittedText fits it into at most 4 lines.
    g.drawFittedText (text, juce::Rectangle<int> (10, 30, juce::jmax (0, w - 20), juce::jmax (0, h - 40)), juce::Justification::topLeft, 4);
}
