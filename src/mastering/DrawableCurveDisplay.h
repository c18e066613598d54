#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The clipper's transfer curve with a point the user drags: left and right
    move the threshold (0.1..0.95), up and down the softness (0..1). The input
    axis spans 0..1.5, the output axis 0..1. Not opaque. */
class DrawableCurveDisplay : public juce::Component
{
public:
    DrawableCurveDisplay();

    /** Called during a drag with the new value. */
    std::function<void (float)> onSoftnessChanged, onThresholdChanged;

    // Each repaints when the value changes.
    void setThreshold (float threshold);
    void setSoftness (float softness);
    void setLevel (float linearLevel);
    void setCurveColour (juce::Colour);

    float getThreshold() const noexcept { return threshold; }
    float getSoftness() const noexcept { return softness; }
    float getLevel() const noexcept { return level; }
    juce::Colour getCurveColour() const noexcept { return curveColour; }
    bool isDragging() const noexcept { return dragging; }
    bool isHovering() const noexcept { return hovering; }

    /** [any thread] The clip stage's curve at input x (x >= 0) for threshold
        and softness. */
    static float transfer (float x, float threshold, float softness) noexcept;

    /** Where the point sits for the current threshold. */
    juce::Point<float> getPointPosition() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    float innerWidth() const noexcept { return (float) juce::jmax (0, getWidth() - 8); }
    float innerHeight() const noexcept { return (float) juce::jmax (0, getHeight() - 8); }
    bool isOverPoint (juce::Point<float>) const noexcept;
    void updateHover (juce::Point<float>);
    void setMember (float& member, float value);
    void paintCurve (juce::Graphics&, float e, float d) const;
    void paintPoint (juce::Graphics&) const;

    float threshold = 0.7f, softness = 0.5f, level = 0.0f;
    juce::Colour curveColour;
    bool dragging = false, hovering = false;
    juce::Point<float> dragStart;
    float dragStartSoftness = 0.0f, dragStartThreshold = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableCurveDisplay)
};
