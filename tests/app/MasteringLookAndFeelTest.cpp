/*
 * Checks the mastering look and feel and its palette, first by comparing colours with fixed ARGB
 * values and then by rendering real JUCE widgets through renderComponent and sampling single
 * pixels. Each rendering test attaches the fixture's look and feel, changes one property, renders
 * again and compares. It detaches the look and feel with setLookAndFeel (nullptr) before the
 * widget goes out of scope.
 */
#include "mastering/MasteringLookAndFeel.h"
#include "mastering/Palette.h"

#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::renderComponent;

    // Returns true only when every pixel has zero alpha, so an image with no pixels also counts as
    // blank; the tests use it to show that a component drew nothing at all.
    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    struct LookAndFeelFixture : ::testing::Test
    {
        MasteringLookAndFeel lnf;
    };
} // namespace

TEST (Palette, HoldsTheElevenColours)
{
    // Each palette entry paired with its expected packed ARGB value, alpha in the top byte.
    const std::pair<juce::Colour, juce::uint32> table[] = {
        { Palette::background, 0xff0a0a0c }, { Palette::gold, 0xffd4af37 }, { Palette::textGrey, 0xff9ca3af },
        { Palette::green, 0xff34d399 },      { Palette::goldDark, 0xff9a7b25 }, { Palette::red, 0xfff87171 },
        { Palette::yellow, 0xfff4d03f },     { Palette::cyan, 0xff22d3ee },   { Palette::border, 0xff48484c },
        { Palette::mid, 0xff6c6c70 },        { Palette::panel, 0xff151518 },
    };
    for (auto& [colour, argb] : table)
        EXPECT_EQ (colour.getARGB(), argb);
}

TEST_F (LookAndFeelFixture, SetsItsColourTable)
{
    const std::pair<int, juce::uint32> table[] = {
        { juce::Slider::backgroundColourId, 0xff0a0a0c },
        { juce::Slider::trackColourId, 0xff48484c },
        { juce::Slider::thumbColourId, 0xffd4af37 },
        { juce::Label::textColourId, 0xfff5f5f5 },
        { juce::TextButton::buttonColourId, 0xff1f1f24 },
        { juce::TextButton::textColourOffId, 0xfff5f5f5 },
        { juce::TextButton::textColourOnId, 0xffd4af37 },
        { juce::ComboBox::backgroundColourId, 0xff1f1f24 },
        { juce::ComboBox::textColourId, 0xfff5f5f5 },
        { juce::PopupMenu::backgroundColourId, 0xff151518 },
        { juce::PopupMenu::textColourId, 0xfff5f5f5 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x33d4af37 },
    };
    // The id is streamed in hex so a failing line names which colour id resolved wrongly.
    for (auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (MasteringLookAndFeelColours, SliderFillAndThumbAtTheEnds)
{
    // Only the two ends of the thumb ramp and the top and midpoint of the fill are pinned; other
    // positions are left unchecked.
    EXPECT_EQ (MasteringLookAndFeel::sliderThumbColour (0.0f).getARGB(), 0xff1e1e1eu);
    EXPECT_EQ (MasteringLookAndFeel::sliderThumbColour (1.0f).getARGB(), 0xffffd73cu);
    EXPECT_EQ (MasteringLookAndFeel::sliderFillColour (1.0f).getARGB(), 0xffffd732u);
    // Each added part is truncated, not rounded.
    EXPECT_EQ (MasteringLookAndFeel::sliderFillColour (0.5f).getARGB(), juce::Colour ((juce::uint8) 217, 172, 40).getARGB());
}

TEST_F (LookAndFeelFixture, ATextButtonIgnoresItsColourUnlessItIsTheViewSwitch)
{
    // One rendering per case: the button text and its own colour together decide whether the body
    // shows that colour or the dark default fill.
    struct Case
    {
        juce::String text;
        juce::Colour buttonColour;
        bool expectOwnColour;
    };
    const Case cases[] = {
        { "SIMPLE VIEW", juce::Colour (0xff7ee8b8), true },
        { "SIMPLE VIEW", juce::Colours::transparentBlack, false },
        { "ADVANCED", juce::Colour (0xff7ee8b8), false },
    };

    for (auto& c : cases)
    {
        juce::TextButton button (c.text);
        button.setLookAndFeel (&lnf);
        button.setColour (juce::TextButton::buttonColourId, c.buttonColour);
        button.setBounds (0, 0, 200, 40);
        const auto image = renderComponent (button);
        button.setLookAndFeel (nullptr);

        // Right of the text, inside the body: the base colour under a slight gloss.
        const auto pixel = image.getPixelAt (190, 24);
        // A green above 150 shows the light case colour came through; below 60 means the dark
        // default body was drawn. The second case shows that a transparent colour falls back to
        // the default even on the view switch.
        if (c.expectOwnColour)
            EXPECT_GT (pixel.getGreen(), 150) << c.text;
        else
            EXPECT_LT (pixel.getGreen(), 60) << c.text << " " << pixel.toDisplayString (true);
    }
}

TEST_F (LookAndFeelFixture, EmptyToggleDrawsNothingAndLabelsHaveNoBackground)
{
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lnf);
    toggle.setBounds (0, 0, 80, 24);
    // The toggle is switched on, yet with no text it must still draw nothing; adding text makes it
    // draw.
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (renderComponent (toggle)));
    toggle.setButtonText ("AUTO");
    EXPECT_FALSE (isBlank (renderComponent (toggle)));
    toggle.setLookAndFeel (nullptr);

    juce::Label label;
    label.setLookAndFeel (&lnf);
    // A red background is set on purpose: the label still renders blank, so no label background is
    // painted.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setBounds (0, 0, 60, 20);
    EXPECT_TRUE (isBlank (renderComponent (label)));
    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, HorizontalSliderFillFollowsTheValueAndHidesWhenThumbIsTransparent)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setBounds (0, 0, 210, 40);

    // A point on the track a quarter of the way along, away from the thumb.
    slider.setValue (0.0);
    const auto emptyTrack = renderComponent (slider).getPixelAt (60, 20);
    slider.setValue (100.0);
    const auto filledTrack = renderComponent (slider).getPixelAt (60, 20);
    // A full value must paint the sampled track point at least 40 units redder than an empty one.
    EXPECT_GT (filledTrack.getRed(), emptyTrack.getRed() + 40);

    // A transparent thumb colour hides the whole slider, track and fill included.
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    EXPECT_TRUE (isBlank (renderComponent (slider)));
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelFixture, RotarySliderShowsAValueArcOnlyAboveZero)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 100, 100);

    // The start of the arc: lower left of the knob, on the track's radius.
    const auto start = knob.getRotaryParameters().startAngleRadians + 0.3f;
    const auto r = 0.92f * 48.0f;
    // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y on a
    // y-down image; r is 0.92 × 48 = 44.16 pixels from the centre (50, 50).
    const int px = juce::roundToInt (50.0f + r * std::sin (start));
    const int py = juce::roundToInt (50.0f - r * std::cos (start));

    knob.setValue (0.0);
    const auto off = renderComponent (knob).getPixelAt (px, py);
    knob.setValue (1.0);
    const auto on = renderComponent (knob).getPixelAt (px, py);
    knob.setLookAndFeel (nullptr);

    // At zero the point stays dark, with no arc; at full value it must turn strongly red.
    EXPECT_LT (off.getRed(), 40) << off.toDisplayString (true);
    EXPECT_GT (on.getRed(), 150) << on.toDisplayString (true);
}
