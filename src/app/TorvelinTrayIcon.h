#pragma once

#include "gui/ShowingWatcher.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

/** The system's icon in the notification area. A small animated picture and
    the tooltip say whether the hosted plug-ins are processed or bypassed; a
    left click shows or hides the main window, a right click opens the menu
    ("Hide Window"/"Show Window", "Enable Processing"/"Bypass All",
    "Quit TORVELIN").

    The icon's bypass state is its own: it starts off processing at every run,
    and only its menu changes it. It bypasses the plug-in chain alone; the
    mastering processor keeps running.

    The picture pulses only while the main window is on screen; with the
    window hidden or minimised, as the app spends most of its day, it holds
    still and costs nothing. Where the desktop has no notification area (an X
    session without a tray manager) the icon keeps no native window at all.
    Message thread only. */
class TorvelinTrayIcon : public juce::SystemTrayIconComponent
    , public juce::Timer
{
public:
    /** Sets the hosted chain's bypass flag. */
    using ChainBypassSetter = std::function<void (bool)>;

    /** mainWindow is not owned and must outlive the icon. */
    TorvelinTrayIcon (juce::Component* mainWindow, ChainBypassSetter setChainBypassed);
    ~TorvelinTrayIcon() override;

    enum MenuItem
    {
        toggleWindowItem = 1,
        toggleBypassItem = 2,
        quitItem = 3
    };

    static constexpr int iconSize = 32;
    static constexpr int animationIntervalMs = 50;

    /** Draws the 32 by 32 picture: pulsing red rings around a green core while
        active, a dark static picture while bypassed. */
    static void drawIcon (juce::Graphics&, bool active, float phase);

    static juce::String tooltipFor (bool bypassed);

    /** Redraws the picture for the current state and sets it with the tooltip. */
    void updateIcon();

    juce::PopupMenu buildMenu() const;
    void showMenu();
    void onMenuResult (int result);

    bool isBypassed() const noexcept { return bypassed; }
    float getPhase() const noexcept { return phase; }
    const juce::String& getTooltip() const noexcept { return tooltip; }
    const juce::Image& getIconImage() const noexcept { return iconImage; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    void toggleWindow();
    void showWindow();
    void updateAnimation();

    juce::Component* mainWindow;
    bool bypassed = false;
    float phase = 0.0f;
    const bool dockable;

    ChainBypassSetter setChainBypassed;
    juce::String tooltip;
    juce::Image iconImage;
    std::unique_ptr<ShowingWatcher> windowOnScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvelinTrayIcon)
};
