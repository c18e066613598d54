#include "plugins/PluginWindow.h"

#include "ScreenshotSupport.h"
#include "WindowPlacementSupport.h"
#include "app/AppFixture.h"
#include "engine/MinimalPluginInstance.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

namespace
{
    /** An in-process plug-in whose editor says it is resizable. */
    struct ResizableEditorPlugin : MinimalPluginInstance
    {
        ResizableEditorPlugin() : MinimalPluginInstance ("Stretchy") {}

        struct Editor : juce::AudioProcessorEditor
        {
            explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
            {
                setResizable (true, false);
                setSize (200, 100);
            }
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        };

        bool hasEditor() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return new Editor (*this); }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    };

    struct PluginWindowTest : ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }
    };
} // namespace

TEST_F (PluginWindowTest, ShowsTheEditorAtItsSizeResizableExactlyWhenTheEditorIs)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginInstance>()> create;
        bool resizableWindow;
    };
    const Case cases[] {
        { "VST3 with a fixed-size editor", [] { return fixtures::createInstance (fixtures::gainPlugin()); }, false },
        // JUCE 7's VST3 host never marks its editor resizable, whatever the plug-in's view can do.
        { "VST3 with a resizable editor", [] { return fixtures::createInstance (fixtures::resizablePlugin()); }, false },
        { "in-process plug-in with a resizable editor", [] { return std::make_unique<ResizableEditorPlugin>(); }, true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto plugin = tc.create();
        ASSERT_NE (plugin, nullptr);

        {
            PluginWindow window (*plugin);
            app_testing::pumpPending (50);

            auto* editor = window.getEditor();
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (plugin->getActiveEditor(), editor);
            EXPECT_EQ (window.getName(), plugin->getName());
            EXPECT_TRUE (window.isVisible());
            EXPECT_TRUE (window.isUsingNativeTitleBar());
            EXPECT_EQ (window.getWidth(), editor->getWidth());
            EXPECT_EQ (window.getHeight(), editor->getHeight());
            EXPECT_EQ (window.isResizable(), tc.resizableWindow);
            EXPECT_EQ (window.isResizable(), editor->isResizable());
            for (auto* child : window.getChildren())
                EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "no corner resizer";

            // Centred on the screen it opened on.
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
            ASSERT_NE (display, nullptr);
            EXPECT_LE (std::abs (window.getScreenBounds().getCentreX() - display->userArea.getCentreX()), 1);

            // The window follows an editor that changes its size.
            editor->setSize (300, 120);
            app_testing::pumpPending (20);
            EXPECT_EQ (window.getWidth(), editor->getWidth());
            EXPECT_EQ (window.getHeight(), editor->getHeight());

            // Only one editor per plug-in: a second window stays empty.
            PluginWindow second (*plugin);
            EXPECT_EQ (second.getEditor(), nullptr);
            EXPECT_EQ (plugin->getActiveEditor(), editor);

            // JUCE 7.0.5's embedding of a VST3 editor answers each resize it is
            // told of with a posted call that holds a bare pointer to itself:
            // those run while the window still exists.
            app_testing::pumpPending (50);
        }

        // Gone with its window: the plug-in has no editor left to outlive.
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}

TEST_F (PluginWindowTest, TheFixtureEditorAsUsersSeeIt)
{
    auto plugin = fixtures::createInstance (fixtures::gainPlugin());
    ASSERT_NE (plugin, nullptr);

    // The editor is the plug-in's own native window inside ours: only the X
    // server has its pixels, kept apart from whatever covers the window.
    const testing_support::KeptWindowPixels kept;
    PluginWindow window (*plugin);
    window.toFront (false);

    juce::Image picture;
    EXPECT_TRUE (app_testing::pumpUntil ([&]
    {
        picture = kept.grab (window);
        return fixtures::showsPaintedEditor (picture);
    }, 10000)) << "the editor never painted itself whole";
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (testing_support::saveScreenshot (picture, "plugin_window"));
    EXPECT_EQ (picture.getWidth(), 240);
    EXPECT_EQ (picture.getHeight(), 80);

    // Another window over it (another test's box, on a shared display) is not
    // part of its picture.
    juce::DocumentWindow cover ("cover", juce::Colours::red, 0, true);
    cover.setUsingNativeTitleBar (true);
    cover.setBounds (window.getScreenBounds().reduced (10, 0).withHeight (40));
    cover.setVisible (true);
    cover.toFront (false);
    app_testing::pumpPending (100);
    EXPECT_TRUE (fixtures::showsPaintedEditor (kept.grab (window)));
    EXPECT_TRUE (testing_support::saveScreenshot (cover, "plugin_window_cover"));
}

TEST_F (PluginWindowTest, TheCloseButtonOnlyHidesAndShowingAgainShowsTheSameEditor)
{
    auto plugin = fixtures::createInstance (fixtures::gainPlugin());
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (fixtures::setGain (*plugin, 1.5f));

    PluginWindow window (*plugin);
    auto* editor = window.getEditor();
    ASSERT_NE (editor, nullptr);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getEditor(), editor);
    EXPECT_EQ (plugin->getActiveEditor(), editor);

    // The plug-in keeps running with its state while the window is hidden.
    plugin->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (1, 3, 1.0f);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), 1.5f);

    window.setVisible (true);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getEditor(), editor);
}

TEST_F (PluginWindowTest, ShownAgainAndAgainItKeepsItsPlaceWholeOnTheScreen)
{
    auto plugin = fixtures::createInstance (fixtures::gainPlugin());
    ASSERT_NE (plugin, nullptr);
    {
        const testing_support::KeptWindowPixels kept;
        PluginWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        const auto hide = [&window] { window.closeButtonPressed(); };
        window_testing::expectHideAndShowKeepItsPlace (window, hide);
        window_testing::expectShownAgainWholeOnTheScreen (window, hide);
        EXPECT_EQ (window.getEditor(), plugin->getActiveEditor());

        // Still the plug-in's own editor, painted.
        juce::Image picture;
        EXPECT_TRUE (app_testing::pumpUntil ([&] { return fixtures::showsPaintedEditor (picture = kept.grab (window)); }, 10000));
        EXPECT_TRUE (testing_support::saveScreenshot (picture, "plugin_window_shown_again"));
        app_testing::pumpPending (50);
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

// Centred, an editor taller than the screen would put the title bar above it,
// where the window could be neither moved nor closed.
TEST_F (PluginWindowTest, AnEditorBiggerThanTheScreenOpensWithItsTopLeftOnTheScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;

    struct HugeEditorPlugin : MinimalPluginInstance
    {
        explicit HugeEditorPlugin (juce::Rectangle<int> a) : MinimalPluginInstance ("Huge"), area (a) {}
        struct Editor : juce::AudioProcessorEditor
        {
            Editor (juce::AudioProcessor& p, juce::Rectangle<int> a) : juce::AudioProcessorEditor (p) { setSize (a.getWidth() + 200, a.getHeight() + 300); }
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        };
        bool hasEditor() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return new Editor (*this, area); }
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Rectangle<int> area;
    } plugin (area);

    PluginWindow window (plugin);
    app_testing::pumpPending();
    EXPECT_EQ (window.getScreenPosition(), area.getPosition());
    EXPECT_EQ (window.getWidth(), area.getWidth() + 200);
    EXPECT_EQ (window.getHeight(), area.getHeight() + 300);
    EXPECT_TRUE (testing_support::saveScreenshot (window, "plugin_window_bigger_than_the_screen"));
}

TEST_F (PluginWindowTest, APlugInWithoutEditorGetsAnEmptyWindowTitledWithItsName)
{
    auto plugin = fixtures::createInstance (fixtures::noEditorPlugin());
    ASSERT_NE (plugin, nullptr);

    PluginWindow window (*plugin);
    EXPECT_EQ (window.getEditor(), nullptr);
    EXPECT_EQ (window.getName(), "TvNoEditor");
    EXPECT_TRUE (window.isVisible());
}
