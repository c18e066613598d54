/*
 * Builds a dialog that picks the native title bar before anything sizes the window, so the window
 * fits its owned content. Both ways of closing go through the optional canClose check first.
 */
#include "plugins/NativeDialogWindow.h"

NativeDialogWindow::NativeDialogWindow (const juce::String& title,
                                       juce::Colour background,
                                       juce::Component* ownedContent,
                                       juce::Component* componentToCentreAround,
                                       bool escapeKeyCloses,
                                       bool resizable)
    : juce::DialogWindow (title, background, escapeKeyCloses, true)
{
    // This comes before setContentOwned sizes the window to its content, so the size is worked out
    // for the native frame and not for JUCE's own title bar.
    setUsingNativeTitleBar (true);
    setContentOwned (ownedContent, true);
    setResizable (resizable, false);
    centreAroundComponent (componentToCentreAround, getWidth(), getHeight());
}

void NativeDialogWindow::closeButtonPressed()
{
    if (canClose && ! canClose())
        return;

    setVisible (false);
}

bool NativeDialogWindow::escapeKeyPressed()
{
    if (canClose && ! canClose())
        return true;

    return juce::DialogWindow::escapeKeyPressed();
}

NativeDialogWindow* NativeDialogWindow::launchAsync (juce::ModalComponentManager::Callback* onClosed)
{
    enterModalState (true, onClosed, true);
    return this;
}
