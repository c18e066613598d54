#pragma once

#include "gui/ShowingWatcher.h"

/** The limiter's gain-reduction bar: 0 to 12 dB of reduction fill it, green,
    then gold, then red, with a peak marker that holds the deepest reduction
    for 30 frames and then returns by 0.5 dB a frame. Levels are reductions in
    dB, so 0 means none and deeper is more negative.

    It advances on a 33 ms timer while it is showing and redraws only when a
    frame changes what it shows. Message thread only. */
class GainReductionMeter : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int frameIntervalMs = 33;
    static constexpr int peakHoldFrames = 30;
    static constexpr float fullScaleDb = -12.0f;

    GainReductionMeter();
    ~GainReductionMeter() override;

    /** The latest reduction; a deeper one than the peak becomes the held peak. */
    void setLevel (float db);

    /** One frame: the bar moves 30 % of the way to the level, the peak holds
        or returns. Repaints when what is shown changed; returns whether it did. */
    bool advance();

    float getLevel() const noexcept { return current; }
    float getDisplayedLevel() const noexcept { return displayed; }
    float getPeakLevel() const noexcept { return peak; }
    int getPeakHoldFrames() const noexcept { return holdFrames; }

    /** The bar's colour for a fill proportion (0..1). */
    static juce::Colour barColour (float proportion);

    void paint (juce::Graphics&) override;
    void timerCallback() override { advance(); }

private:
    /** What a paint depends on, coarse enough that a change below what the
        eye can see does not cost a redraw. */
    struct Look
    {
        int barQuarterPixels = 0, peakQuarterPixels = 0, tenthsOfDb = 0;
        bool operator!= (const Look& o) const { return barQuarterPixels != o.barQuarterPixels || peakQuarterPixels != o.peakQuarterPixels || tenthsOfDb != o.tenthsOfDb; }
    };
    Look currentLook() const;

    float current = 0.0f, displayed = 0.0f, peak = 0.0f;
    int holdFrames = 0;
    Look lastPainted;

    ShowingWatcher frameTimer { *this, ShowingWatcher::runs (*this, frameIntervalMs) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
