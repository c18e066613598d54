/*
 * Tests PeakReport, the shared per-stage peak meter. formatLine turns a set of peaks into one dB
 * line with clip markers. MasteringDSP feeds the report, which every 200 processed blocks appends
 * one line to peak_debug.txt in the data folder through AsyncLineWriter and then resets its peaks
 * and counter. The helpers build uniform peak sets, flush the writer before the file is read, and
 * push continuous sine blocks through a processor.
 */
#include "MasteringTestSupport.h"
#include "base/AsyncLineWriter.h"

#include <gtest/gtest.h>

using namespace mastering_test;

namespace
{
    PeakReport::Peaks uniform (float value)
    {
        PeakReport::Peaks p;
        p.fill (value);
        return p;
    }

    juce::StringArray reportLines (const ScopedMasteringEnvironment& env)
    {
        // The writer works asynchronously, so without a flush the file could lag behind the blocks
        // just processed.
        AsyncLineWriter::instance().flush();
        juce::StringArray lines;
        lines.addLines (env.folders.dataFolder().getChildFile ("peak_debug.txt").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    void processBlocks (MasteringDSP& dsp, int count, float amplitude)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int b = 0; b < count; ++b)
        {
            // A startSample of b·512 keeps the sine continuous across blocks.
            fillSine (block, 1000.0f, amplitude, b * 512);
            dsp.processBlock (block);
        }
    }
} // namespace

TEST (PeakReport, LineFormat)
{
    // A zero peak prints as -100, the floor for silence.
    EXPECT_EQ (PeakReport::formatLine (uniform (0.0f)),
               "PEAKS: IN=-100 EQ=-100 WARM=-100 BASS=-100 COMP=-100 DENS=-100 EXC=-100 LIM=-100");

    auto p = uniform (1.0f); // exactly 1.0 is not a clip
    p[PeakReport::preEQ] = std::pow (10.0f, -3.5211434f / 20.0f);
    p[PeakReport::bass] = 0.5f;
    // 0.5 gives 20·log10(0.5) = -6.0206 dB; values print to six significant digits.
    EXPECT_EQ (PeakReport::formatLine (p), "PEAKS: IN=0 EQ=-3.52114 WARM=0 BASS=-6.0206 COMP=0 DENS=0 EXC=0 LIM=0");

    p[PeakReport::exciter] = 1.01f;
    // 1.01 is above 1.0, so a clip marker follows the line. Exciter and output clips are marked
    // separately, with the exciter's first.
    EXPECT_TRUE (juce::String (PeakReport::formatLine (p)).endsWith (" EXC=0.0864274 LIM=0 ***EXCITER CLIP***"));
    p[PeakReport::limiter] = 2.0f;
    EXPECT_TRUE (juce::String (PeakReport::formatLine (p)).endsWith (" LIM=6.0206 ***EXCITER CLIP*** ***OUTPUT CLIP***"));
    p[PeakReport::exciter] = 0.5f;
    EXPECT_TRUE (juce::String (PeakReport::formatLine (p)).endsWith ("LIM=6.0206 ***OUTPUT CLIP***"));
}

TEST (PeakReport, EveryTwoHundredthBlockAppendsOneLineAndStartsThePeaksAgain)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.saveSettings(); // makes the data folder, as the first change does
    dsp.prepareToPlay (48000.0, 512);
    // With every stage off, the 0.5 sine reads about -6.02 dB at the input.
    switchAllStagesOff (dsp);

    processBlocks (dsp, 199, 0.5f);
    EXPECT_EQ (reportLines (env).size(), 0);
    // After 199 blocks nothing is written yet, but the running peak already holds the sine's
    // amplitude.
    EXPECT_NEAR (PeakReport::shared().getRunningPeak (PeakReport::paramEQ), 0.5f, 1e-3f);

    // The 200th block writes the line and clears both the peaks and the block count.
    processBlocks (dsp, 1, 0.5f);
    auto lines = reportLines (env);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("PEAKS: IN=-6.02")) << lines[0];
    EXPECT_EQ (PeakReport::shared().getRunningPeak (PeakReport::paramEQ), 0.0f);
    EXPECT_EQ (PeakReport::shared().getBlockCount(), 0);

    processBlocks (dsp, 200, 0.0f); // silence since the last report
    lines = reportLines (env);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[1], "PEAKS: IN=-100 EQ=-100 WARM=-100 BASS=-100 COMP=-100 DENS=-100 EXC=-100 LIM=-100");

    // The counter and the peaks carry across devices.
    processBlocks (dsp, 150, 0.0f);
    // Re-preparing at another rate keeps the count: 150 + 49 blocks add no line, and the 200th
    // block adds one.
    dsp.prepareToPlay (44100.0, 512);
    processBlocks (dsp, 49, 0.0f);
    EXPECT_EQ (reportLines (env).size(), 2);
    processBlocks (dsp, 1, 0.0f);
    EXPECT_EQ (reportLines (env).size(), 3);
}

TEST (PeakReport, FileIsWrittenOnlyIntoAnExistingDataFolder)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.prepareToPlay (48000.0, 512);

    processBlocks (dsp, 200, 0.1f); // no data folder yet: nothing, and no folder made
    AsyncLineWriter::instance().flush();
    EXPECT_FALSE (env.folders.dataFolder().exists());

    dsp.saveSettings(); // now it exists; the next report opens the file
    processBlocks (dsp, 200, 0.1f);
    EXPECT_EQ (reportLines (env).size(), 1);

    // Without any data folder there is no report at all.
    platform::overrideSpecialFolder (platform::SpecialFolder::appData, juce::File());
    PeakReport::shared().resetForTesting();
    processBlocks (dsp, 200, 0.1f);
    AsyncLineWriter::instance().flush();
    // The report must not fall back to paths at the root of the file system.
    EXPECT_FALSE (juce::File ("/TORVELIN").exists());
    EXPECT_FALSE (juce::File ("/peak_debug.txt").exists());
}

TEST (PeakReport, StagesFeedTheirOwnPeaks)
{
    ScopedMasteringEnvironment env;
    MasteringDSP dsp;
    dsp.prepareToPlay (48000.0, 512);
    switchAllStagesOff (dsp);
    dsp.blend = 0.0f; // the blend is after every named peak but the limiter's
    dsp.limiterEnabled = true;
    dsp.saveSettings();

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // A single 0.75 impulse, which each switched-off stage passes on unchanged to its meter.
    block.setSample (0, 3, 0.75f);
    dsp.processBlock (block);

    auto& report = PeakReport::shared();
    for (auto stage : { PeakReport::paramEQ, PeakReport::preEQ, PeakReport::warmth, PeakReport::bass,
                        PeakReport::louder, PeakReport::punch, PeakReport::exciter })
        EXPECT_EQ (report.getRunningPeak (stage), 0.75f) << stage;
    // The limiter's peak is measured on its own oversampled output, so it is positive but differs
    // from the impulse.
    EXPECT_GT (report.getRunningPeak (PeakReport::limiter), 0.0f);
    EXPECT_NE (report.getRunningPeak (PeakReport::limiter), 0.75f); // taken after the oversampler
}
