/*
 * Builds the audio engine, the content and the restored session, in that order, and tears them
 * down in a fixed order. On destruction the session is saved, the plug-in windows and the content
 * go, and only then does the engine shut down. loadPlugin creates an instance asynchronously and
 * hands it to the engine's chain, with the content's busy overlay up meanwhile. A SafePointer
 * guards the callback against a window destroyed in the meantime.
 */
#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "gui/ShowingWatcher.h"
#include "mastering/Palette.h"

#include "TorvelinBinaryData.h"

MainWindow::MainWindow()
    : juce::DocumentWindow ("", Palette::background, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setWindowIcon();

    // Without a device the window still comes up; the engine retries on its own.
    audioEngine.initialise();

    // The content is made after the engine is initialised, since it binds to the engine's
    // processor.
    setContentOwned (new MainComponent (*this), true);
    setResizable (true, true);
    centreWithSize (280, 420);
    setVisible (true);

    // Runs once the window is showing; on success the content is refreshed for the restored chain.
    loadDefaultSession();
}

MainWindow::~MainWindow()
{
    // Saved first, while the chain still holds every plug-in.
    saveSession();

    // Plug-in editors must never outlive their plug-ins: the content (and the
    // plug-in windows it keeps) goes before the audio stops and the chain is released.
    if (auto* content = getMainComponent())
        content->closePluginWindows();
    clearContentComponent();

    audioEngine.shutdown();
}

void MainWindow::closeButtonPressed()
{
    // Hides only; the window and the engine stay alive.
    setVisible (false);
}

void MainWindow::setVisible (bool shouldBeVisible)
{
    // When the helper returns true, the icon is set again so that the current peer carries it.
    if (setVisibleReleasingNativeWindow (*this, shouldBeVisible))
        setWindowIcon();
}

void MainWindow::setWindowIcon()
{
    const auto icon = juce::ImageFileFormat::loadFrom (TorvelinBinaryData::icon_png, (size_t) TorvelinBinaryData::icon_pngSize);
    // An icon that does not decode leaves the window as it is.
    if (! icon.isValid())
        return;

    setIcon (icon);
    // A hidden window may have no peer, so the peer's icon is only set when one exists.
    if (auto* peer = getPeer())
        peer->setIcon (icon);
}

MainComponent* MainWindow::getMainComponent() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}

void MainWindow::refreshMainComponent()
{
    if (auto* content = getMainComponent())
    {
        content->resized();
        content->repaint();
    }
}

void MainWindow::loadPlugin (const juce::PluginDescription& description)
{
    if (auto* content = getMainComponent())
        content->setStatus (true, "Loading " + description.name + "...");

    juce::Component::SafePointer<MainWindow> safeThis (this);
    // 48000 and 256 are the initial sample rate and block size passed to the plug-in's creation.
    pluginScanner.formatManager.createPluginInstanceAsync (
        description,
        48000.0,
        256,
        [safeThis] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            // With the window gone, the instance is dropped with the callback.
            if (safeThis == nullptr)
                return;

            if (auto* content = safeThis->getMainComponent())
                content->setStatus (false, {});

            // Copied so addPlugin can put its own failure reason in it.
            auto reason = error;

            if (instance != nullptr)
            {
                if (safeThis->audioEngine.pluginChain.addPlugin (std::move (instance), &reason))
                {
                    safeThis->refreshMainComponent();
                    return;
                }
            }

            // Reached both when creation gave no instance and when the chain refused it.
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Plugin Error", "Failed to load plugin: " + reason);
        });
}

bool MainWindow::loadDefaultSession()
{
    const auto file = getDefaultSessionFile();
    if (! file.existsAsFile())
        return false;

    // Set before loading, so even a failed load leaves this file as the save target.
    currentSessionFile = file;
    if (! session.load (file, audioEngine.pluginChain, pluginScanner.formatManager, audioEngine.deviceManager))
        return false;

    refreshMainComponent();
    return true;
}

void MainWindow::saveSession()
{
    // Falls back to the default file when the current one does not exist.
    const auto target = currentSessionFile.existsAsFile() ? currentSessionFile : getDefaultSessionFile();
    session.save (target, audioEngine.pluginChain, audioEngine.deviceManager);
}
