#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A dialog window with the system's title bar around one owned content
    component, sized to it. Closing it (title bar or Escape, when allowed) only
    hides it; shown modally with deleteWhenDismissed, that ends its modal state
    and deletes it.

    JUCE's DialogWindow::LaunchOptions switches to the system's title bar after
    it has sized the window for its own; on X11 the window keeps the larger
    size and the content grows into it. Here the title bar is chosen first.

    Message thread only. */
class NativeDialogWindow : public juce::DialogWindow
{
public:
    NativeDialogWindow (const juce::String& title,
                        juce::Colour background,
                        juce::Component* ownedContent,
                        juce::Component* componentToCentreAround,
                        bool escapeKeyCloses,
                        bool resizable);

    /** Asked before the window closes; the window stays while it answers false. */
    std::function<bool()> canClose;

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    /** Shows the window modally; it deletes itself when its modal state ends. */
    NativeDialogWindow* launchAsync (juce::ModalComponentManager::Callback* onClosed = nullptr);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeDialogWindow)
};
