/*
 * Shared helpers for the mastering tests. A scope gives each test temporary data folders and a
 * cleared peak report. Other helpers switch every processing stage off, write a continuous sine
 * into a buffer, and find the largest sample difference between two buffers.
 */
#pragma once

#include "TestSupport.h"
#include "dsp/MasteringDSP.h"
#include "dsp/PeakReport.h"

#include <cmath>

namespace mastering_test
{
    /** Temporary data folders and a fresh peak report for one test. */
    struct ScopedMasteringEnvironment
    {
        // The report is reset on both entry and exit, so peaks and block counts from one test
        // cannot reach the next, whatever order the tests run in.
        ScopedMasteringEnvironment() { PeakReport::shared().resetForTesting(); }
        ~ScopedMasteringEnvironment() { PeakReport::shared().resetForTesting(); }

        // Holds the temporary data folders for as long as the test runs.
        testing_support::ScopedTempFolders folders;
    };

    /** Every stage off, written directly and handed over the way the editor does it. */
    inline void switchAllStagesOff (MasteringDSP& dsp)
    {
        // Each flag is written directly, and then saveSettings passes them on.
        dsp.paramEQEnabled = dsp.eqEnabled = dsp.saturationEnabled = dsp.bassEnabled = false;
        dsp.compressorEnabled = dsp.densityEnabled = dsp.exciterEnabled = dsp.clipEnabled = false;
        dsp.limiterEnabled = false;
        dsp.saveSettings();
    }

    // The phase follows the absolute sample index startSample + i, so blocks filled with
    // startSample advanced by the block length join without a phase jump. Each channel is shifted
    // by a further 0.3 rad.
    inline void fillSine (juce::AudioBuffer<float>& buffer, float hz, float amplitude, int startSample, double sampleRate = 48000.0)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (startSample + i) / sampleRate + 0.3 * ch));
    }

    // Only the first channels channels are compared, over a's length, so b must have at least as
    // many channels and samples.
    inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = 2)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }
} // namespace mastering_test
