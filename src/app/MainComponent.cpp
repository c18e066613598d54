#include "app/MainComponent.h"

#include "app/MainWindow.h"
#include "mastering/Palette.h"

MainComponent::MainComponent (MainWindow& ownerWindow)
    : owner (ownerWindow)
{
    setLookAndFeel (&lookAndFeel);

    advancedButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1f1f24));
    advancedButton.setColour (juce::TextButton::textColourOffId, Palette::textGrey);
    addAndMakeVisible (advancedButton);

    addChildComponent (statusLabel);
    addChildComponent (cancelButton);

    setSize (280, 420);
}

MainComponent::~MainComponent()
{
    closePluginWindows();
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a));

    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000),
                                             bounds.getCentreX(),
                                             bounds.getCentreY(),
                                             juce::Colours::black.withAlpha (0.3f),
                                             0.0f,
                                             0.0f,
                                             true));
    g.fillRect (bounds);

    if (busy)
        g.fillAll (juce::Colour ((juce::uint8) 10, 10, 10, 0.8f));
}

void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (busy)
    {
        const auto a = juce::jmax (w - 40, 0);
        const auto b = juce::jmax (h - 40, 0);
        const auto s = b / 2;
        statusLabel.setBounds (20, 20, a, s);
        cancelButton.setBounds (70, s + 30, juce::jmax (a - 100, 0), juce::jmin (juce::jmax (b - s - 20, 0), 30));
        statusLabel.setVisible (true);
    }
    else
    {
        statusLabel.setBounds ({});
        statusLabel.setVisible (false);
    }

    if (simpleMode)
    {
        const auto header = juce::jmin (h, 45);
        const auto rest = h - header;
        const auto footer = juce::jmin (rest, 60);
        advancedButton.setBounds (50, h - footer + 10, juce::jmax (w - 100, 0), juce::jmax (footer - 20, 0));
    }
}

void MainComponent::setStatus (bool isBusy, const juce::String& text)
{
    busy = isBusy;
    statusLabel.setText (isBusy ? text : juce::String(), juce::dontSendNotification);
    statusLabel.setVisible (isBusy);
    cancelButton.setVisible (isBusy);
    resized();
    repaint();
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
