/*
 * Shows the processor's ten EQ bands as a response graph above a row of gain sliders and Q knobs,
 * with high-pass and shelf controls along the bottom. Each band control writes its value into the
 * processor, has that band recomputed, saves, and repaints the graph at once. The graph keeps a
 * copy of the gains and Qs it last painted. The window's 33 ms display timer compares that copy
 * with the processor and repaints only on a difference, so changes made elsewhere also appear. The
 * curve sums one Gaussian bump per band, measured in octaves from the band's centre.
 */
#include "mastering/EQDetailWindow.h"

#include "dsp/StageCoefficients.h"
#include "mastering/DetailContent.h"
#include "mastering/Palette.h"

#include <algorithm>
#include <vector>
#include <cmath>

namespace
{
    // Column captions only; the graph's grid lines and dots take their frequencies from
    // stages::eqBandCentres.
    const char* const bandTexts[] = { "31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K" };
    constexpr double defaultQ = 1.41; // the processor's own starting width

    // The graph's x axis is logarithmic from 20 Hz to 20 kHz, spanning three decades.
    const float lowestLog = std::log10 (20.0f);
    const float highestLog = std::log10 (20000.0f);

    float xForFrequency (float f, float w) noexcept
    {
        // The frequency is clamped to the axis, then mapped. Example: 1 kHz at width 660 gives (3
        // - 1.301) / 3 × 660 ≈ 374.
        return (std::log10 (juce::jlimit (20.0f, 20000.0f, f)) - lowestLog) / (highestLog - lowestLog) * w;
    }

    // 0 dB sits in the middle, and ±12 dB sit 0.45 of the height away, leaving a 5% margin.
    // Example: height 150 and +12 dB give 75 - 67.5 = 7.5.
    float yForDb (float db, float h) noexcept { return h / 2.0f - db / 12.0f * 0.45f * h; }

    juce::String gainText (double db) { return juce::String (db, 1) + " dB"; }
} // namespace

//==============================================================================
EQDetailWindow::EQGraphComponent::EQGraphComponent (const MasteringDSP& processor)
    : dsp (&processor)
{
    setOpaque (false);
}

EQDetailWindow::EQGraphComponent::~EQGraphComponent() = default;

float EQDetailWindow::EQGraphComponent::responseDb (const float (&gains)[numBands], const float (&qs)[numBands], float f) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < numBands; ++i)
    {
        // Bands under 0.1 dB add nothing and are skipped.
        if (std::abs (gains[i]) < 0.1f)
            continue;
        // The distance in octaves is divided by a width of 0.5/Q. Example: Q 1.41 one octave away
        // gives 1 / 0.355 ≈ 2.82 and exp(-0.5 × 7.95) ≈ 0.019, so a 6 dB band adds about 0.11 dB
        // there.
        const auto octaves = std::log2 (f / stages::eqBandCentres[i]) / (0.5f / qs[i]);
        sum += gains[i] * std::exp (-0.5f * octaves * octaves);
    }
    // The sum is limited to the graph's ±12 dB, so overlapping boosts stay on the grid.
    return juce::jlimit (-12.0f, 12.0f, sum);
}

void EQDetailWindow::EQGraphComponent::refresh()
{
    // The processor's arrays are compared with the painted copy, so an idle window redraws nothing
    // on each timer tick.
    if (! std::equal (std::begin (paintedGains), std::end (paintedGains), std::begin (dsp->paramEQGain))
        || ! std::equal (std::begin (paintedQs), std::end (paintedQs), std::begin (dsp->paramEQQ)))
        repaint();
}

void EQDetailWindow::EQGraphComponent::paint (juce::Graphics& g)
{
    // The copy is taken as painting starts, so the curve and the dots use the same values and
    // refresh compares against what is on screen.
    std::copy (std::begin (dsp->paramEQGain), std::end (dsp->paramEQGain), paintedGains);
    std::copy (std::begin (dsp->paramEQQ), std::end (dsp->paramEQQ), paintedQs);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto cy = h / 2.0f;

    g.setColour (juce::Colour (0xff0a0a0c));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (juce::Colour (0xff252530));
    for (auto db : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
        g.drawHorizontalLine ((int) yForDb (db, h), 0.0f, w);
    for (auto fc : stages::eqBandCentres)
        g.drawVerticalLine ((int) xForFrequency (fc, w), 0.0f, h);

    g.setColour (Palette::gold.withAlpha ((juce::uint8) 0x4c));
    g.drawHorizontalLine ((int) cy, 0.0f, w);

    juce::Path response;
    // One curve point per pixel column, its frequency found by inverting the axis: 10^(log10 20 +
    // p / w × 3).
    for (int p = 0; p < (int) w; ++p)
    {
        const auto f = std::pow (10.0f, lowestLog + (float) p / w * (highestLog - lowestLog));
        const auto y = juce::jlimit (0.0f, h, yForDb (responseDb (paintedGains, paintedQs, f), h));
        if (p == 0)
            response.startNewSubPath ((float) p, y);
        else
            response.lineTo ((float) p, y);
    }

    // A graph narrower than one pixel gives an empty path and no curve.
    if (! response.isEmpty())
    {
        // Fills between the curve and the 0 dB line, above it for boosts and below it for cuts.
        auto fill = response;
        fill.lineTo (w, cy);
        fill.lineTo (0.0f, cy);
        fill.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Palette::green.withAlpha ((juce::uint8) 0x4c), 0.0f, 0.0f,
                                                 Palette::green.withAlpha ((juce::uint8) 0x0d), 0.0f, h, false));
        g.fillPath (fill);

        g.setColour (Palette::green);
        g.strokePath (response, juce::PathStrokeType (2.0f));
    }

    for (int i = 0; i < numBands; ++i)
    {
        const auto x = xForFrequency (stages::eqBandCentres[i], w);
        const auto y = yForDb (paintedGains[i], h);
        // Gold marks bands moved by more than 0.5 dB; bands near flat stay grey.
        g.setColour (std::abs (paintedGains[i]) > 0.5f ? Palette::gold : juce::Colour (0xff606060));
        g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 1.0f);
    }
}

//==============================================================================
EQDetailWindow::EQDetailWindow (MasteringDSP& d)
    : DetailWindow ("10-BAND EQ", d,
                    std::make_unique<DetailContent> (DetailContent::Header::compact, "10-BAND PARAMETRIC EQ",
                                                     "Drag sliders to boost/cut. Q knob controls bandwidth.", 700, 520),
                    33, { 210, 85 }),
      graph (d)
{
    // The section's "i" button sits in the header at fixed bounds, outside any row layout.
    setupInfoButton (bandSectionInfo);
    bandSectionInfo.setBounds (660, 10, 22, 22);
    handleInfoButton (bandSectionInfo, "10-Band EQ", "Boost or cut specific frequencies. Q knob controls how wide/narrow the change.");

    graph.setBounds (20, 45, 660, 150);
    getContent().addAndMakeVisible (graph);

    for (int band = 0; band < numBands; ++band)
        addBand (band);

    addCaption (qCaption, "Q (Bandwidth)", juce::Font (9.0f), Palette::textGrey, { 0, 438, 700, 14 });

    // The bottom row uses a green accent, smaller boxes, 9-point grey labels and no box outline.
    RowStyle style { RowStyle::Form::standard, Palette::green };
    style.textBoxWidth = 50;
    style.textBoxHeight = 18;
    style.labelFontHeight = 9.0f;
    style.labelColour = Palette::textGrey;
    style.textBoxOutline = juce::Colours::transparentBlack;

    struct Placement
    {
        int x, width, infoX;
        bool boxOnly; // too narrow for a track beside the box
    };
    // Fields in order: label, min, max, step, suffix, initial value read from the processor, write
    // rule, help title and help text. The high-pass is clamped to 20..300 and recomputes the
    // coefficients; the shelves go through their setters.
    const std::pair<RowDefinition, Placement> bottomRow[] = {
        { { "HP FILTER", 20, 300, 1, " Hz", d.eqHighPassFreq,
            fieldRule (&MasteringParameters::eqHighPassFreq, 20.0f, 300.0f, 1.0, &MasteringDSP::updateEQCoefficients),
            "High-Pass Filter", "Cuts bass below this frequency. Removes rumble and mud that wastes headroom." },
          { 15, 135, 155, false } },
        { { "LOW", -12, 6, 0.5, " dB", d.eqLowShelfGain, setterRule (&MasteringDSP::setEqLowShelfGain),
            "Low Shelf", "Boosts or cuts all bass. Positive = more bass, Negative = tighter/cleaner." },
          { 185, 110, 300, true } },
        { { "HIGH", -12, 6, 0.5, " dB", d.eqHighShelfGain, setterRule (&MasteringDSP::setEqHighShelfGain),
            "High Shelf", "Boosts or cuts all treble. Positive = brighter/airier, Negative = darker." },
          { 320, 110, 435, true } },
    };
    constexpr int y = 460;
    std::vector<juce::Slider*> boxes;
    for (auto& [definition, at] : bottomRow)
    {
        // makeRow rather than addRow, as these rows sit side by side instead of following the
        // vertical layout cursor; the "i" button is already on the content.
        auto row = makeRow (definition, style);
        // Beside a track the box of a 45-pixel slider would keep 15 pixels;
        // as a bar the whole slider is the box, still dragged or typed into.
        if (at.boxOnly)
            row.slider.setSliderStyle (juce::Slider::LinearBar);
        // The slider starts 65 pixels right of the row's x, leaving widths of 70, 45 and 45.
        row.slider.setBounds (at.x + 65, y, at.width - 65, 22);
        row.label.setBounds (at.x, y + 2, 62, 18);
        row.info.setBounds (at.infoX, y, 22, 22);
        getContent().addAndMakeVisible (row.slider);
        getContent().addAndMakeVisible (row.label);
        // The pointers stay valid because each row's slider is owned on the heap in rows.
        boxes.push_back (&row.slider);
    }

    finishConstruction (700, 520);

    // These boxes are 45 to 50 pixels wide: at the usual font "-12.0 dB" or
    // "159 Hz" would shrink to dots. Set last, as a slider remakes its box
    // whenever its style or look changes.
    for (auto* slider : boxes)
        for (auto* child : slider->getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->setFont (juce::Font (11.0f));
}

void EQDetailWindow::addBand (int band)
{
    const auto i = (size_t) band;
    // Columns are 62 pixels wide from x 30, so band 9 spans 588..650.
    const auto x = 30 + 62 * band;
    auto& content = getContent();

    addCaption (bandNames[i], bandTexts[band], juce::Font (10.0f, juce::Font::bold), juce::Colour (0xfff5f5f5), { x, 195, 62, 14 });

    auto& gain = bandGains[i];
    gain.setSliderStyle (juce::Slider::LinearVertical);
    // No text box; the caption below each slider shows the gain.
    gain.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    gain.setRange (-12.0, 12.0, 0.5);
    // Read without notification, so opening the window writes nothing.
    gain.setValue (dsp.paramEQGain[band], juce::dontSendNotification);
    // Double-click returns the band to 0 dB.
    gain.setDoubleClickReturnValue (true, 0.0);
    gain.setColour (juce::Slider::thumbColourId, Palette::green);
    gain.setColour (juce::Slider::trackColourId, Palette::green.withAlpha ((juce::uint8) 0x66));
    gain.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff252528));
    gain.setBounds (x + 10, 210, 42, 180);
    gain.setTooltip (juce::String (bandTexts[band]) + " Hz - Drag up to boost, down to cut this frequency range");
    // Clamps, recomputes only this band, saves, updates the band's caption and repaints the graph
    // at once rather than waiting for the timer.
    handleSlider (gain, [this, band] (double value)
                  {
                      dsp.paramEQGain[band] = juce::jlimit (-12.0f, 12.0f, (float) value);
                      dsp.updateParamEQBand (band);
                      dsp.saveSettings();
                      bandValues[(size_t) band].setText (gainText (value), juce::dontSendNotification);
                      graph.repaint();
                  });
    content.addAndMakeVisible (gain);

    addCaption (bandValues[i], gainText (dsp.paramEQGain[band]), juce::Font (8.0f), Palette::textGrey, { x, 392, 62, 12 });

    auto& q = bandQs[i];
    q.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    q.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The same 0.5..10 range that the rule clamps to.
    q.setRange (0.5, 10.0, 0.1);
    q.setValue (dsp.paramEQQ[band], juce::dontSendNotification);
    q.setDoubleClickReturnValue (true, defaultQ);
    q.setColour (juce::Slider::thumbColourId, Palette::gold);
    q.setColour (juce::Slider::rotarySliderFillColourId, Palette::gold.withAlpha ((juce::uint8) 0x99));
    q.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff303035));
    q.setBounds (x + 8, 400, 46, 35);
    q.setTooltip ("Q (width) - Low = wide/gentle, High = narrow/precise");
    // The same steps as the gain rule, minus the caption, which the Q knobs do not have.
    handleSlider (q, [this, band] (double value)
                  {
                      dsp.paramEQQ[band] = juce::jlimit (0.5f, 10.0f, (float) value);
                      dsp.updateParamEQBand (band);
                      dsp.saveSettings();
                      graph.repaint();
                  });
    content.addAndMakeVisible (q);
}

void EQDetailWindow::refreshDisplay()
{
    // Runs every 33 ms while the window is visible; the graph repaints only when the processor's
    // band values differ from those it last painted.
    graph.refresh();
}
