/*
 * Draws and animates the notification-area icon and turns its clicks into showing or hiding the
 * main window, toggling the chain bypass or requesting quit. updateIcon renders a fresh picture
 * from the bypass flag and the phase, keeps it and the tooltip for the getters, and passes them to
 * the native icon only where a notification area exists. The ShowingWatcher on the main window and
 * each bypass change call updateAnimation, which keeps the timer running only while processing and
 * while the window is showing; each tick advances the phase and redraws. The right-click menu is
 * asynchronous, so its answer comes back through a SafePointer.
 */
#include "app/TorvelinTrayIcon.h"

#include "platform/NotificationArea.h"

#include <cmath>

namespace
{
    // Rounded to five decimals; the phase wraps at twoPi and each ring's fraction at pi.
    constexpr float twoPi = 6.28318f;
    constexpr float pi = 3.14159f;

    // A square box centred on (16, 16), the middle of the 32-pixel picture: circle (11) spans 5 to
    // 27.
    juce::Rectangle<float> circle (float radius)
    {
        return { 16.0f - radius, 16.0f - radius, 2.0f * radius, 2.0f * radius };
    }
} // namespace

TorvelinTrayIcon::TorvelinTrayIcon (juce::Component* window, ChainBypassSetter bypassSetter)
    : mainWindow (window)
    , dockable (platform::hasNotificationArea())
    , setChainBypassed (std::move (bypassSetter))
{
    // The base has put the icon's component on the desktop, without flags.
    // With nowhere to dock, that native window would show nothing and only
    // wake the message thread at every frame of the display.
    if (! dockable)
        removeFromDesktop();

    // Drawn at once, so the icon has a picture even if the timer never runs.
    updateIcon();

    // Without a window the timer never starts, since updateAnimation requires one.
    if (mainWindow != nullptr)
        windowOnScreen = std::make_unique<ShowingWatcher> (*mainWindow, [this] (bool) { updateAnimation(); });
}

TorvelinTrayIcon::~TorvelinTrayIcon()
{
    stopTimer();
}

juce::String TorvelinTrayIcon::tooltipFor (bool isBypassed)
{
    return isBypassed ? "TORVELIN - Bypassed" : "TORVELIN - Processing Active";
}

void TorvelinTrayIcon::updateAnimation()
{
    // Minimised or hidden windows are not showing, so both stop the timer.
    const bool animate = ! bypassed && mainWindow != nullptr && mainWindow->isShowing();

    if (! animate)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (animationIntervalMs);
}

void TorvelinTrayIcon::timerCallback()
{
    // Keeps a tick from overwriting the still picture while bypassed.
    if (bypassed)
        return;

    // Both the pulse and the rings repeat every pi of phase, so wrapping at twoPi is seamless; 13
    // ticks reach 6.5, which wraps to about 0.217.
    phase += 0.5f;
    if (phase > twoPi)
        phase -= twoPi;

    updateIcon();
}

void TorvelinTrayIcon::updateIcon()
{
    // Fresh each call; the Graphics lives in its own scope so drawing is finished before the image
    // is stored and handed on.
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true, juce::NativeImageType());
    {
        juce::Graphics g (image);
        // A bypassed icon is always drawn at phase 0, so its picture never changes.
        drawIcon (g, ! bypassed, bypassed ? 0.0f : phase);
    }

    tooltip = tooltipFor (bypassed);
    iconImage = image;

    if (dockable)
    {
        setIconTooltip (tooltip);
        // The same picture serves as both images the base takes.
        setIconImage (image, image);
    }
}

void TorvelinTrayIcon::drawIcon (juce::Graphics& g, bool active, float animationPhase)
{
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0.0f, 0.0f, 32.0f, 32.0f);

    float pulse = 1.0f, glow = 0.0f;
    juce::Colour rim, core, ringTint;

    if (active)
    {
        // s runs from -1 to 1, so pulse scales the radii between 0.92 and 1.08 and glow runs from
        // 0 to 1.
        const auto s = std::sin (2.0f * animationPhase);
        pulse = 1.0f + 0.08f * s;
        glow = 0.5f + 0.5f * s;

        // Six rings, each offset by 0.5 of phase and folded into t in [0, 1): a ring grows from
        // radius 11 to 19 while fading from alpha 0.95 to 0.285, then jumps back. At phase 0, n =
        // 1 gives t ≈ 0.159, radius ≈ 12.3 and alpha ≈ 0.84.
        for (int n = 5; n >= 0; --n)
        {
            const auto t = std::fmod (0.5f * (float) n + animationPhase, pi) / pi;
            g.setColour (juce::Colour (0xffff0000).withAlpha ((1.0f - 0.7f * t) * 0.95f));
            g.drawEllipse (circle (11.0f + 8.0f * t), 2.0f);
        }

        g.setColour (juce::Colour (0x66ff0000));
        g.drawEllipse (2.0f, 2.0f, 28.0f, 28.0f, 1.5f);

        rim = juce::Colour (0xff00aa22);
        core = juce::Colour (0xff00ff44);
    }
    else
    {
        g.setColour (juce::Colour (0xffaa3333));
        g.drawEllipse (3.0f, 3.0f, 26.0f, 26.0f, 1.5f);

        rim = juce::Colour (0xff333333);
        core = juce::Colour (0xff444444);
    }
    ringTint = core.withAlpha ((juce::uint8) 0x59);

    g.setColour (rim);
    g.fillEllipse (circle (11.0f * pulse));
    g.setColour (juce::Colour (0xff111111));
    g.fillEllipse (circle (9.0f * pulse));

    g.setColour (ringTint);
    // Thin rings every 2.5 from radius 3 while below 9 times pulse: at pulse 1 those are 3, 5.5
    // and 8, each scaled by pulse again.
    for (float o = 3.0f; o < 9.0f * pulse; o += 2.5f)
        g.drawEllipse (circle (o * pulse), 0.5f);

    // From 0.8 to 1.0 of full brightness with the glow while active, a fixed 0.3 while bypassed.
    g.setColour (core.withMultipliedBrightness (active ? 0.8f + 0.2f * glow : 0.3f));
    g.fillEllipse (circle (3.5f * pulse));

    if (active)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f + 0.3f * glow));
        g.fillEllipse (14.5f, 14.0f, 2.5f, 2.0f);
    }

    g.setColour (core);
    g.drawEllipse (circle (11.0f * pulse), 1.5f);
}

juce::PopupMenu TorvelinTrayIcon::buildMenu() const
{
    juce::PopupMenu menu;
    // isVisible rather than isShowing, so a minimised window still counts as visible and is
    // offered "Hide Window".
    const bool windowVisible = mainWindow != nullptr && mainWindow->isVisible();
    menu.addItem (toggleWindowItem, windowVisible ? "Hide Window" : "Show Window");
    menu.addSeparator();
    // The bypass item is ticked while bypassed.
    menu.addItem (toggleBypassItem, bypassed ? "Enable Processing" : "Bypass All", true, bypassed);
    menu.addSeparator();
    menu.addItem (quitItem, "Quit TORVELIN");
    return menu;
}

void TorvelinTrayIcon::showMenu()
{
    // The menu only dismisses itself properly when one of our windows is in
    // front while it is open.
    if (mainWindow != nullptr && mainWindow->getPeer() != nullptr && mainWindow->isVisible())
        mainWindow->toFront (false);

    const auto mouse = juce::Desktop::getMousePosition();
    // The icon may be deleted before the asynchronous menu returns.
    juce::Component::SafePointer<TorvelinTrayIcon> safeThis (this);
    // A one-pixel target at the pointer opens the menu where the click was.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 }),
                               [safeThis] (int result)
                               {
                                   if (safeThis != nullptr)
                                       safeThis->onMenuResult (result);
                               });
}

void TorvelinTrayIcon::onMenuResult (int result)
{
    switch (result)
    {
        case toggleWindowItem:
            toggleWindow();
            break;

        case toggleBypassItem:
            // Flag first, then the chain, then the timer and the picture all read the new value.
            bypassed = ! bypassed;
            if (setChainBypassed)
                setChainBypassed (bypassed);
            updateAnimation();
            updateIcon();
            break;

        case quitItem:
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        // Covers 0, a menu dismissed without a choice.
        default:
            break;
    }
}

void TorvelinTrayIcon::toggleWindow()
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isVisible())
        mainWindow->setVisible (false);
    else
        showWindow();
}

void TorvelinTrayIcon::showWindow()
{
    if (mainWindow == nullptr)
        return;

    mainWindow->setVisible (true);
    // Shows the window and takes focus, also when it was already visible but behind others.
    mainWindow->toFront (true);
}

void TorvelinTrayIcon::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        showMenu();
    else if (e.mods.isLeftButtonDown())
        toggleWindow();
}

void TorvelinTrayIcon::mouseDoubleClick (const juce::MouseEvent&)
{
    // Whatever the preceding clicks toggled, a double click ends with the window shown and in
    // front.
    showWindow();
}
