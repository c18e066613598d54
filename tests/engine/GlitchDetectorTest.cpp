/*
 * Drives a GlitchDetector with synthetic audio and checks its counters, its list of recent events
 * and its text report. The Feeder builds 512-sample blocks at 48 kHz from a function of the
 * absolute sample position, so a glitch can be placed at an exact sample and its report time
 * worked out beforehand. The cases cover click suppression, dropouts after the warm-up, empty and
 * null blocks, the clean and silent reports, the clock-drift estimate from periodic clicks, and
 * the limit of ten recent events.
 */
#include "engine/GlitchDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Event positions and report times follow from this block size: the fifth block starts at 4 *
    // 512 = 2048, and a sample at position p is reported at p / 48000 * 1000 ms.
    constexpr int kBlock = 512;
    constexpr double kRate = 48000.0;

    /** Feeds stereo blocks whose samples come from a function of the absolute sample position. */
    struct Feeder
    {
        GlitchDetector detector { kRate };
        int64_t position = 0;

        // Both arrays get the same sample, but with numChannels 1 the detector receives only the
        // left pointer, so every event lands on channel 0. Position advances by one block after
        // each call, so separate blocks() calls continue one signal rather than restarting it at
        // 0.
        void blocks (int count, const std::function<float (int64_t)>& signal, int numChannels = 2)
        {
            std::vector<float> left (kBlock), right (kBlock);
            float* chans[] = { left.data(), right.data() };
            for (int b = 0; b < count; ++b)
            {
                for (int i = 0; i < kBlock; ++i)
                    left[(size_t) i] = right[(size_t) i] = signal (position + i);
                detector.process (chans, numChannels, kBlock);
                position += kBlock;
            }
        }

        std::string report() const
        {
            // The report goes into a fixed 4096-byte buffer and is then copied into a std::string.
            char text[4096];
            detector.writeReport (text, sizeof (text));
            return text;
        }
    };

    // A constant non-zero level never looks like a dropout, and it has no steps that could read as
    // clicks.
    float quietTone (int64_t) { return 0.01f; }
    float silence (int64_t) { return 0.0f; }
} // namespace

// Each case is checked on a fresh detector, so suppression state from one case cannot reach
// another.
TEST (GlitchDetector, ClicksWithinHundredSamplesOfTheLastOneAreNotRecorded)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> jumps; // positions where the signal steps from 0 to 0.8 and back right after
        int expectedClicks;
    };

    // Each jump is a step up then a step down one sample later: the step down
    // lies within 100 samples and is suppressed.
    const Case cases[] = {
        { "first sample compared with zero", { 0 }, 1 },
        { "second jump 50 samples later", { 1000, 1050 }, 1 },
        { "second jump 150 samples later", { 1000, 1150 }, 2 },
        { "no jump", {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Feeder f;
        // Four blocks cover positions 0 to 2047, which takes in every jump position. The final
        // argument feeds one channel only.
        f.blocks (4, [&] (int64_t pos)
                  {
                      for (auto j : c.jumps)
                          if (pos == j)
                              return 0.8f;
                      return 0.0f;
                  },
                  1);
        EXPECT_EQ (f.detector.getClicks(), c.expectedClicks);
        // Fewer than ten events occur, so every recorded click is still in the recent list, and
        // the first one is the jump.
        ASSERT_EQ (f.detector.getNumRecentEvents(), c.expectedClicks);
        if (c.expectedClicks > 0)
        {
            const auto& e = f.detector.getRecentEvent (0);
            EXPECT_EQ (e.position, c.jumps[0]);
            EXPECT_EQ (e.channel, 0);
            // The magnitude is the size of the step from 0 to 0.8.
            EXPECT_NEAR (e.magnitude, 0.8f, 1e-6f);
            EXPECT_STREQ (e.getTypeName(), "click");
        }
    }
}

// The first 50 blocks (25600 samples) are warm-up. The silent block then starts at 60 * 512 =
// 30720. Its magnitude is its length in milliseconds: 512 / 48000 * 1000 = 10.667 ms. Callbacks
// are 50 + 10 + 1 + 5 = 66.
TEST (GlitchDetector, SilentBlockAfterWarmupIsOneDropoutOfItsLength)
{
    Feeder f;
    f.blocks (50, silence); // warm-up: silence here is not looked at
    f.blocks (10, quietTone);
    EXPECT_EQ (f.detector.getDropouts(), 0);

    f.blocks (1, silence);
    f.blocks (5, quietTone);

    EXPECT_EQ (f.detector.getDropouts(), 1);
    ASSERT_EQ (f.detector.getNumRecentEvents(), 1);
    const auto& e = f.detector.getRecentEvent (0);
    EXPECT_EQ (e.position, 60 * kBlock);
    EXPECT_STREQ (e.getTypeName(), "dropout");
    EXPECT_NEAR (e.magnitude, 512.0 / 48000.0 * 1000.0, 1e-3);
    EXPECT_EQ (f.detector.getCallbacks(), 66);
}

// A block of zero samples is not counted at all. A block whose channel pointers are all null still
// counts as a callback, but it yields no events.
TEST (GlitchDetector, ZeroLengthBlocksAreNotCounted)
{
    GlitchDetector d (kRate);
    d.process (nullptr, 2, 0);
    float* none[] = { nullptr, nullptr };
    d.process (none, 2, kBlock); // null channels are skipped, the block still counts
    EXPECT_EQ (d.getCallbacks(), 1);
    EXPECT_EQ (d.getNumEvents(), 0);
}

TEST (GlitchDetector, CleanReportHasEveryLine)
{
    Feeder f;
    // The largest step between samples of this sine is about 0.1 * 0.05 = 0.005, far below the 0.8
    // step that counts as a click, so the run stays clean.
    f.blocks (100, [] (int64_t pos) { return 0.1f * (float) std::sin ((double) pos * 0.05); });

    const auto r = f.report();
    // rfind with a start of 0 matches only at the front, so this checks that the report opens with
    // exactly these CRLF-terminated lines.
    EXPECT_EQ (r.rfind ("=== GLITCH DETECTION REPORT ===\r\nTotal callbacks: 100\r\n\r\nAUDIO LEVELS:\r\n  Average RMS: ", 0), 0u) << r;
    EXPECT_NE (r.find ("  \xe2\x9c\x93 Audio is flowing normally\r\n"), std::string::npos);
    EXPECT_NE (r.find ("\r\nTotal glitches: 0\r\n  - Clicks: 0\r\n  - Dropouts: 0\r\n  - Energy jumps: 0\r\n\r\n"), std::string::npos);
    const std::string last = "\r\n\r\nRESULT: \xe2\x9c\x93 AUDIO IS CLEAN (no glitches detected)\r\n";
    // std::min keeps substr in range if the report is shorter than the expected ending.
    EXPECT_EQ (r.substr (r.size() - std::min (r.size(), last.size())), last) << r;

    // Both channels' RMS are summed: two channels of a 0.1 sine average about 2 x 0.0707.
    EXPECT_NEAR (f.detector.getAverageRms(), 2 * 0.1 / std::sqrt (2.0), 2e-3);
}

TEST (GlitchDetector, SilentRunWarnsThatNoAudioWasSeen)
{
    Feeder f;
    f.blocks (10, silence);
    // Ten blocks of zeros produce no level at all, so the report carries the no-audio warning
    // line.
    EXPECT_NE (f.report().find ("  \xe2\x9a\xa0\xef\xb8\x8f  WARNING: No audio detected! Test may be invalid.\r\n"), std::string::npos);
}

TEST (GlitchDetector, PeriodicClicksReportIntervalAndDrift)
{
    Feeder f;
    // Three one-sample spikes on a quiet tone, 48000 samples apart, and a dropout after warm-up.
    f.blocks (300, [] (int64_t pos)
              {
                  // The spikes are 48000 samples apart, one second at 48 kHz. The spike at 100
                  // falls inside the warm-up and still counts as a click, so the warm-up only
                  // holds back dropout checks. Each step back down comes one sample later and is
                  // suppressed.
                  if (pos == 100 || pos == 48100 || pos == 96100)
                      return 0.9f;
                  if (pos >= 120 * kBlock && pos < 121 * kBlock)
                      return 0.0f;
                  return 0.01f;
              });

    EXPECT_EQ (f.detector.getClicks(), 3);
    EXPECT_EQ (f.detector.getDropouts(), 1);

    const auto r = f.report();
    // Times are position / 48 ms: 100 gives 2.1, 48100 gives 1002.1, and the dropout at 120 * 512
    // = 61440 gives 1280.0. A click's magnitude is 0.9 - 0.01 = 0.89. The events are listed in
    // position order.
    EXPECT_NE (r.find ("RESULT: \xe2\x9c\x97 GLITCHES DETECTED\r\n\r\nRecent glitches:\r\n"
                       "  [2.1 ms] Ch0 click (mag=0.890)\r\n"
                       "  [1002.1 ms] Ch0 click (mag=0.890)\r\n"
                       "  [1280.0 ms] Ch0 dropout (mag=10.667)\r\n"
                       "  [2002.1 ms] Ch0 click (mag=0.890)\r\n"),
               std::string::npos)
        << r;
    // The two intervals of 48000 samples give an average of 1000.0 ms, which the report treats as
    // periodic and turns into the drift estimate.
    EXPECT_NE (r.find ("\r\nAverage click interval: 1000.0 ms\r\n"
                       "\xe2\x9a\xa0\xef\xb8\x8f  PERIODIC CLICKS DETECTED - likely clock drift!\r\n"
                       "Estimated drift: ~20.8 ppm\r\n"),
               std::string::npos)
        << r;
}

TEST (GlitchDetector, ReportListsOnlyTheLastTenEventsOldestFirst)
{
    Feeder f;
    // Twelve clicks 1000 samples apart: interval 20.8 ms, so no drift lines.
    f.blocks (30, [] (int64_t pos) { return (pos % 1000 == 0 && pos < 12000) ? 0.9f : 0.0f; }, 1);

    EXPECT_EQ (f.detector.getClicks(), 12);
    ASSERT_EQ (f.detector.getNumRecentEvents(), 10);
    // Only the last ten clicks are kept, oldest first: the clicks at 0 and 1000 have been dropped,
    // so index 0 holds 2000 and index 9 holds 11000.
    EXPECT_EQ (f.detector.getRecentEvent (0).position, 2000);
    EXPECT_EQ (f.detector.getRecentEvent (9).position, 11000);

    const auto r = f.report();
    EXPECT_NE (r.find ("Total glitches: 12\r\n"), std::string::npos);
    EXPECT_EQ (r.find ("[0.0 ms]"), std::string::npos);
    // 2000 / 48 = 41.7 ms and 3000 / 48 = 62.5 ms. The total still counts all 12 clicks, while the
    // list holds only the ten kept ones.
    EXPECT_NE (r.find ("  [41.7 ms] Ch0 click (mag=0.900)\r\n  [62.5 ms]"), std::string::npos) << r;
    EXPECT_NE (r.find ("Average click interval: 20.8 ms\r\n"), std::string::npos);
    EXPECT_EQ (r.find ("PERIODIC"), std::string::npos);
}
