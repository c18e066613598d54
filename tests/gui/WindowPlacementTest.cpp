/*
 * Checks WindowPlacement::wholeWithin on a table of window bounds and screen areas, once with a
 * native frame of a 24 px title bar and 2 px borders and once with no frame. With the frame, the
 * framed window must fit the area, or at least keep its title bar and top left on it; without one,
 * the window keeps its size and lies within the area whenever it fits.
 */
#include "gui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace
{
    struct PlacementCase
    {
        const char* name;
        juce::Rectangle<int> bounds, area, expected;
    };

    // Google Test uses this to show the case's name instead of its bytes in failure messages.
    void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.name; }

    // A native frame: a 24 px title bar above the window, 2 px borders elsewhere.
    const juce::BorderSize<int> frame (24, 2, 2, 2);
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const juce::Rectangle<int> leftScreen (-1024, 0, 1024, 768);

    // Worked example: past the right and bottom edges, x = 1280 - 2 - 400 = 878 and y = 1024 - 2 -
    // 300 = 722; on the left screen, x = -1024 + 2 = -1022.
    const PlacementCase placementCases[] = {
        { "WholeAlready", { 100, 100, 400, 300 }, screen, { 100, 100, 400, 300 } },
        { "AtTheOriginWithItsTitleBarAboveTheScreen", { 0, 0, 400, 300 }, screen, { 2, 24, 400, 300 } },
        { "AboveAndLeftOfTheScreen", { -150, -90, 400, 300 }, screen, { 2, 24, 400, 300 } },
        { "PastTheRightAndBottomEdges", { 1100, 900, 400, 300 }, screen, { 878, 722, 400, 300 } },
        { "TallerThanTheScreenKeepsItsTitleBarOnIt", { 300, -200, 400, 1100 }, screen, { 300, 24, 400, 1100 } },
        { "BiggerThanTheScreenKeepsItsTopLeftOnIt", { 200, 300, 1400, 1200 }, screen, { 2, 24, 1400, 1200 } },
        { "OnAScreenLeftOfTheMainOne", { -1100, -10, 400, 300 }, leftScreen, { -1022, 24, 400, 300 } },
    };

    class WholeOnScreen : public ::testing::TestWithParam<PlacementCase>
    {
    };
} // namespace

TEST_P (WholeOnScreen, TheFramedWindowLiesInTheAreaOrAtLeastItsTitleBarDoes)
{
    const auto& c = GetParam();
    EXPECT_EQ (WindowPlacement::wholeWithin (c.bounds, frame, c.area), c.expected);
    // Without a frame the window itself lies in the area, at its own size.
    const auto unframed = WindowPlacement::wholeWithin (c.bounds, {}, c.area);
    // Only the position may change without a frame; the size must stay the same.
    EXPECT_EQ (unframed.withPosition (0, 0), c.bounds.withPosition (0, 0));
    // Containment is checked only for windows no larger than the area.
    if (c.bounds.getWidth() <= c.area.getWidth() && c.bounds.getHeight() <= c.area.getHeight())
    {
        EXPECT_TRUE (c.area.contains (unframed));
    }
}

INSTANTIATE_TEST_SUITE_P (Placements, WholeOnScreen, ::testing::ValuesIn (placementCases),
                          [] (const auto& info) { return std::string (info.param.name); });
