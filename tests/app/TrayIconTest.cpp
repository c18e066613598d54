/*
 * Tests the tray icon on its own: the picture drawIcon paints for the active and bypassed states,
 * the phase animation driven by the timer, the bypass toggle reported through a callback, the menu
 * built from window and bypass state, the clicks that show or hide a window, and the quit item
 * reaching the running JUCE application. The fixture gives the tray a shown document window and
 * records each bool the tray passes to its bypass callback, so a test can check exactly which
 * chain calls were made. A last test binds the callback to an AudioEngine, as the application
 * binds it.
 */
#include "app/TorvelinTrayIcon.h"
#include "engine/AudioEngine.h"
#include "platform/sim/ScopedSimulatedMachine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    // Paints into a fresh, cleared 32x32 ARGB image, so the pixels depend only on the active flag
    // and the phase.
    juce::Image drawnIcon (bool active, float phase)
    {
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        TorvelinTrayIcon::drawIcon (g, active, phase);
        return image;
    }

    // Only the dimensions of a drive the loops, so both images are expected to be the same size.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    TEST (TrayIconPicture, ActiveIsGreenCoreInRedRingsBypassedIsDark)
    {
        // Both pictures use phase 0, so only the active flag differs between them.
        const auto active = drawnIcon (true, 0.0f);
        const auto bypassed = drawnIcon (false, 0.0f);

        // Opaque black background in both.
        EXPECT_EQ (active.getPixelAt (0, 0), juce::Colour (0xff000000));
        EXPECT_EQ (bypassed.getPixelAt (0, 0), juce::Colour (0xff000000));

        // Core: 0xff00ff44 at 0.9 brightness while active, 0.3 while bypassed.
        EXPECT_EQ (active.getPixelAt (16, 16), juce::Colour (0xff00ff44).withMultipliedBrightness (0.9f));
        EXPECT_EQ (bypassed.getPixelAt (16, 16), juce::Colour (0xff444444).withMultipliedBrightness (0.3f));

        // The expanding red rings reach the left edge only while active.
        const auto edge = active.getPixelAt (1, 16);
        // At the left edge of the middle row the active picture is strongly red and barely green.
        // The bypassed picture is plain black there, yet two pixels further in it shows a dim red.
        EXPECT_GT (edge.getRed(), 120);
        EXPECT_LT (edge.getGreen(), 40);
        EXPECT_EQ (bypassed.getPixelAt (1, 16), juce::Colour (0xff000000));
        EXPECT_GT (bypassed.getPixelAt (3, 16).getRed(), 60) << "the dim red outline of the bypassed picture";

        // The rim: 0xff00aa22 active, 0xff333333 bypassed, between radius 9 and 11.
        EXPECT_GT (active.getPixelAt (16, 6).getGreen(), 120);
        // Equal red and green at the top of the rim means the bypassed rim is grey.
        EXPECT_EQ (bypassed.getPixelAt (16, 6).getGreen(), bypassed.getPixelAt (16, 6).getRed());
    }

    TEST (TrayIconPicture, AnimatesWithPhaseOnlyWhileActive)
    {
        // Changing the phase alters the active picture but leaves the bypassed picture
        // pixel-for-pixel the same.
        EXPECT_FALSE (sameImage (drawnIcon (true, 0.0f), drawnIcon (true, 1.0f)));
        EXPECT_TRUE (sameImage (drawnIcon (false, 0.0f), drawnIcon (false, 1.0f)));
    }

    // Builds a titled document window with all buttons and shows it on construction, so every test
    // starts with the window on screen.
    struct RecordingWindow
    {
        RecordingWindow() { window.setVisible (true); }
        juce::DocumentWindow window { "", juce::Colours::black, juce::DocumentWindow::allButtons, true };
    };

    class TrayIcon : public ::testing::Test
    {
    protected:
        // main is declared before tray, so the window exists when the tray takes its address and
        // is destroyed after the tray.
        RecordingWindow main;
        std::vector<bool> chainBypassCalls;
        // The callback appends each bypass value, so the vector lists every call in order.
        TorvelinTrayIcon tray { &main.window, [this] (bool b) { chainBypassCalls.push_back (b); } };

        // Builds a mouse event at position 0,0 on the tray, stamped now, with the given buttons
        // and click count.
        juce::MouseEvent click (juce::ModifierKeys mods, int clicks = 1)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tray, &tray, now, {}, now, clicks, false);
        }
    };

    TEST_F (TrayIcon, StartsProcessingAndAnimatesEveryTick)
    {
        EXPECT_FALSE (tray.isBypassed());
        EXPECT_TRUE (tray.isTimerRunning());
        EXPECT_EQ (tray.getTimerInterval(), 50);
        EXPECT_EQ (tray.getTooltip(), "TORVELIN - Processing Active");
        EXPECT_EQ (tray.getIconImage().getWidth(), 32);

        // Each tick adds 0.5 to the phase. Twelve ticks give 6.0. A thirteenth gives 6.5, which is
        // past 6.28318, so 6.28318 is taken off, leaving about 0.217.
        for (int i = 0; i < 12; ++i)
            tray.timerCallback();
        EXPECT_FLOAT_EQ (tray.getPhase(), 6.0f);
        tray.timerCallback(); // 6.5 is past 6.28318 and wraps
        EXPECT_NEAR (tray.getPhase(), 6.5f - 6.28318f, 1e-5f);
    }

    TEST_F (TrayIcon, BypassTogglesOnlyTheChainAndFreezesThePicture)
    {
        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_TRUE (tray.isBypassed());
        // The callback gets true exactly once. The timer stops and the tooltip changes.
        EXPECT_EQ (chainBypassCalls, std::vector<bool> { true });
        EXPECT_FALSE (tray.isTimerRunning());
        EXPECT_EQ (tray.getTooltip(), "TORVELIN - Bypassed");

        // createCopy gives a snapshot independent of the tray's image, and the tick must not move
        // the phase.
        const auto frozen = tray.getIconImage().createCopy();
        const auto phase = tray.getPhase();
        tray.timerCallback();
        EXPECT_EQ (tray.getPhase(), phase);
        // The frozen picture equals the bypassed drawing at phase 0, since the phase does not
        // affect the bypassed picture.
        EXPECT_TRUE (sameImage (frozen, drawnIcon (false, 0.0f)));

        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_FALSE (tray.isBypassed());
        // The second toggle reports false, and the animation and tooltip come back.
        EXPECT_EQ (chainBypassCalls, (std::vector<bool> { true, false }));
        EXPECT_TRUE (tray.isTimerRunning());
        EXPECT_EQ (tray.getTooltip(), "TORVELIN - Processing Active");
        EXPECT_TRUE (main.window.isVisible()) << "the bypass item leaves the window alone";
    }

    // With the window hidden (most of the day) the picture holds still; it
    // pulses again when the window shows, unless bypassed.
    TEST_F (TrayIcon, PulsesOnlyWhileTheWindowIsOnScreen)
    {
        // Hiding the window stops the timer. Showing it starts the timer again at the animation
        // interval.
        main.window.setVisible (false);
        EXPECT_FALSE (tray.isTimerRunning());

        main.window.setVisible (true);
        EXPECT_TRUE (tray.isTimerRunning());
        EXPECT_EQ (tray.getTimerInterval(), TorvelinTrayIcon::animationIntervalMs);

        main.window.setVisible (false);
        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        // Two toggles while hidden leave processing on, but the timer stays off because the window
        // is hidden.
        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_FALSE (tray.isTimerRunning()) << "processing again, but nobody looking";

        // Bypassed and then shown: the timer stays off until processing resumes.
        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        main.window.setVisible (true);
        EXPECT_FALSE (tray.isTimerRunning()) << "shown, but bypassed";

        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_TRUE (tray.isTimerRunning());
    }

    TEST_F (TrayIcon, MenuTextsFollowWindowAndBypass)
    {
        struct Case
        {
            bool windowVisible, bypassed;
            const char* windowText;
            const char* bypassText;
        };
        const Case cases[] = {
            { true, false, "Hide Window", "Bypass All" },
            { false, false, "Show Window", "Bypass All" },
            { true, true, "Hide Window", "Enable Processing" },
        };

        for (const auto& c : cases)
        {
            main.window.setVisible (c.windowVisible);
            // The bypass state carries over from the previous case, so it is toggled only when it
            // differs from what the case needs.
            if (tray.isBypassed() != c.bypassed)
                tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);

            std::vector<std::tuple<int, juce::String, bool, bool>> items;
            // Walks every entry of the built menu, separators included, recording ID, text,
            // separator flag and tick.
            const auto menu = tray.buildMenu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                items.emplace_back (item.itemID, item.text, item.isSeparator, item.isTicked);
            }

            // Five entries in fixed order: the window item, a separator, the bypass item (ticked
            // only while bypassed), a separator and the quit item.
            const std::vector<std::tuple<int, juce::String, bool, bool>> expected {
                { 1, c.windowText, false, false },
                { 0, "", true, false },
                { 2, c.bypassText, false, c.bypassed },
                { 0, "", true, false },
                { 3, "Quit TORVELIN", false, false },
            };
            EXPECT_EQ (items, expected) << c.windowText << " / " << c.bypassText;
        }
    }

    TEST_F (TrayIcon, ClicksShowAndHideTheWindow)
    {
        // The menu's window item flips visibility each time, and so does a single left press.
        tray.onMenuResult (TorvelinTrayIcon::toggleWindowItem);
        EXPECT_FALSE (main.window.isVisible());
        tray.onMenuResult (TorvelinTrayIcon::toggleWindowItem);
        EXPECT_TRUE (main.window.isVisible());

        tray.mouseDown (click (juce::ModifierKeys::leftButtonModifier));
        EXPECT_FALSE (main.window.isVisible());
        tray.mouseDown (click (juce::ModifierKeys::leftButtonModifier));
        EXPECT_TRUE (main.window.isVisible());

        // A left double click toggles on the press, then always ends visible.
        tray.mouseDown (click (juce::ModifierKeys::leftButtonModifier));
        // The press hid the window, and the double click shows it again.
        tray.mouseDoubleClick (click (juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_TRUE (main.window.isVisible());

        // A middle press and a menu result of 0 leave both the window and the chain untouched.
        tray.mouseDown (click (juce::ModifierKeys::middleButtonModifier));
        tray.onMenuResult (0); // a dismissed menu
        EXPECT_TRUE (main.window.isVisible());
        EXPECT_TRUE (chainBypassCalls.empty());
    }

    TEST_F (TrayIcon, RightClickOpensTheMenu)
    {
        // The loop runs for 20 ms so the opened menu can appear. dismissAllActiveMenus returns
        // true only when a menu was open.
        tray.mouseDown (click (juce::ModifierKeys::rightButtonModifier));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
        // After dismissal the loop runs again. No item was chosen, so the window and chain are
        // unchanged.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (main.window.isVisible());
        EXPECT_TRUE (chainBypassCalls.empty());
    }

    // Stands in for the application: the quit item must reach it through
    // JUCE's running instance, which then ends the event loop.
    struct QuitRecordingApp : juce::JUCEApplication
    {
        int quitRequests = 0;
        const juce::String getApplicationName() override { return "TORVELIN"; }
        const juce::String getApplicationVersion() override { return "0"; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        // Counts the quit requests instead of quitting.
        void systemRequestedQuit() override { ++quitRequests; }
    };

    TEST_F (TrayIcon, QuitItemAsksTheApplicationToQuit)
    {
        // JUCE treats the process as a standalone application only while createInstance is set, so
        // a non-null factory is installed while the app lives. The previous factory is restored
        // after the inner scope destroys the app.
        auto* previousFactory = juce::JUCEApplicationBase::createInstance;
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        {
            QuitRecordingApp app;
            // Constructing app made it JUCE's running instance, so the quit item's request reaches
            // its systemRequestedQuit exactly once.
            tray.onMenuResult (TorvelinTrayIcon::quitItem);
            EXPECT_EQ (app.quitRequests, 1);
        }
        juce::JUCEApplicationBase::createInstance = previousFactory;

        // With the app destroyed there is no running instance, and the quit item must simply do
        // nothing.
        EXPECT_NO_FATAL_FAILURE (tray.onMenuResult (TorvelinTrayIcon::quitItem)) << "no application: nothing to ask";
    }

    // Bound to the engine as the application binds it: "Bypass All" bypasses
    // the hosted chain and nothing else.
    TEST (TrayIconOnEngine, BypassLeavesTheProcessorRunning)
    {
        // Folders and machine are declared first, so they outlive the engine and tray built on
        // them.
        testing_support::ScopedTempFolders folders;
        platform::sim::ScopedSimulatedMachine machine;
        AudioEngine engine;
        juce::Component window;
        TorvelinTrayIcon tray (&window, [&engine] (bool b) { engine.setFxBypassed (b); });

        // Records the blend to prove that the bypass does not touch it.
        const auto blend = engine.masteringDSP.blend;
        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_TRUE (engine.pluginChain.isFxBypassed());
        // Only the hosted chain is bypassed. masteringDSP stays enabled through both toggles.
        EXPECT_TRUE (engine.masteringDSP.enabled);
        EXPECT_EQ (engine.masteringDSP.blend, blend);

        tray.onMenuResult (TorvelinTrayIcon::toggleBypassItem);
        EXPECT_FALSE (engine.pluginChain.isFxBypassed());
        EXPECT_TRUE (engine.masteringDSP.enabled);
    }
} // namespace
