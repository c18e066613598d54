/*
 * Checks StyledMessageBox's layout at a normal and a too-small size, its starting size and texts,
 * and that OK, Escape and the close button each dismiss the modal dialog that launch creates.
 */
#include "app/StyledMessageBox.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

// At 350 by 180 the margins are 20, and the 100 wide OK button is centred at (350 − 100) / 2 =
// 125. At 60 wide the labels keep 60 − 40 = 20 and the message height floors at 0, but the button
// keeps its size and starts at (60 − 100) / 2 = −20.
TEST (StyledMessageBox, LaysOutTitleMessageAndButton)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> title, message, ok;
    };
    const Case cases[] = {
        { 350, 180, { 20, 20, 310, 35 }, { 20, 65, 310, 50 }, { 125, 127, 100, 30 } },
        // Too small for everything: parts shrink to nothing, never to negative sizes.
        { 60, 70, { 20, 20, 20, 30 }, { 20, 50, 20, 0 }, { -20, 35, 100, 30 } },
    };

    for (auto& c : cases)
    {
        StyledMessageBox box ("Title", "Message");
        box.setSize (c.w, c.h);
        EXPECT_EQ (box.titleLabel.getBounds(), c.title) << c.w;
        EXPECT_EQ (box.messageLabel.getBounds(), c.message) << c.w;
        EXPECT_EQ (box.okButton.getBounds(), c.ok) << c.w;
    }
}

TEST (StyledMessageBox, StartsAt350By180WithItsTexts)
{
    StyledMessageBox box ("TORVELIN Update", "A long message that does not fit the area given to it at all, however it is wrapped");
    EXPECT_EQ (box.getWidth(), 350);
    EXPECT_EQ (box.getHeight(), 180);
    EXPECT_EQ (box.titleLabel.getText(), "TORVELIN Update");
    EXPECT_EQ (box.okButton.getButtonText(), "OK");
    EXPECT_EQ (box.titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xffd4af37u);
}

// The SafePointer becomes null once the dialog is deleted, so pumping until it is null checks that
// each closer really destroys the dialog.
TEST (StyledMessageBox, OkEscapeAndCloseButtonEachCloseTheLaunchedDialog)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const std::function<void (juce::DialogWindow&, StyledMessageBox&)> closers[] = {
        [] (auto&, auto& box) { box.okButton.triggerClick(); },
        [] (juce::Component& dialog, auto&) { dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (auto& dialog, auto&) { dialog.closeButtonPressed(); },
    };

    for (auto& close : closers)
    {
        juce::Component::SafePointer<juce::DialogWindow> dialog (StyledMessageBox::launch ("Title", "Message"));
        ASSERT_NE (dialog, nullptr);
        auto* box = dynamic_cast<StyledMessageBox*> (dialog->getContentComponent());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (dialog->isCurrentlyModal());

        close (*dialog, *box);
        EXPECT_TRUE (app_testing::pumpUntil ([&] { return dialog == nullptr; }));
    }
}
