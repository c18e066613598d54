#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A sketch of what the BASS enhancer adds across the spectrum: the boost
    below the crossover and the harmonics it generates above it, on a
    20 Hz..20 kHz log axis and a -24..+6 dB axis. Not opaque. */
class FrequencyDisplay : public juce::Component
{
public:
    FrequencyDisplay();

    // Each repaints when the value changes.
    void setCrossover (float hz);
    void setAmount (float amount);       // 0..1
    void setHarmonics (float harmonics); // 0..1

    float getCrossover() const noexcept { return crossover; }
    float getAmount() const noexcept { return amount; }
    float getHarmonics() const noexcept { return harmonics; }

    /** [any thread] The sketched response in dB at frequency f. */
    static float responseDb (float f, float crossover, float amount, float harmonics) noexcept;

    /** [any thread] Plot mapping, for a plot area of width w and height h
        inside a 4-pixel margin. */
    static float xForFrequency (float f, float w) noexcept;
    static float yForDb (float db, float h) noexcept;

    /** The curve's points, every second pixel across the plot area. */
    std::vector<juce::Point<float>> curvePoints() const;

    void paint (juce::Graphics&) override;

private:
    void setMember (float& member, float value);

    float crossover = 80.0f, amount = 0.5f, harmonics = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyDisplay)
};
