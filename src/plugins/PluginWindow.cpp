#include "plugins/PluginWindow.h"

#include "gui/ShowingWatcher.h"

PluginWindow::PluginWindow (juce::AudioProcessor& plugin)
    : juce::DocumentWindow (plugin.getName(),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton,
                            true)
{
    // createEditorIfNeeded makes the editor and registers it as the plug-in's
    // active one under the plug-in's editor lock. An editor that is already
    // active belongs to another window: this one then stays empty.
    juce::AudioProcessorEditor* editor = nullptr;
    if (plugin.getActiveEditor() == nullptr)
        editor = plugin.createEditorIfNeeded();

    if (editor != nullptr)
    {
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
        centreWithSize (editor->getWidth(), editor->getHeight());
    }

    setUsingNativeTitleBar (true);
    setVisible (true);
    toFront (true);
}

PluginWindow::~PluginWindow()
{
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    setVisible (false);
}

void PluginWindow::setVisible (bool shouldBeVisible)
{
    // The plug-in's editor lives in the native window: the window keeps it while hidden.
    setVisibleInPlace (*this, shouldBeVisible);
}

juce::AudioProcessorEditor* PluginWindow::getEditor() const
{
    return dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent());
}
