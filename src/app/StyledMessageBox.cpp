/*
 * Shows a small dark panel with a gold title, a centred message and an OK button. launch puts a
 * new panel inside a DialogWindow that owns it and opens without waiting; OK looks up that
 * enclosing window and calls its closeButtonPressed, as Escape also does.
 */
#include "app/StyledMessageBox.h"

namespace
{
    const juce::Colour boxBackground { 0xff0d0d0d };
    const juce::Colour boxGold { 0xffd4af37 };
} // namespace

StyledMessageBox::StyledMessageBox (const juce::String& title, const juce::String& message)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, boxGold);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (juce::Font (14.0f, juce::Font::plain));
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff5f5f5));
    messageLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (messageLabel);

    okButton.setButtonText ("OK");
    okButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2e));
    okButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a3a3e));
    okButton.setColour (juce::TextButton::textColourOffId, boxGold);
    okButton.addListener (this);
    addAndMakeVisible (okButton);

    setSize (350, 180);
}

void StyledMessageBox::paint (juce::Graphics& g)
{
    g.fillAll (boxBackground);
    g.setColour (boxGold);
    g.drawRect (getLocalBounds().toFloat(), 1.5f);
}

void StyledMessageBox::resized()
{
    // With the 350 by 180 size, the 20-pixel margin leaves 310 by 140. The title takes 35, the gap
    // 10, the button row 35 and the next gap 10, leaving 50 pixels of height for the message.
    auto area = getLocalBounds().reduced (20);

    titleLabel.setBounds (area.removeFromTop (35));
    area.removeFromTop (10);

    auto buttonRow = area.removeFromBottom (35);
    const int buttonW = 100, buttonH = 30;
    // Centres a 100 by 30 button in the row, for example x = 20 + (310 - 100) / 2 = 125, and y =
    // 125 + (35 - 30) / 2 = 127 after integer division.
    okButton.setBounds (buttonRow.getX() + (buttonRow.getWidth() - buttonW) / 2,
                        buttonRow.getY() + (buttonRow.getHeight() - buttonH) / 2,
                        buttonW,
                        buttonH);
    area.removeFromBottom (10);

    messageLabel.setBounds (area);
}

void StyledMessageBox::buttonClicked (juce::Button*)
{
    // Outside a DialogWindow the click does nothing.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->closeButtonPressed();
}

juce::DialogWindow* StyledMessageBox::launch (const juce::String& title, const juce::String& message)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = boxBackground;
    // The dialog owns the panel, so callers must not delete it.
    options.content.setOwned (new StyledMessageBox (title, message));
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // Returns before OK is pressed.
    return options.launchAsync();
}
