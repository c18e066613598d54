/*
 * Tests WaveformButton: how pushSamples thins each block into a 128-entry circular history, how
 * getHistory returns that history oldest first across the wrap, when advance reports that a redraw
 * is needed, and how clicks and hover are reported. It also checks how the on and off states
 * render. Samples are pushed directly, and mouse events are synthesised, so no audio or window is
 * needed except for the rendering test.
 */
#include "mastering/Palette.h"
#include "mastering/WaveformButton.h"

#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
    // Consecutive values starting at first, so each kept value shows its position in the block;
    // ramp(5) is 1 to 5.
    std::vector<float> ramp (int count, float first = 1.0f)
    {
        std::vector<float> v ((size_t) count);
        std::iota (v.begin(), v.end(), first);
        return v;
    }

    using testing_support::renderComponent;

    // A left-button event at (10, 10) with the button as both its source and its target.
    juce::MouseEvent mouseAt (juce::Component& c)
    {
        const juce::Point<float> p (10.0f, 10.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, {}, p, {}, 1, false);
    }
} // namespace

TEST (WaveformButton, PushKeepsAtMostEightEvenlySpacedValues)
{
    struct Case
    {
        const char* name;
        int count;
        std::vector<float> expectedNewest;
    };
    // The cases fit a step of count / 8 rounded down, at least one, keeping at most eight values
    // from the start of the block: 20 gives step 2, 128 gives step 16, and 7 gives step 1.
    const Case cases[] = {
        { "five samples, all kept", 5, { 1, 2, 3, 4, 5 } },
        { "twenty samples, every second of the first sixteen", 20, { 1, 3, 5, 7, 9, 11, 13, 15 } },
        { "the editor's 128, every sixteenth", 128, { 1, 17, 33, 49, 65, 81, 97, 113 } },
        { "seven samples, step one", 7, { 1, 2, 3, 4, 5, 6, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformButton button;
        const auto samples = ramp (c.count);
        button.pushSamples (samples.data(), c.count);

        // Starting from zero, one push moves the write index by the number of values kept.
        EXPECT_EQ (button.getWriteIndex(), (int) c.expectedNewest.size());
        const auto history = button.getHistory();
        // The newest entries are at the end, because getHistory returns the oldest first.
        const auto newest = std::vector<float> (history.end() - (long) c.expectedNewest.size(), history.end());
        EXPECT_EQ (newest, c.expectedNewest);
        EXPECT_EQ (history[0], 0.0f) << "older entries are still the initial zeros";
    }
}

TEST (WaveformButton, HistoryWrapsAroundAndStaysOldestFirst)
{
    WaveformButton button;
    for (int push = 0; push < 17; ++push) // 136 values: the index passes 127 and wraps
    {
        const auto samples = ramp (8, (float) (push * 8));
        button.pushSamples (samples.data(), 8);
    }

    // 136 values written, so the index ends at 136 - 128 = 8.
    EXPECT_EQ (button.getWriteIndex(), 136 % 128);
    const auto history = button.getHistory();
    // Values 0 to 135 were pushed, so the 128 newest start at 8.
    EXPECT_EQ (history.front(), 8.0f);   // the oldest still kept
    EXPECT_EQ (history.back(), 135.0f);  // the newest
    for (size_t i = 1; i < history.size(); ++i)
        ASSERT_EQ (history[i], history[i - 1] + 1.0f) << i;
}

TEST (WaveformButton, RedrawsOnlyWhenTheTraceItShowsHasChanged)
{
    WaveformButton button;
    // The ramp's 128 values all differ, so any scroll of it changes the trace.
    const std::vector<float> silence (128, 0.0f), music = ramp (128, 0.1f);

    button.pushSamples (silence.data(), 128);
    EXPECT_FALSE (button.advance()) << "a flat trace that scrolls looks the same";

    button.pushSamples (music.data(), 128);
    EXPECT_TRUE (button.advance());
    EXPECT_FALSE (button.advance()) << "nothing new since the last frame";

    button.pushSamples (silence.data(), 128);
    EXPECT_TRUE (button.advance()) << "the music scrolls out of view";

    // Once off, advance reports no redraw even though new samples arrive.
    button.setOn (false);
    button.pushSamples (music.data(), 128);
    EXPECT_FALSE (button.advance()) << "off, the trace is not drawn";
}

TEST (WaveformButton, AClickOnlyReportsItself)
{
    WaveformButton button;
    button.setSize (200, 40);
    int clicks = 0;

    button.mouseDown (mouseAt (button)); // no callback: nothing happens
    button.onClick = [&clicks] { ++clicks; };
    button.mouseDown (mouseAt (button));

    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.isOn()) << "its owner decides the state";

    // Hover follows only enter and exit events.
    button.mouseEnter (mouseAt (button));
    EXPECT_TRUE (button.isHovered());
    button.mouseExit (mouseAt (button));
    EXPECT_FALSE (button.isHovered());
}

TEST (WaveformButton, OnIsAGoldPlateWithADarkTraceAndOffADarkOne)
{
    WaveformButton button;
    button.setSize (440, 40);
    const auto full = std::vector<float> (128, 0.5f);
    // Each push keeps eight values, so 16 pushes of 128 fill all 128 history slots at level 0.5.
    for (int i = 0; i < 16; ++i)
        button.pushSamples (full.data(), 128);

    const auto on = renderComponent (button);
    testing_support::saveScreenshot (on, "waveform_button_on");
    button.setOn (false);
    const auto off = renderComponent (button);
    testing_support::saveScreenshot (off, "waveform_button_off");

    // On: gold in the plate away from the trace and the text.
    EXPECT_EQ (on.getPixelAt (40, 30), Palette::gold);
    // The trace at half level sits 0.4 x 36 x 0.5 = 7.2 px above the middle (y = 20).
    const auto trace = on.getPixelAt (100, 13);
    // A bound on brightness accepts any dark shade at that pixel.
    EXPECT_LT (trace.getBrightness(), 0.3f) << trace.toDisplayString (true);
    // Off: the dark plate, no trace.
    EXPECT_EQ (off.getPixelAt (40, 30), juce::Colour (0xff1a1a1a));
    // The pixel that held the dark trace when on now shows only the dark plate.
    EXPECT_EQ (off.getPixelAt (100, 13), juce::Colour (0xff1a1a1a));
}
