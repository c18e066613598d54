/*
 * Holds either the simple view or the mastering editor, which is built on first use. Switching
 * between them swaps their visibility and resizes the owner window. The plug-in menu is built from
 * a snapshot of the known list, and its result leads to the search dialog, the VST3 file chooser
 * or the owner's loadPlugin. A chosen file is scanned on a worker; what is found is added to the
 * known list, saved, then loaded or offered in a second menu. Every asynchronous callback holds a
 * SafePointer and does nothing once the component is gone, and each menu goes through presentMenu
 * so a test can replace how it is shown.
 */
#include "app/MainComponent.h"

#include "app/MainWindow.h"
#include "app/TorvelinApplication.h"
#include "app/UnifiedSettingsPanel.h"
#include "base/ConsoleLine.h"
#include "mastering/MasteringEditor.h"
#include "platform/ShellFolders.h"
#include "plugins/PluginSearchDialog.h"
#include "plugins/PluginWindow.h"
#include "update/AutoUpdater.h"

namespace
{
    // Negative ids never collide with plug-in ids, which start at 1. The 0 a dismissed menu
    // returns matches no branch of onPluginMenuResult.
    constexpr int searchItemId = -3;
    constexpr int browseItemId = -2;
} // namespace

// viewBackend is declared before simpleView, so it already exists when the view is built on it.
// Its callback forwards the view's bypass switch to the engine.
MainComponent::MainComponent (MainWindow& ownerWindow)
    : owner (ownerWindow)
    , viewBackend (ownerWindow.audioEngine.masteringDSP, [&engine = ownerWindow.audioEngine] (bool bypassed) { engine.setFxBypassed (bypassed); })
    , simpleView (viewBackend)
{
    setLookAndFeel (&lookAndFeel);

    // The view paints every pixel it covers, so nothing under it is drawn.
    simpleView.setOpaque (true);
    simpleView.onAdvancedClicked = [this] { showAdvancedView(); };
    addAndMakeVisible (simpleView);

    setSize (SimpleView::defaultWidth, SimpleView::defaultHeight);
}

MainComponent::~MainComponent()
{
    // The chooser goes while the rest of the component still exists; its callback holds only a
    // SafePointer.
    fileChooser.reset();
    closePluginWindows();
    // The look-and-feel member is destroyed after this body runs, so it is detached first.
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    // Only seen where the simple view does not cover the component.
    SimpleViewPainter::paintBackground (g, (float) getWidth(), (float) getHeight());
}

void MainComponent::resized()
{
    // Only the visible view is laid out. The hidden editor gets its bounds from the resized() call
    // at the next switch.
    if (simpleMode)
        simpleView.setBounds (getLocalBounds());
    else if (masteringEditor != nullptr)
        masteringEditor->setBounds (getLocalBounds());
}

//==============================================================================
void MainComponent::showAdvancedView()
{
    juce::Logger::writeToLog ("ADVANCED button clicked!");

    // A second click while already in the advanced view changes nothing.
    if (! simpleMode)
        return;
    simpleMode = false;

    if (masteringEditor == nullptr)
    {
        // Every callback captures this. The editor is the last member declared, so it is destroyed
        // first and never calls into a half-destroyed component.
        masteringEditor = std::make_unique<MasteringEditor> (
            owner.audioEngine.masteringDSP,
            [this] { showSettings(); },
            [this] { showPluginMenu (masteringEditor.get()); },
            [this] { showSimpleView(); },
            [this] { return getPluginList(); },
            [this] (int slotIndex) { openPluginWindow (slotIndex); },
            [] { requestManualUpdateCheck(); });
        // Added hidden; it is made visible a few lines below.
        addChildComponent (*masteringEditor);
    }

    // The simple view may have moved the processor since the editor last showed.
    masteringEditor->updateControlsFromDSP();
    simpleView.setVisible (false);
    masteringEditor->setVisible (true);

    // resized() is also called directly, because a window that already has this size would not lay
    // out its content again.
    owner.centreWithSize (advancedWidth, advancedHeight);
    resized();
}

void MainComponent::showSimpleView()
{
    if (simpleMode)
        return;
    simpleMode = true;

    if (masteringEditor != nullptr)
        masteringEditor->setVisible (false);

    // The editor's BLEND may have moved the blend since the knob last showed it.
    simpleView.getBlendSlider().setValue (owner.audioEngine.masteringDSP.blend * 100.0, juce::dontSendNotification);
    simpleView.setVisible (true);

    owner.centreWithSize (SimpleView::defaultWidth, SimpleView::defaultHeight);
    resized();
}

void MainComponent::showSettings()
{
    UnifiedSettingsPanel::launch (owner.audioEngine);
}

void MainComponent::requestManualUpdateCheck()
{
    if (auto* updater = TorvelinApplication::getAutoUpdater())
        updater->checkForUpdates (true);
}

std::vector<PluginDisplayInfo> MainComponent::getPluginList() const
{
    // The chain is edited on this thread only, so it cannot change while it is read.
    const auto& chain = owner.audioEngine.pluginChain;
    std::vector<PluginDisplayInfo> list;

    for (int i = 0; i < chain.getNumPlugins(); ++i)
    {
        auto* node = chain.getNode (i);
        // Empty slots, and nodes whose processor is not a plug-in instance, are skipped while i
        // keeps counting. With plug-ins in slots 0 and 2, the entries carry 0 and 2.
        auto* plugin = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
        if (plugin != nullptr)
            list.push_back ({ plugin->getName(), chain.isPluginBypassed (i), i });
    }
    return list;
}

void MainComponent::openPluginWindow (int slotIndex)
{
    auto* plugin = owner.audioEngine.pluginChain.getPlugin (slotIndex);
    if (plugin == nullptr)
        return;

    // An existing window is brought back rather than a second one being made.
    if (auto* window = findPluginWindow (*plugin))
    {
        window->setVisible (true);
        window->toFront (true);
        return;
    }

    // The window shows itself and comes to the front.
    if (plugin->hasEditor())
        keepPluginWindow (*plugin, std::make_unique<PluginWindow> (*plugin));
}

void MainComponent::setStatus (bool isBusy, const juce::String& text)
{
    simpleView.setStatus (isBusy, text);
}

juce::DocumentWindow* MainComponent::findPluginWindow (const juce::AudioProcessor& plugin) const
{
    const auto it = pluginWindows.find (&plugin);
    return it == pluginWindows.end() ? nullptr : it->second.get();
}

void MainComponent::keepPluginWindow (const juce::AudioProcessor& plugin, std::unique_ptr<juce::DocumentWindow> window)
{
    // Any earlier window kept for the same plug-in is replaced and destroyed.
    pluginWindows[&plugin] = std::move (window);
}

void MainComponent::closePluginWindows()
{
    // One at a time, so a window's teardown never sees the map half destroyed.
    while (! pluginWindows.empty())
    {
        // The entry is taken out of the map before the window is destroyed.
        auto window = std::move (pluginWindows.begin()->second);
        pluginWindows.erase (pluginWindows.begin());
        window.reset();
    }
}

//==============================================================================
juce::PopupMenu MainComponent::createPluginMenu (const juce::Array<juce::PluginDescription>& types)
{
    juce::PopupMenu menu;
    menu.addItem (searchItemId, "Search Plugins...");
    menu.addSeparator();

    if (! types.isEmpty())
    {
        juce::StringArray manufacturers;
        // Duplicates are dropped, then the makers are sorted ignoring case.
        for (const auto& type : types)
            if (! manufacturers.contains (type.manufacturerName)) // exact: makers differing in case stay apart
                manufacturers.add (type.manufacturerName);
        manufacturers.sort (true);

        for (const auto& manufacturer : manufacturers)
        {
            juce::PopupMenu subMenu;
            // Every sub-menu scans the whole list, and each id is the list index plus 1. For [A by
            // X, B by Y, C by X], X holds ids 1 and 3 and Y holds id 2.
            for (int i = 0; i < types.size(); ++i)
                if (types.getReference (i).manufacturerName == manufacturer)
                    subMenu.addItem (i + 1, types.getReference (i).name);
            menu.addSubMenu (manufacturer, subMenu);
        }

        menu.addSeparator();
    }

    menu.addItem (browseItemId, "Browse for VST3...");
    return menu;
}

void MainComponent::showPluginMenu (juce::Component* anchor)
{
    if (anchor == nullptr)
        anchor = this;

    // The menu's ids point into this copy, whatever the known list does while it is open.
    const auto types = owner.pluginScanner.knownPluginList.getTypes();
    const auto menu = createPluginMenu (types);

    const auto anchorArea = anchor->getScreenBounds();
    // The target is a 100 by 40 area whose right edge matches the anchor's right edge and which
    // lies 120 above its bottom. An anchor whose bottom is at 900 gives the area from 780 to 820.
    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea ({ anchorArea.getRight() - 100, anchorArea.getBottom() - 120, 100, 40 })
                             .withMinimumWidth (200)
                             .withMaximumNumColumns (1)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards);

    SafePointer<MainComponent> self (this);
    // types is captured by value, so the result indexes the same list the menu showed.
    presentMenu (menu, options, [self, types] (int result)
    {
        if (self != nullptr)
            self->onPluginMenuResult (result, types);
    });
}

void MainComponent::onPluginMenuResult (int result, const juce::Array<juce::PluginDescription>& menuTypes)
{
    if (result == searchItemId)
    {
        SafePointer<MainComponent> self (this);
        PluginSearchDialog::show (owner.pluginScanner, this, [self] (const juce::PluginDescription& chosen)
        {
            if (self != nullptr)
                self->owner.loadPlugin (chosen);
        });
    }
    else if (result == browseItemId)
    {
        browseForVst3Plugin();
    }
    else if (result >= 1 && result <= menuTypes.size())
    {
        owner.loadPlugin (menuTypes.getReference (result - 1));
    }
}

void MainComponent::browseForVst3Plugin()
{
    // The machine-wide VST3 folder, else the user's own, else wherever the chooser starts.
    auto initialFolder = platform::getSpecialFolder (platform::SpecialFolder::commonVst3);
    // Falls back in turn. An unknown AppData gives an empty folder that is not a directory, so the
    // home folder is used.
    if (! initialFolder.isDirectory())
    {
        const auto appData = platform::getSpecialFolder (platform::SpecialFolder::appData);
        const auto userFolder = appData == juce::File() ? juce::File() : appData.getChildFile ("VST3");
        initialFolder = userFolder.isDirectory() ? userFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // A new chooser replaces, and so destroys, any earlier one.
    fileChooser = std::make_unique<Vst3FileChooser> ("Select a VST3 plugin", initialFolder);

    SafePointer<MainComponent> self (this);
    fileChooser->launchAsync ([self] (const juce::File& chosen)
    {
        // An empty File is how a cancelled chooser reports.
        if (chosen == juce::File())
        {
            writeConsoleLine ("File chooser cancelled");
            return;
        }

        const auto path = chosen.getFullPathName();
        writeConsoleLine ("Selected: " + path);

        // The log lines still go out when the component is gone; only the load needs it.
        if (self != nullptr)
            self->loadPluginFromFile (path);
    });
}

void MainComponent::loadPluginFromFile (const juce::String& path)
{
    writeConsoleLine ("loadPluginFromFile called for: " + path);
    setStatus (true, "Scanning " + juce::File::createFileWithoutCheckingPath (path).getFileName() + "...");

    SafePointer<MainComponent> self (this);
    // path is captured by value for the error message in onScanFileResult.
    owner.pluginScanner.scanFileAsync (path, [self, path] (juce::OwnedArray<juce::PluginDescription>& found)
    {
        if (self != nullptr)
            self->onScanFileResult (found, path);
    });
}

void MainComponent::onScanFileResult (juce::OwnedArray<juce::PluginDescription>& found, const juce::String& path)
{
    const auto n = found.size();
    writeConsoleLine ("scanFileAsync callback received, found " + juce::String (n) + " plugins");
    // The overlay comes down in every case, including when nothing was found.
    setStatus (false, {});

    if (n == 0)
    {
        writeConsoleLine ("ERROR: No plugins found in file!");
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Plugin Error", "Could not find any plugins in: " + path);
        return;
    }

    auto& known = owner.pluginScanner.knownPluginList;
    for (auto* description : found)
    {
        writeConsoleLine ("Found plugin: " + description->name + " by " + description->manufacturerName);
        // Every plug-in found is added, even when only one of them is then loaded.
        known.addType (*description);
    }

    // plugins.xml holds the new plug-ins before anything is loaded.
    owner.pluginScanner.savePluginList();

    if (n == 1)
    {
        writeConsoleLine ("Loading single plugin: " + found[0]->name);
        owner.loadPlugin (*found[0]);
        return;
    }

    writeConsoleLine ("Multiple plugins found, showing selection menu");
    showScanSelectionMenu (found);
}

void MainComponent::showScanSelectionMenu (const juce::OwnedArray<juce::PluginDescription>& found)
{
    // The menu's callback outlives this call, so it keeps its own copies of the descriptions
    // rather than pointers into found.
    juce::Array<juce::PluginDescription> copies;
    juce::PopupMenu menu;
    for (int i = 0; i < found.size(); ++i)
    {
        copies.add (*found[i]);
        menu.addItem (i + 1, found[i]->name);
    }

    SafePointer<MainComponent> self (this);
    presentMenu (menu, juce::PopupMenu::Options(), [self, copies] (int result)
    {
        if (self != nullptr && result >= 1 && result <= copies.size())
            self->owner.loadPlugin (copies.getReference (result - 1));
    });
}

void MainComponent::setMenuPresenter (MenuPresenter presenter)
{
    menuPresenter = std::move (presenter);
}

void MainComponent::presentMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    // A set presenter alone decides how the menu appears and when onResult runs.
    if (menuPresenter)
    {
        menuPresenter (menu, options, std::move (onResult));
        return;
    }

    // The menu object lives as long as its callback does.
    auto shared = std::make_shared<juce::PopupMenu> (menu);
    // The shared pointer captured in the callback keeps the menu alive until a result arrives.
    shared->showMenuAsync (options, [shared, onResult = std::move (onResult)] (int result) { onResult (result); });
}
