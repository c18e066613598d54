/*
 * Draws a sketch of the bass enhancer's effect. The static responseDb turns crossover, amount and
 * harmonics into a dB figure per frequency, and curvePoints samples it across the plot. paint lays
 * the grid, the crossover line, the filled and stroked curve and the labels over a rounded panel,
 * all through the same xForFrequency and yForDb mapping.
 */
#include "mastering/FrequencyDisplay.h"

#include "mastering/Palette.h"

#include <cmath>

namespace
{
    const float lowestLog = std::log10 (20.0f);
    const float highestLog = std::log10 (20000.0f);

    // A Gaussian bump in e, the distance in octaves from a harmonic: it is 1 at e = 0 and narrows
    // as width grows.
    float peak (float e, float width) noexcept { return std::exp (-width * e * e); }
} // namespace

FrequencyDisplay::FrequencyDisplay()
{
    setOpaque (false);
}

void FrequencyDisplay::setMember (float& member, float value)
{
    if (member != value)
    {
        member = value;
        repaint();
    }
}

void FrequencyDisplay::setCrossover (float hz) { setMember (crossover, hz); }
void FrequencyDisplay::setAmount (float a) { setMember (amount, a); }
void FrequencyDisplay::setHarmonics (float k) { setMember (harmonics, k); }

// Piecewise in r = f / crossover. Below half the crossover the boost rises as a square, to
// 8·amount at r = 0.5; e.g. amount 0.5, crossover 80 Hz and f 40 Hz give 4 dB.
float FrequencyDisplay::responseDb (float f, float c, float a, float k) noexcept
{
    const auto r = f / c;

    if (r < 0.5f)
        return 8.0f * a * (2.0f * r) * (2.0f * r);

    // Up to the crossover it climbs a quarter sine from 8·amount to 12·amount.
    if (r < 1.0f)
        return 8.0f * a + 4.0f * a * std::sin ((r - 0.5f) * 2.0f * 1.5708f);

    // Just above the crossover, m rises from 0 at r = 1 to 1 at r = 1.5. This trims the boost by
    // up to 30 % while the harmonics term grows to 5·harmonics dB.
    if (r < 1.5f)
    {
        const auto m = 0.5f - 0.5f * std::cos ((r - 1.0f) * 2.0f * 3.14159f);
        return 12.0f * a * (1.0f - 0.3f * m) + 10.0f * k * m * 0.5f;
    }

    // From 1.5× the crossover on, bumps sit at the 2nd to 5th harmonics, where e is 0, over a base
    // that falls with every octave. More harmonics weakens the 2nd and strengthens the others.
    const auto e = [f, c] (float harmonic) { return std::abs (std::log2 (f / (harmonic * c))); };
    const auto base = 10.0f * a * 0.4f * std::exp (-0.8f * std::log2 (r));
    const auto s = (1.0f - 0.3f * k) * peak (e (2.0f), 4.0f)
                   + 0.7f * (0.4f * k + 0.3f) * peak (e (3.0f), 5.0f)
                   + 0.5f * k * 0.5f * peak (e (4.0f), 6.0f)
                   + 0.35f * k * 0.4f * peak (e (5.0f), 7.0f);
    auto d = base + 10.0f * k * 0.8f * s;

    // Above five times the crossover the whole figure fades with scale 3·crossover: at 8× it is
    // multiplied by e⁻¹.
    if (f > 5.0f * c)
        d *= std::exp (-(f - 5.0f * c) / (3.0f * c));

    return d;
}

float FrequencyDisplay::xForFrequency (float f, float w) noexcept
{
    return 4.0f + (std::log10 (f) - lowestLog) / (highestLog - lowestLog) * w;
}

float FrequencyDisplay::yForDb (float db, float h) noexcept
{
    // -24 dB lands on the bottom edge (4 + h) and +6 dB on the top (4); e.g. 0 dB sits at 4 +
    // 0.2·h.
    return 4.0f + (1.0f - (db + 24.0f) / 30.0f) * h;
}

std::vector<juce::Point<float>> FrequencyDisplay::curvePoints() const
{
    const auto w = (float) juce::jmax (0, getWidth() - 8);
    const auto h = (float) juce::jmax (0, getHeight() - 8);

    std::vector<juce::Point<float>> points;
    for (int px = 0; (float) px < w; px += 2)
    {
        // As px/w runs from 0 to 1, f runs from 20 Hz to 20 kHz on the same log axis as
        // xForFrequency. Values outside -24..+6 dB are clamped to the plot's edges.
        const auto f = 20.0f * std::pow (1000.0f, (float) px / w);
        points.emplace_back ((float) px + 4.0f, juce::jlimit (4.0f, h + 4.0f, yForDb (responseDb (f, crossover, amount, harmonics), h)));
    }
    return points;
}

void FrequencyDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) juce::jmax (0, getWidth() - 8);
    const auto h = (float) juce::jmax (0, getHeight() - 8);

    g.setColour (Palette::background);
    g.fillRoundedRectangle (4.0f, 4.0f, w, h, 6.0f);

    g.setColour (Palette::border.withAlpha (0.15f));
    for (auto f : { 32.0f, 64.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f })
        g.drawLine (xForFrequency (f, w), 4.0f, xForFrequency (f, w), h + 4.0f, 0.5f);
    for (auto db : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
        g.drawLine (4.0f, yForDb (db, h), w + 4.0f, yForDb (db, h), 0.5f);

    const auto zeroY = yForDb (0.0f, h);
    g.setColour (Palette::border.withAlpha (0.5f));
    g.drawLine (4.0f, zeroY, w + 4.0f, zeroY, 1.5f);

    const auto crossoverX = xForFrequency (crossover, w);
    g.setColour (Palette::gold.withAlpha (0.6f));
    g.drawLine (crossoverX, 4.0f, crossoverX, h + 4.0f, 2.0f);

    const auto points = curvePoints();
    if (! points.empty())
    {
        juce::Path curve;
        curve.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            curve.lineTo (points[i]);

        // The fill copies the curve and closes it along the 0 dB line, so it shades between the
        // curve and zero.
        auto area = curve;
        area.lineTo (w + 4.0f, zeroY);
        area.lineTo (4.0f, zeroY);
        area.closeSubPath();

        juce::ColourGradient fill (Palette::cyan.withAlpha (0.2f), 4.0f, 0.0f, Palette::gold.withAlpha (0.15f), w + 4.0f, 0.0f, false);
        fill.addColour (0.3, Palette::cyan.withAlpha (0.18f));
        fill.addColour (0.5, juce::Colour (0xff40a080).withAlpha (0.12f));
        fill.addColour (0.7, Palette::gold.withAlpha (0.1f));
        g.setGradientFill (fill);
        g.fillPath (area);

        // A wide, faint stroke under the 2-pixel line gives the curve a glow.
        g.setGradientFill (juce::ColourGradient (Palette::cyan.withAlpha (0.3f), 4.0f, 0.0f, Palette::gold.withAlpha (0.3f), w + 4.0f, 0.0f, false));
        g.strokePath (curve, juce::PathStrokeType (4.0f));

        juce::ColourGradient line (Palette::cyan, 4.0f, 0.0f, Palette::gold, w + 4.0f, 0.0f, false);
        line.addColour (0.4, Palette::cyan.brighter (0.2f));
        line.addColour (0.6, Palette::gold.darker (0.1f));
        g.setGradientFill (line);
        g.strokePath (curve, juce::PathStrokeType (2.0f));
    }

    g.setColour (Palette::textGrey);
    g.setFont (juce::Font (9.0f));
    const std::pair<float, const char*> labels[] = { { 32.0f, "32" }, { 125.0f, "125" }, { 500.0f, "500" }, { 2000.0f, "2k" }, { 8000.0f, "8k" } };
    // Each label is 30 pixels wide, centred on its frequency, with its bottom on the plot's bottom
    // edge.
    for (auto [f, text] : labels)
        g.drawText (text, (int) (xForFrequency (f, w) - 15.0f), (int) (h + 4.0f) - 12, 30, 12, juce::Justification::centred, false);

    g.setColour (Palette::border.withAlpha (0.5f));
    g.drawRoundedRectangle (4.0f, 4.0f, w, h, 6.0f, 1.0f);
}
