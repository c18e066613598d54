/*
 * Lets the user pick one VST3 plug-in and reports the choice through a single callback. On Windows
 * and macOS, launchAsync hands the work to a native FileChooser. Elsewhere it builds a modal
 * dialog around Content: a file browser that shows .vst3 bundles as single items, plus Open and
 * Cancel buttons. A pick or a cancel ends in finish, which takes the callback out, closes any open
 * dialog with result 1 and then calls the callback, with an empty File for a cancel. Closing the
 * dialog any other way gives result 0, which the modal callback turns into the same cancel through
 * a weak reference.
 */
#include "plugins/Vst3FileChooser.h"

#include "platform/PluginFolders.h"
#include "plugins/NativeDialogWindow.h"

namespace
{
    // Only a directory with the extension counts; a plain file named .vst3 is not a bundle here.
    bool isBundle (const juce::File& f) { return f.isDirectory() && f.hasFileExtension (".vst3"); }

    /** Shows every folder (to browse through) and the files named ".vst3". */
    class Vst3Filter : public juce::FileFilter
    {
    public:
        Vst3Filter() : juce::FileFilter ("VST3 plug-ins (*.vst3)") {}
        bool isFileSuitable (const juce::File& f) const override { return f.hasFileExtension (".vst3"); }
        bool isDirectorySuitable (const juce::File&) const override { return true; }
    };

    /** Draws a plug-in bundle as the one item it is, not as a folder. */
    class BundleRowLook : public juce::LookAndFeel_V4
    {
    public:
        void drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file, const juce::String& filename,
                                 juce::Image* icon, const juce::String& fileSize, const juce::String& fileTime, bool isDirectory,
                                 bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent& display) override
        {
            // Bundle rows lose the folder icon, the size text and the directory flag, so they draw
            // like a file. Other rows pass through unchanged.
            const bool bundle = isDirectory && filename.endsWithIgnoreCase (".vst3");
            juce::LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, filename, bundle ? nullptr : icon, bundle ? juce::String() : fileSize, fileTime,
                                                      isDirectory && ! bundle, isItemSelected, itemIndex, display);
        }
    };
} // namespace

//==============================================================================
/** A file browser that treats a ".vst3" folder as one item. */
class Vst3FileChooser::BundleBrowser : public juce::FileBrowserComponent
{
public:
    // Directories are selectable as well, so a bundle folder can be highlighted and opened.
    BundleBrowser (Vst3FileChooser& c, const juce::File& initialFolder, const juce::FileFilter* filter)
        : juce::FileBrowserComponent (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::canSelectDirectories,
                                      initialFolder,
                                      filter,
                                      nullptr),
          chooser (c)
    {
    }

    void fileDoubleClicked (const juce::File& f) override
    {
        // A bundle or a plain file goes to the chooser, which accepts it only if looksLikeVst3
        // does. An ordinary folder opens in the browser as usual.
        if (isBundle (f) || ! f.isDirectory())
            chooser.itemDoubleClicked (f);
        else
            juce::FileBrowserComponent::fileDoubleClicked (f);
    }

private:
    Vst3FileChooser& chooser;
};

//==============================================================================
class Vst3FileChooser::Content : public juce::Component,
                                 private juce::FileBrowserListener
{
public:
    // filter and look are declared before browser. The filter pointer passed here therefore refers
    // to a constructed object, and both are destroyed after the browser.
    Content (Vst3FileChooser& c, const juce::File& initialFolder)
        : chooser (c),
          browser (c, initialFolder, &filter)
    {
        browser.setLookAndFeel (&look);
        browser.addListener (this);
        addAndMakeVisible (browser);

        openButton.onClick = [this] { chooser.openSelection(); };
        // Cancel gives the same empty File as closing the window.
        cancelButton.onClick = [this] { chooser.finish ({}); };
        addAndMakeVisible (openButton);
        addAndMakeVisible (cancelButton);

        // Open starts disabled unless the initial selection already qualifies.
        updateOpenButton();
        setSize (620, 460);
    }

    ~Content() override
    {
        browser.removeListener (this);
        browser.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (10);
        auto buttons = area.removeFromBottom (30);
        // Cancel and Open, 100 pixels each with a 10-pixel gap, sit right-aligned in a 30-pixel
        // bottom strip. The browser fills the rest above a further 10-pixel gap.
        cancelButton.setBounds (buttons.removeFromRight (100));
        buttons.removeFromRight (10);
        openButton.setBounds (buttons.removeFromRight (100));
        area.removeFromBottom (10);
        browser.setBounds (area);
    }

    BundleBrowser& getBrowser() noexcept { return browser; }

private:
    void updateOpenButton()
    {
        const auto f = browser.getSelectedFile (0);
        // Open is enabled for anything looksLikeVst3 accepts, or for a folder other than the one
        // shown, which Open then enters. No selection, or the current folder, disables it.
        openButton.setEnabled (platform::looksLikeVst3 (f) || (f.isDirectory() && f != browser.getRoot()));
    }

    void selectionChanged() override { updateOpenButton(); }
    // Double-clicks are handled by BundleBrowser, and single clicks only matter through
    // selectionChanged.
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override { updateOpenButton(); }

    Vst3FileChooser& chooser;
    Vst3Filter filter;
    BundleRowLook look;
    BundleBrowser browser;
    juce::TextButton openButton { "Open" };
    juce::TextButton cancelButton { "Cancel" };
};

//==============================================================================
Vst3FileChooser::Vst3FileChooser (const juce::String& t, const juce::File& folder)
    : title (t), initialFolder (folder)
{
}

Vst3FileChooser::~Vst3FileChooser()
{
    // Releasing the shared self pointer first expires the weak reference, so a modal callback
    // still pending does nothing. The callback is dropped so nothing is reported after this point,
    // and any dialog still present is deleted.
    self.reset();
    callback = nullptr;
    if (window != nullptr)
        delete window.getComponent();
}

void Vst3FileChooser::launchAsync (Callback newCallback)
{
    callback = std::move (newCallback);

   #if JUCE_WINDOWS || JUCE_MAC
    // The native chooser is kept as a member so it stays alive until its callback runs. An empty
    // result list reports an empty File, meaning cancel.
    nativeChooser = std::make_unique<juce::FileChooser> (title, initialFolder, "*.vst3", true);
    nativeChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [this] (const juce::FileChooser& fc) { finish (fc.getResults().isEmpty() ? juce::File() : fc.getResults()[0]); });
   #else
    // A dialog left from an earlier launch is deleted before a new one replaces it.
    if (window != nullptr)
        delete window.getComponent();

    content = new Content (*this, initialFolder);

    // Closing the window by its close button or Escape counts as cancelling.
    // The modal manager may call back after this chooser is gone.
    std::weak_ptr<Vst3FileChooser*> weakSelf = self;
    auto* dialogWindow = new NativeDialogWindow (title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                 content, nullptr, true, true);
    window = dialogWindow->launchAsync (juce::ModalCallbackFunction::create ([weakSelf] (int result)
    {
        // finish closes the dialog with 1, so only a close by other means reaches this branch, and
        // a pick or Cancel is not reported twice.
        if (auto alive = weakSelf.lock(); alive != nullptr && result == 0)
            (*alive)->finish ({});
    }));
   #endif
}

juce::DialogWindow* Vst3FileChooser::getDialogWindow() const
{
    return window.getComponent();
}

juce::FileBrowserComponent* Vst3FileChooser::getBrowser() const
{
    // Null whenever no dialog is open, including on the native route, so openSelection then does
    // nothing.
    return window != nullptr && content != nullptr ? &content->getBrowser() : nullptr;
}

void Vst3FileChooser::openSelection()
{
    auto* browser = getBrowser();
    if (browser == nullptr)
        return;

    const auto f = browser->getSelectedFile (0);

    // A VST3 ends the choice, while any other folder becomes the browser's root, so Open also
    // serves to enter a folder.
    if (platform::looksLikeVst3 (f))
        finish (f);
    else if (f.isDirectory())
        browser->setRoot (f);
}

void Vst3FileChooser::itemDoubleClicked (const juce::File& f)
{
    // Anything looksLikeVst3 rejects is ignored, and the dialog stays open.
    if (platform::looksLikeVst3 (f))
        finish (f);
}

void Vst3FileChooser::finish (const juce::File& chosen)
{
    // The callback is moved out and cleared first, so a later finish in the same launch finds
    // nothing to call.
    auto done = std::move (callback);
    callback = nullptr;

    if (window != nullptr)
    {
        // content is cleared before leaving the modal state, so getBrowser returns null from here
        // on.
        content = nullptr;
        window->exitModalState (1);
        window = nullptr;
    }

    // Last: the callback may delete this chooser.
    if (done)
        done (chosen);
}
