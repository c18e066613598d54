#pragma once

#include "gui/ShowingWatcher.h"

#include <array>
#include <functional>

/** The editor's master on/off button: a gold plate with "ON" over a scrolling
    trace of the processor's output, or a dark one with "OFF". It only reports
    clicks; its owner decides what the state is.

    It keeps its own short history of the output, fed by its owner's refresh,
    and redraws on a 33 ms timer while it is showing, only when that history
    (or the state, or the hover) has changed what it shows.

    Message thread only: the owner's refresh writes the history and paint reads it. */
class WaveformButton : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int historySize = 128;
    static constexpr int maxValuesPerPush = 8;
    static constexpr int frameIntervalMs = 33;

    WaveformButton();
    ~WaveformButton() override;

    std::function<void()> onClick;

    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on; }
    bool isHovered() const noexcept { return hovered; }

    /** Appends up to 8 evenly spaced values of the samples to the history:
        samples 0, step, 2 step... with step = max (1, count / 8). */
    void pushSamples (const float* samples, int count);

    /** The history, oldest first. */
    std::array<float, historySize> getHistory() const;
    int getWriteIndex() const noexcept { return writeIndex; }

    /** One frame: repaints when something shown has changed since the last
        paint; returns whether it did. */
    bool advance();

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override { advance(); }

private:
    bool on = true;
    bool hovered = false;
    std::array<float, historySize> history {};
    int writeIndex = 0;
    int nonZeroEntries = 0;    // an all-zero trace looks the same however it has scrolled
    bool traceChanged = false; // since the last frame

    ShowingWatcher frameTimer { *this, ShowingWatcher::runs (*this, frameIntervalMs) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformButton)
};
