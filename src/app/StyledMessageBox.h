#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small dark message box in the system's colours: a gold title, a light
    message and one "OK" button, 350 by 180. Message thread only. */
class StyledMessageBox : public juce::Component,
                         private juce::Button::Listener
{
public:
    StyledMessageBox (const juce::String& title, const juce::String& message);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Launches a box as the owned content of a modal, asynchronous dialog that
        deletes itself when closed by "OK", Escape or its close button.
        Returns the dialog window (owned by the desktop, not by the caller). */
    static juce::DialogWindow* launch (const juce::String& title, const juce::String& message);

    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton okButton;

private:
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyledMessageBox)
};
