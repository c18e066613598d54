#pragma once

#include "mastering/DetailWindow.h"

#include <array>

/** The 10-BAND EQ window: a gain slider and a Q knob per band over a graph of
    the bands' summed response, and a bottom row with the pre-EQ's high-pass
    frequency and low and high shelf gains. */
class EQDetailWindow : public DetailWindow
{
public:
    static constexpr int numBands = 10;

    /** The ten bands' response as the window sketches it. Not opaque. */
    class EQGraphComponent : public juce::Component
    {
    public:
        explicit EQGraphComponent (const MasteringDSP&);
        ~EQGraphComponent() override;

        /** [any thread] The summed response in dB at frequency f, held within
            -12..+12 dB: each band of at least 0.1 dB adds a bell of its gain,
            as wide as its Q makes it, around its centre on a log2 axis. */
        static float responseDb (const float (&gains)[numBands], const float (&qs)[numBands], float f) noexcept;

        /** Repaints when the processor's bands differ from what was last drawn. */
        void refresh();

        void paint (juce::Graphics&) override;

    private:
        const MasteringDSP* dsp;
        float paintedGains[numBands] = {}, paintedQs[numBands] = {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraphComponent)
    };

    explicit EQDetailWindow (MasteringDSP&);

    juce::Slider& getBandGainSlider (int band) noexcept { return bandGains[(size_t) band]; }
    juce::Slider& getBandQKnob (int band) noexcept { return bandQs[(size_t) band]; }
    juce::Label& getBandValueLabel (int band) noexcept { return bandValues[(size_t) band]; }
    juce::TextButton& getBandSectionInfoButton() noexcept { return bandSectionInfo; }
    EQGraphComponent& getGraph() noexcept { return graph; }

private:
    void refreshDisplay() override;
    void addBand (int band);

    juce::TextButton bandSectionInfo { "i" };
    std::array<juce::Slider, numBands> bandGains, bandQs;
    std::array<juce::Label, numBands> bandNames, bandValues;
    EQGraphComponent graph;
    juce::Label qCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQDetailWindow)
};
