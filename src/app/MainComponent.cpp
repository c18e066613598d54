#include "app/MainComponent.h"

#include "app/MainWindow.h"
#include "app/TorvelinApplication.h"
#include "update/AutoUpdater.h"

MainComponent::MainComponent (MainWindow& ownerWindow)
    : owner (ownerWindow)
    , viewBackend (ownerWindow.audioEngine.masteringDSP, [&engine = ownerWindow.audioEngine] (bool bypassed) { engine.setFxBypassed (bypassed); })
    , simpleView (viewBackend)
{
    setLookAndFeel (&lookAndFeel);

    // The view paints every pixel it covers, so nothing under it is drawn.
    simpleView.setOpaque (true);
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

void MainComponent::requestManualUpdateCheck()
{
    if (auto* updater = TorvelinApplication::getAutoUpdater())
        updater->checkForUpdates (true);
}
