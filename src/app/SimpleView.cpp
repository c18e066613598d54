/*
 * Shows the mastering processor as a knob and blend track, handing control changes to a Backend
 * and redrawing from timer ticks. timerCallback samples the backend into a Frame and picks the
 * region to repaint; paint then copies a fresh Frame and draws it through SimpleViewPainter. Still
 * parts come from three cached images and the live effects are drawn over them. A shake state kept
 * across paints, set off by strong sub levels, switches one or two frames to a full, transformed
 * redraw. The mode text is kept in a hidden label and painted by the painter.
 */
#include "app/SimpleView.h"

#include "mastering/Palette.h"

#include <cmath>

namespace
{
    // The thresholds are tested in order, so the first bound above b wins: 0.5 gives "PARALLEL
    // COMPRESSION" and anything at or above 0.99 gives "TORVELIN".
    juce::String modeTextFor (float b)
    {
        if (b < 0.01f)
            return "ORIGINAL (BYPASS)";
        if (b < 0.4f)
            return "SUBTLE BLEND";
        if (b < 0.6f)
            return "PARALLEL COMPRESSION";
        if (b < 0.99f)
            return "HEAVY BLEND";
        return "TORVELIN";
    }

    juce::Colour modeColourFor (float b)
    {
        // Each channel runs linearly from 50 at b = 0 and is clamped to a byte: b = 0.5 gives
        // (152, 132, 57) and b = 1 gives (255, 215, 65).
        const auto channel = [b] (float base, float range) { return (juce::uint8) juce::jlimit (0, 255, (int) (base + range * b)); };
        return juce::Colour (channel (50.0f, 205.0f), channel (50.0f, 165.0f), channel (50.0f, 15.0f));
    }

    // Draws a layer from its cache, repainting the cache first when the size,
    // the display scale or the blend it was drawn for has changed.
    template <typename Layer, typename DrawFunction>
    void drawCached (juce::Graphics& g, Layer& layer, float width, float height, float blend, DrawFunction&& draw)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // A blend of -1 passed by callers never differs from a layer's initial blend, so such
        // layers are redrawn only for size or scale changes.
        if (! layer.image.isValid() || layer.width != width || layer.height != height || layer.scale != scale || layer.blend != blend)
        {
            // The image is sized in physical pixels, rounded up, and drawn into at that scale, so
            // it stays sharp on high-density displays.
            layer.image = juce::Image (juce::Image::ARGB, juce::roundToInt (std::ceil (width * scale)), juce::roundToInt (std::ceil (height * scale)), true);
            juce::Graphics lg (layer.image);
            lg.addTransform (juce::AffineTransform::scale (scale));
            draw (lg);
            layer.width = width;
            layer.height = height;
            layer.scale = scale;
            layer.blend = blend;
        }
        g.setOpacity (1.0f); // images are drawn at the current colour's opacity
        // The inverse scale maps the physical-pixel image back onto logical coordinates.
        g.drawImageTransformed (layer.image, juce::AffineTransform::scale (1.0f / scale));
    }

    float shakeStrengthFor (float sub)
    {
        // At sub 0.75 the strength is 6; at sub 1.0 it is (1.0)² × 18 + 6 = 24.
        const auto x = (sub - 0.75f) * 4.0f;
        return x * x * 18.0f + 6.0f;
    }
} // namespace

SimpleView::SimpleView (Backend& b)
    : backend (b)
    , clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
{
    modeLabel.setColour (juce::Label::textColourId, Palette::textGrey);
    addChildComponent (modeLabel);

    blendSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    blendSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    blendSlider.setRange (0.0, 100.0, 1.0);
    // The slider works in percent while the backend works in 0..1.
    blendSlider.setValue (backend.getBlend() * 100.0, juce::dontSendNotification);
    blendSlider.onValueChange = [this] { applyBlend ((float) blendSlider.getValue() / 100.0f); };
    // The slider is fully transparent; the track and thumb seen under it are painted by the
    // painter in the over layer.
    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId })
        blendSlider.setColour (id, juce::Colour (0x00000000));
    addAndMakeVisible (blendSlider);

    advancedButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1f1f24));
    advancedButton.setColour (juce::TextButton::textColourOffId, Palette::textGrey);
    advancedButton.onClick = [this]
    {
        if (onAdvancedClicked)
            onAdvancedClicked();
    };
    addAndMakeVisible (advancedButton);

    // The overlay's "Cancel" has nothing to cancel: neither a plug-in's
    // creation nor a file scan can be interrupted.
    addChildComponent (statusLabel);
    addChildComponent (cancelButton);

    // The clock is already set here, because it is initialised in the member list before the body
    // runs.
    sampleFrame();
    setSize (defaultWidth, defaultHeight);
}

SimpleView::~SimpleView()
{
    // Stops the timer before the members it reads are destroyed.
    stopTimer();
}

void SimpleView::setClock (std::function<double()> newClock)
{
    clock = std::move (newClock);
    // Re-samples the time so the next frame is measured on the new clock.
    frame.time = clock();
}

//==============================================================================
void SimpleView::applyBlend (float b)
{
    juce::Logger::writeToLog ("Blend slider changed to: " + juce::String (b));

    // Only the stored blend is clamped; the on and bypass thresholds and the mode text use the raw
    // value.
    backend.setBlend (juce::jlimit (0.0f, 1.0f, b));
    backend.setProcessorEnabled (b > 0.001f);
    backend.setChainBypassed (b <= 0.001f);
    setModeText (modeTextFor (b), modeColourFor (b));

    // Read back from the backend so the frame shows the clamped value.
    frame.blend = backend.getBlend();
    repaint();
}

void SimpleView::toggleProcessing()
{
    const auto blend = backend.getBlend();
    if (blend > 0.01f)
    {
        // The remembered blend is what the next toggle restores.
        lastBlend = blend;
        backend.setBlend (0.0f);
        blendSlider.setValue (0.0, juce::dontSendNotification);
        backend.setProcessorEnabled (false);
        backend.setChainBypassed (true);
        setModeText ("ORIGINAL (BYPASS)", juce::Colour (0xff505050));
    }
    else
    {
        // A remembered 0.005 gives 1.0, a remembered 0.6 gives 0.6.
        const auto restored = lastBlend > 0.01f ? std::min (lastBlend, 1.0f) : 1.0f;
        backend.setBlend (restored);
        blendSlider.setValue (restored * 100.0, juce::dontSendNotification);
        backend.setProcessorEnabled (true);
        backend.setChainBypassed (false);
        setModeText ("TORVELIN", Palette::gold);
    }

    frame.blend = backend.getBlend();
    repaint();
}

void SimpleView::setModeText (const juce::String& text, juce::Colour colour)
{
    modeLabel.setText (text, juce::dontSendNotification);
    modeLabel.setColour (juce::Label::textColourId, colour);
}

void SimpleView::setStatus (bool isBusy, const juce::String& text)
{
    busy = isBusy;
    statusLabel.setText (isBusy ? text : juce::String(), juce::dontSendNotification);
    statusLabel.setVisible (isBusy);
    cancelButton.setVisible (isBusy);
    // The busy flag changes the layout, so the bounds are recomputed at once.
    resized();
    repaint();
}

juce::Rectangle<float> SimpleView::getKnobHitArea() const
{
    const SimpleViewPainter::Geometry k ((float) getWidth(), (float) getHeight());
    // At 280 by 420 the knob centre is (140, 195) with R 70, so the square is (70, 125, 140, 140).
    return { k.cx - k.R, k.cy - k.R, 2.0f * k.R, 2.0f * k.R };
}

void SimpleView::mouseDown (const juce::MouseEvent& e)
{
    if (getKnobHitArea().contains (e.position))
        toggleProcessing();
}

//==============================================================================
void SimpleView::resized()
{
    const int w = getWidth(), h = getHeight();

    if (busy)
    {
        // At 280 by 420: a = 240, b = 380, s = 190; the status label gets (20, 20, 240, 190) and
        // Cancel gets (70, 220, 140, 30).
        const int a = std::max (w - 40, 0), b = std::max (h - 40, 0), s = b / 2;
        statusLabel.setBounds (20, 20, a, s);
        cancelButton.setBounds (70, s + 30, std::max (a - 100, 0), std::min (std::max (b - s - 20, 0), 30));
        statusLabel.setVisible (true);
    }
    else
    {
        statusLabel.setBounds ({});
        statusLabel.setVisible (false);
    }

    const int header = std::min (h, 45);
    const int rest = h - header;
    const auto m = std::min (250.0f, 0.75f * (float) w);
    // At 280 by 420: header 45, rest 375, m 210, and t = 63 + 147.5 + 95 = 305.5, which puts the
    // slider at (35, 285, 210, 40) over the painted track.
    const auto t = std::min (130.0f, 0.45f * (float) w) * 0.5f + (float) (rest - 80) * 0.5f + (float) header + 50.0f;

    blendSlider.setBounds ((int) (0.5f * (float) w - 0.5f * m), (int) (t - 20.0f), (int) m, 40);

    // The label only holds the text and colour; paint draws them with an outline. Its bounds (y
    // 340 at the default size) match SimpleViewPainter::modeTextBounds.
    modeLabel.setVisible (false);
    modeLabel.setBounds (20, (int) (t + 35.0f), w - 40, 25);

    const int footer = std::min (rest, 60);
    // With the default height the footer is 60, so ADVANCED gets (50, 370, 180, 40).
    advancedButton.setBounds (50, h - footer + 10, std::max (w - 100, 0), std::max (footer - 20, 0));
}

//==============================================================================
void SimpleView::sampleFrame()
{
    frame.width = (float) getWidth();
    frame.height = (float) getHeight();
    frame.time = clock();
    frame.blend = backend.getBlend();

    // While the frame is not on, the levels stay at zero and the backend is not read.
    const auto levels = frame.isOn() ? backend.getLevels() : Levels {};
    frame.low = levels.low;
    frame.sub = levels.sub;
    frame.transient = levels.transient;
}

bool SimpleView::shakesNextFrame() const
{
    auto next = shake;
    if (frame.isOn() && frame.sub > 0.75f)
        next = std::max (next, shakeStrengthFor (frame.sub));
    // Shaking starts once the strength passes 0.5 and its decayed value passes 0.1, that is above
    // about 3.33; any sub above 0.75 (strength 6 or more) qualifies. A frame that shook last time
    // also needs a full redraw to put the picture back.
    return shookLastFrame || (next > 0.5f && next * 0.03f > 0.1f);
}

void SimpleView::advanceShake (const SimpleViewPainter::Frame& f)
{
    // Strength only rises here when it is above the current value; the decay below brings it down.
    if (f.isOn() && f.sub > 0.75f)
        shake = std::max (shake, shakeStrengthFor (f.sub));

    if (shake > 0.5f)
    {
        // sin (x) and cos (1.5 x) both repeat every 4 pi.
        shakePhase = std::fmod (shakePhase + 36.0f, 4.0f * juce::MathConstants<float>::pi);
        shakeRotation = 0.001f * shake * std::sin (shakePhase);
        shakeOffsetX = std::sin (shakePhase) * shake * 0.08f;
        shakeOffsetY = std::cos (1.5f * shakePhase) * shake * 0.06f;
        // The strength falls to 3% each frame: 24 becomes 0.72, which still shakes once more, then
        // 0.0216, which stops.
        shake *= 0.03f;
    }
    else
    {
        shake = shakeOffsetX = shakeOffsetY = shakeRotation = 0.0f;
    }
}

juce::Rectangle<int> SimpleView::areaToRedraw (const SimpleViewPainter::Frame& f) const
{
    if (! f.isOn())
        return {};

    const auto reach = SimpleViewPainter::effectsReach (f);
    // A negative reach means effects touch the window edges.
    if (reach < 0.0f)
        return getLocalBounds();

    const SimpleViewPainter::Geometry k (f.width, f.height);
    // The square around the knob centre, rounded out to whole pixels and kept inside the view.
    return juce::Rectangle<float> (k.cx - reach, k.cy - reach, 2.0f * reach, 2.0f * reach)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

void SimpleView::timerCallback()
{
    // A hidden window paints nothing, so the picture (and its shake) stands still.
    if (! isShowing())
        return;

    const auto previous = frame;
    sampleFrame();

    // A changed blend or size invalidates the cached layers, and a shake moves everything, so
    // these cases repaint the whole view.
    if (frame.blend != previous.blend || frame.width != previous.width || frame.height != previous.height || shakesNextFrame())
    {
        lastEffectsArea = getLocalBounds();
        lastRedrawRequest = getLocalBounds();
        repaint();
        return;
    }

    const auto area = areaToRedraw (frame);
    // Joined with last tick's area so pixels the effects have just left are repainted too; once
    // the view is off and the old area has been cleared, both are empty and nothing is requested.
    lastRedrawRequest = area.getUnion (lastEffectsArea);
    lastEffectsArea = area;
    if (! lastRedrawRequest.isEmpty())
        repaint (lastRedrawRequest);
}

//==============================================================================
void SimpleView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    auto f = frame;
    f.width = w;
    f.height = h;
    // Blend is read from the backend now, not from the last tick, so a slider change shows before
    // the next tick.
    f.blend = backend.getBlend();
    // Levels left over in the frame are not drawn while it is off.
    if (! f.isOn())
        f.low = f.sub = f.transient = 0.0f;

    advanceShake (f);
    // Set here so the next tick's shakesNextFrame knows this frame was shaken.
    shookLastFrame = shake > 0.1f;

    if (shookLastFrame)
    {
        // A frame or two: drawn whole rather than from the still layers.
        SimpleViewPainter::paintBackground (g, w, h);
        juce::Graphics::ScopedSaveState shaken (g);
        const SimpleViewPainter::Geometry k (w, h);
        g.addTransform (juce::AffineTransform::rotation (shakeRotation, k.cx, k.cy).translated (shakeOffsetX, shakeOffsetY));
        SimpleViewPainter::paintPicture (g, f);
    }
    else
    {
        // Under, ticks, effects, over: the same order paintPicture uses in the shaken branch.
        drawCached (g, underLayer, w, h, -1.0f, [&f] (juce::Graphics& lg)
                    {
                        SimpleViewPainter::paintBackground (lg, f.width, f.height);
                        SimpleViewPainter::paintBezel (lg, f);
                    });
        SimpleViewPainter::paintTicks (g, f);
        SimpleViewPainter::paintEffects (g, f);
        drawCached (g, overLayer, w, h, f.blend, [&f] (juce::Graphics& lg) { SimpleViewPainter::paintKnobAndTrack (lg, f); });
    }

    // Skipped when only a region below the title is being repainted.
    if (g.clipRegionIntersects ({ 0, 0, getWidth(), titleHeight }))
        drawCached (g, titleLayer, w, (float) titleHeight, -1.0f, [w] (juce::Graphics& lg) { SimpleViewPainter::paintTitle (lg, w, SimpleViewPainter::makeTitlePath (w)); });

    const auto modeBounds = SimpleViewPainter::modeTextBounds (w, h);
    if (g.clipRegionIntersects (modeBounds.expanded (2)))
        SimpleViewPainter::paintModeText (g, modeBounds, modeLabel.getText(), modeLabel.findColour (juce::Label::textColourId));

    if (busy)
        SimpleViewPainter::paintBusyOverlay (g, getLocalBounds().toFloat());
}
