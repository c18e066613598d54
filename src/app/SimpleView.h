#pragma once

#include "app/SimpleViewPainter.h"
#include "gui/ShowingWatcher.h"

#include <functional>

/** The view a person meets first (280 by 420): a knob whose rings and glows
    follow the audio the mastering processor measures, a blend track under it,
    the title, a one-line mode text and "ADVANCED". Dragging the track sets the
    processor's dry/wet blend; clicking the knob switches processing off and
    back on. While a plug-in loads, a busy overlay with a status text covers
    the view.

    The picture is redrawn on a 33 ms timer, but only where it changes: nothing
    while processing is off and the picture is still, the knob's surroundings
    as far as the current effects reach while it is on. The timer runs only
    while the view is on screen.

    Message thread only. */
class SimpleView : public juce::Component
    , public juce::Timer
{
public:
    /** The mastering processor's display levels, published by the audio thread. */
    struct Levels
    {
        float low = 0.0f, sub = 0.0f, transient = 0.0f;
    };

    /** The processor and the plug-in chain as the view drives them. */
    class Backend
    {
    public:
        virtual ~Backend() = default;

        virtual float getBlend() const = 0;
        /** Sets the processor's blend (0..1) and writes its settings file. */
        virtual void setBlend (float) = 0;
        virtual void setProcessorEnabled (bool) = 0;
        /** Bypasses the hosted plug-in chain (not the processor). */
        virtual void setChainBypassed (bool) = 0;
        /** [any thread] The levels the audio thread last published. */
        virtual Levels getLevels() const = 0;
    };

    explicit SimpleView (Backend&);
    ~SimpleView() override;

    static constexpr int defaultWidth = 280;
    static constexpr int defaultHeight = 420;
    static constexpr int frameIntervalMs = 33;
    static constexpr int titleHeight = 50; // the title's strokes and shadow end above this

    /** Called by "ADVANCED". */
    std::function<void()> onAdvancedClicked;

    /** The blend control's change: processor blend, on flag (on above 0.001),
        chain bypass (at and below), mode text and its colour. */
    void applyBlend (float b);

    /** Switches processing off (remembering the blend) or back on (restoring
        it, or 1.0 when none above 0.01 was remembered). */
    void toggleProcessing();

    /** Raises or lowers the busy overlay with its status text. */
    void setStatus (bool isBusy, const juce::String& text);
    bool isBusy() const noexcept { return busy; }

    /** The square that a click must fall in to toggle processing. */
    juce::Rectangle<float> getKnobHitArea() const;

    float getLastBlend() const noexcept { return lastBlend; }
    juce::Slider& getBlendSlider() noexcept { return blendSlider; }
    juce::TextButton& getAdvancedButton() noexcept { return advancedButton; }
    juce::Label& getModeLabel() noexcept { return modeLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The frame the next paint draws (levels and time of the last tick). */
    const SimpleViewPainter::Frame& getFrame() const noexcept { return frame; }

    /** The area the last tick asked to redraw (empty: nothing changed). */
    juce::Rectangle<int> getLastRedrawRequest() const noexcept { return lastRedrawRequest; }

    /** Test seam: the animation clock, in seconds. */
    void setClock (std::function<double()>);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    void setModeText (const juce::String& text, juce::Colour colour);
    void sampleFrame();
    juce::Rectangle<int> areaToRedraw (const SimpleViewPainter::Frame&) const;
    bool shakesNextFrame() const;
    void advanceShake (const SimpleViewPainter::Frame&);

    Backend& backend;

    juce::Slider blendSlider;
    juce::TextButton advancedButton { "ADVANCED" };
    juce::Label modeLabel { {}, "READY" };
    juce::Label statusLabel;
    juce::TextButton cancelButton { "Cancel" };

    bool busy = false;
    float lastBlend = 1.0f;

    float shake = 0.0f;
    float shakeOffsetX = 0.0f, shakeOffsetY = 0.0f;
    float shakePhase = 0.0f;
    float shakeRotation = 0.0f;
    bool shookLastFrame = false;

    SimpleViewPainter::Frame frame;
    juce::Rectangle<int> lastEffectsArea, lastRedrawRequest;
    std::function<double()> clock;

    // Pictures that only change with the size or the blend, drawn once and
    // then copied: the background with the bezel under the effects, the knob
    // with the track over them, and the title.
    struct CachedLayer
    {
        juce::Image image;
        float width = 0.0f, height = 0.0f, scale = 0.0f, blend = -1.0f;
    };
    CachedLayer underLayer, overLayer, titleLayer;

    ShowingWatcher frameTimerWhileShowing { *this, ShowingWatcher::runs (*this, frameIntervalMs) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleView)
};
