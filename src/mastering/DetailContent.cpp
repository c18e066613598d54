/*
 * Paints the opaque background of a detail window in one of four header styles, chosen at
 * construction. The two banded styles share one painter and differ only by a ridge line; open and
 * compact paint a plain vertical gradient. Each painter fills the whole area first, then draws the
 * gold title and grey subtitle through a shared helper, then any separators.
 */
#include "mastering/DetailContent.h"

#include "mastering/Palette.h"

namespace
{
    void separator (juce::Graphics& g, int y, int w, juce::Colour colour)
    {
        // The line runs from x = 20 to w - 20 and is drawn only when that end lies past the start,
        // so nothing appears for w of 40 or less, and w = 41 draws one pixel.
        if (w - 20 > 20)
        {
            g.setColour (colour);
            g.drawHorizontalLine (y, 20.0f, (float) (w - 20));
        }
    }

    struct TitleLayout
    {
        float titleHeight;
        juce::Rectangle<int> titleArea;
        float subtitleHeight;
        juce::Rectangle<int> subtitleArea;
    };

    void titles (juce::Graphics& g, const juce::String& title, const juce::String& subtitle, const TitleLayout& at)
    {
        g.setColour (Palette::gold);
        g.setFont (juce::Font (at.titleHeight, juce::Font::bold));
        g.drawText (title, at.titleArea, juce::Justification::centred, true);
        g.setColour (Palette::textGrey);
        g.setFont (juce::Font (at.subtitleHeight));
        g.drawText (subtitle, at.subtitleArea, juce::Justification::centred, true);
    }

    void verticalGradient (juce::Graphics& g, juce::Colour top, juce::Colour bottom, int w, int h)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
        g.fillRect (0, 0, w, h);
    }
} // namespace

DetailContent::DetailContent (Header h, const juce::String& t, const juce::String& s, int width, int height)
    : header (h), title (t), subtitle (s)
{
    // Every painter fills the full width and height, which is why declaring the component opaque
    // is correct here.
    setOpaque (true);
    setSize (width, height);
}

void DetailContent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // There is no default case, so compilers that check switch coverage can flag a new Header
    // value that is not handled here.
    switch (header)
    {
        case Header::banded:
        case Header::bandedRidged:
            paintBanded (g, w, h);
            break;
        case Header::open:
            paintOpen (g, w, h);
            break;
        case Header::compact:
            paintCompact (g, w, h);
            break;
    }
}

void DetailContent::paintBanded (juce::Graphics& g, int w, int h) const
{
    juce::ColourGradient body (juce::Colour (0xff1a1a1e), 0.0f, 0.0f, juce::Colour (0xff0d0d0f), 0.0f, (float) h, false);
    body.addColour (0.3, juce::Colour (0xff18181c));
    body.addColour (0.7, juce::Colour (0xff111114));
    g.setGradientFill (body);
    g.fillRect (0, 0, w, h);

    g.setColour (juce::Colour (0xff2a2a30));
    g.drawHorizontalLine (0, 0.0f, (float) w);

    // The band is 50 high, cut down to h when the content is shorter than that.
    const auto band = juce::jmin (h, 50);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222228), 0.0f, 0.0f, juce::Colour (0xff18181c), 0.0f, (float) band, false));
    g.fillRect (0, 0, w, band);

    // The subtitle's area runs from 18 to 68, so centring puts it at about 43, below the title
    // centred at 25 in its 0..50 area.
    titles (g, title, subtitle, { 18.0f, { 0, 0, w, 50 }, 10.0f, { 0, 18, w, 50 } });

    separator (g, 50, w, juce::Colour (0xff3a3a40));
    // The ridge is the one pixel directly under the separator at y = 50.
    if (header == Header::bandedRidged)
        separator (g, 51, w, juce::Colour (0xff0a0a0c));
}

void DetailContent::paintOpen (juce::Graphics& g, int w, int h) const
{
    verticalGradient (g, juce::Colour (0xff1a1a1e), juce::Colour (0xff0d0d0f), w, h);

    // The title fills y 10..35 and the subtitle 32..47, both above the separator at 55.
    titles (g, title, subtitle, { 18.0f, { 0, 10, w, 25 }, 10.0f, { 0, 32, w, 15 } });

    separator (g, 55, w, juce::Colour (0xff3a3a40));
}

void DetailContent::paintCompact (juce::Graphics& g, int w, int h) const
{
    verticalGradient (g, juce::Colour (0xff1a1a1e), juce::Colour (0xff0d0d0f), w, h);

    titles (g, title, subtitle, { 16.0f, { 0, 8, w, 20 }, 9.0f, { 0, 26, w, 14 } });
}
