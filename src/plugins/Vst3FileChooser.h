#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Asks the user for one VST3 plug-in. On Windows that is a ".vst3" file, chosen
    in the system's own dialog. Elsewhere a VST3 plug-in is a bundle folder
    named ".vst3": the chooser lists such folders beside the plain folders and
    picks one as a whole on a double-click or "Open", never opening it.

    Deleting the chooser closes a dialog still open. Message thread only. */
class Vst3FileChooser
{
public:
    /** The chosen plug-in, or an empty File when the user cancelled. */
    using Callback = std::function<void (const juce::File&)>;

    Vst3FileChooser (const juce::String& title, const juce::File& initialFolder);
    ~Vst3FileChooser();

    /** Shows the dialog and returns at once; the callback runs once, later. */
    void launchAsync (Callback);

    /** The dialog window while it is open (null with the system's own dialog). */
    juce::DialogWindow* getDialogWindow() const;

    /** The browser inside the dialog, while it is open. */
    juce::FileBrowserComponent* getBrowser() const;

    /** What "Open" does: picks a plug-in, or opens a plain folder. */
    void openSelection();

    /** A double-click on an item of the browser. */
    void itemDoubleClicked (const juce::File&);

private:
    class Content;
    class BundleBrowser;

    void finish (const juce::File& chosen);

    const juce::String title;
    const juce::File initialFolder;
    Callback callback;

   #if JUCE_WINDOWS || JUCE_MAC
    std::unique_ptr<juce::FileChooser> nativeChooser;
   #endif
    juce::Component::SafePointer<juce::DialogWindow> window;
    Content* content = nullptr;
    std::shared_ptr<Vst3FileChooser*> self = std::make_shared<Vst3FileChooser*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3FileChooser)
};
