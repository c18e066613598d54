#include "app/MainComponent.h"

#include "app/MainWindow.h"
#include "app/TorvelinApplication.h"
#include "app/UnifiedSettingsPanel.h"
#include "mastering/MasteringEditor.h"
#include "mastering/Palette.h"
#include "update/AutoUpdater.h"

namespace
{
    /** A plug-in's own editor in a window of its own; closing it only hides
        it, so the next click on the plug-in shows it again. */
    class PlainPluginWindow : public juce::DocumentWindow
    {
    public:
        PlainPluginWindow (juce::AudioProcessor& plugin, juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow (plugin.getName(), Palette::background, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (&editor, true);
            setResizable (editor.isResizable(), false);
            centreWithSize (getWidth(), getHeight());
        }

        void closeButtonPressed() override { setVisible (false); }
    };
} // namespace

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
    closePluginWindows();
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    // Only seen where the simple view does not cover the component.
    SimpleViewPainter::paintBackground (g, (float) getWidth(), (float) getHeight());
}

void MainComponent::resized()
{
    if (simpleMode)
        simpleView.setBounds (getLocalBounds());
    else if (masteringEditor != nullptr)
        masteringEditor->setBounds (getLocalBounds());
}

//==============================================================================
void MainComponent::showAdvancedView()
{
    juce::Logger::writeToLog ("ADVANCED button clicked!");

    if (! simpleMode)
        return;
    simpleMode = false;

    if (masteringEditor == nullptr)
    {
        masteringEditor = std::make_unique<MasteringEditor> (
            owner.audioEngine.masteringDSP,
            [this] { showSettings(); },
            [this] { showPluginMenu (masteringEditor.get()); },
            [this] { showSimpleView(); },
            [this] { return getPluginList(); },
            [this] (int slotIndex) { openPluginWindow (slotIndex); },
            [] { requestManualUpdateCheck(); });
        addChildComponent (*masteringEditor);
    }

    // The simple view may have moved the processor since the editor last showed.
    masteringEditor->updateControlsFromDSP();
    simpleView.setVisible (false);
    masteringEditor->setVisible (true);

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

// The plug-in menu joins here.
void MainComponent::showPluginMenu (juce::Component*) {}

// The application's updater joins here.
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

    if (auto* window = findPluginWindow (*plugin))
    {
        window->setVisible (true);
        window->toFront (true);
        return;
    }

    if (! plugin->hasEditor())
        return;

    if (auto window = createPluginWindow (*plugin))
    {
        window->setVisible (true);
        window->toFront (true);
        keepPluginWindow (*plugin, std::move (window));
    }
}

std::unique_ptr<juce::DocumentWindow> MainComponent::createPluginWindow (juce::AudioProcessor& plugin)
{
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return nullptr;
    return std::make_unique<PlainPluginWindow> (plugin, *editor);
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
    pluginWindows[&plugin] = std::move (window);
}

void MainComponent::closePluginWindows()
{
    // One at a time, so a window's teardown never sees the map half destroyed.
    while (! pluginWindows.empty())
    {
        auto window = std::move (pluginWindows.begin()->second);
        pluginWindows.erase (pluginWindows.begin());
        window.reset();
    }
}
