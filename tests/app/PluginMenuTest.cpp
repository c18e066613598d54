/*
 * Exercises the plug-in menu of the main window: building it from known descriptions, presenting
 * it, and acting on the chosen id by loading, scanning, searching or browsing. The fixture swaps
 * in a presenter that records each menu, its options and its callback in shown, so a test picks an
 * item by calling choose rather than clicking. Loads and scans finish asynchronously, so tests
 * pump messages with pumpUntil until the status, the chain or an alert changes. Id -3 is Search,
 * -2 Browse, 0 a dismissed menu, and a positive id the plug-in at that one-based position of the
 * list the menu was built from.
 */
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "plugins/PluginSearchDialog.h"

#include "AppFixture.h"
#include "ScreenshotSupport.h"
#include "fixtures/FixtureHosting.h"

#include <gtest/gtest.h>

using app_testing::pumpUntil;

namespace
{
    // Builds a description whose load can never succeed, letting the menu be tested without a real
    // plug-in; uniqueId is a hash of name and maker.
    juce::PluginDescription handMade (const juce::String& name, const juce::String& maker)
    {
        juce::PluginDescription d;
        d.name = name;
        d.manufacturerName = maker;
        d.pluginFormatName = "Nowhere"; // no format loads it: loading ends in "Plugin Error"
        d.fileOrIdentifier = "/nowhere/" + name + ".vst3";
        d.uniqueId = (name + maker).hashCode();
        return d;
    }

    /** A menu as lines: "id:text", "---" for a separator, "[title]" then the
        sub-menu's lines indented for a sub-menu. */
    juce::StringArray describeMenu (const juce::PopupMenu& menu, const juce::String& indent = {})
    {
        // Recurses into each sub-menu with two more spaces of indent; every plain item must be
        // enabled and unticked or the calling test fails.
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add (indent + "---");
            else if (item.subMenu != nullptr)
            {
                lines.add (indent + "[" + item.text + "]");
                lines.addArray (describeMenu (*item.subMenu, indent + "  "));
            }
            else
            {
                EXPECT_TRUE (item.isEnabled) << item.text;
                EXPECT_FALSE (item.isTicked) << item.text;
                lines.add (indent + juce::String (item.itemID) + ":" + item.text);
            }
        }
        return lines;
    }

    // Everything the presenter was handed for one menu, kept so a test can inspect it and answer
    // it later, even more than once.
    struct ShownMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> choose;
    };

    struct PluginMenuTest : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            // A skipped test never creates window, which TearDown checks before cleaning up.
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";

            pluginCache().getParentDirectory().createDirectory();
            // Resets the plug-in cache to an empty list before the window exists, so known()
            // starts with no types in each test.
            pluginCache().replaceWithText ("<KNOWNPLUGINS/>");

            // Standard output is captured for the whole test and printed in TearDown only if the
            // test failed.
            testing::internal::CaptureStdout();
            window = std::make_unique<MainWindow>();
            // The recording presenter replaces the real popup; TheMenuAsUsersSeeIt sets it back to
            // nullptr to get a real menu.
            content().setMenuPresenter ([this] (const juce::PopupMenu& m, const juce::PopupMenu::Options& o, std::function<void (int)> c)
            {
                shown.push_back ({ m, o, std::move (c) });
            });
        }

        void TearDown() override
        {
            if (window == nullptr)
                return;
            // Modal alerts and dialogs are closed before the window is destroyed, then pending
            // messages are pumped before the captured output is collected.
            app_testing::dismissModals();
            window.reset();
            app_testing::pumpPending();
            const auto output = testing::internal::GetCapturedStdout();
            if (HasFailure())
                std::printf ("%s\n", output.c_str());
        }

        MainComponent& content() { return *window->getMainComponent(); }
        PluginChain& chain() { return window->audioEngine.pluginChain; }
        juce::KnownPluginList& known() { return window->pluginScanner.knownPluginList; }
        juce::String status() { return content().getSimpleView().getStatusLabel().getText(); }

        /** Browses to a plug-in file and waits until its scan has answered. */
        void browse (const juce::File& file)
        {
            // The scan starts at once: busy and the Scanning status hold before any message is
            // pumped. The wait ends when the scan is over or when a choice menu was presented for
            // a file with several plug-ins.
            content().loadPluginFromFile (file.getFullPathName());
            EXPECT_TRUE (content().isBusy());
            EXPECT_EQ (status(), "Scanning " + file.getFileName() + "...");
            EXPECT_TRUE (pumpUntil ([this] { return ! content().isBusy() || ! shown.empty(); }, 20000));
        }

        std::unique_ptr<MainWindow> window;
        std::vector<ShownMenu> shown;
    };
} // namespace

TEST (PluginMenu, ListsKnownPlugInsByMakerBetweenSearchAndBrowse)
{
    // With no known plug-ins only Search, a separator and Browse remain.
    EXPECT_EQ (describeMenu (MainComponent::createPluginMenu ({})),
               (juce::StringArray { "-3:Search Plugins...", "---", "-2:Browse for VST3..." }));

    // Ids follow the list's order, wherever a maker sorts; makers differing in
    // letter case stay apart, next to each other; a maker without a name too.
    const juce::Array<juce::PluginDescription> types { handMade ("Zest", "Zed"), handMade ("Boom", "acme"), handMade ("Quiet", ""),
                                                      handMade ("Loud", "Acme"), handMade ("Bang", "acme") };
    const auto lines = describeMenu (MainComponent::createPluginMenu (types));

    // For the five types: Search and a separator, the nameless maker "[]" with Quiet, both acme
    // groups in either order (three lines for the lower case group, two for the upper), then Zed
    // with Zest, a separator and Browse: 2 + 2 + 5 + 2 + 2 = 13 lines. Each id is the item's
    // one-based position in types, so Bang is 5.
    ASSERT_EQ (lines.size(), 13) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "-3:Search Plugins...");
    EXPECT_EQ (lines[1], "---");
    EXPECT_EQ (lines[2], "[]");
    EXPECT_EQ (lines[3], "  3:Quiet");
    const auto acmeLower = lines.indexOf ("[acme]"), acmeUpper = lines.indexOf ("[Acme]");
    ASSERT_TRUE (acmeLower > 3 && acmeUpper > 3);
    EXPECT_EQ (lines[acmeLower + 1], "  2:Boom");
    EXPECT_EQ (lines[acmeLower + 2], "  5:Bang");
    EXPECT_EQ (lines[acmeUpper + 1], "  4:Loud");
    EXPECT_EQ (juce::jmin (acmeLower, acmeUpper), 4);
    EXPECT_EQ (lines[9], "[Zed]");
    EXPECT_EQ (lines[10], "  1:Zest");
    EXPECT_EQ (lines[11], "---");
    EXPECT_EQ (lines[12], "-2:Browse for VST3...");
}

TEST_F (PluginMenuTest, OpensAboveItsAnchorAndLoadsThePlugInChosenEvenWhenTheListChangedMeanwhile)
{
    known().addType (handMade ("Beta", "Maker"));
    known().addType (handMade ("Alpha", "Maker")); // each new type goes first

    juce::Component anchor;
    anchor.setBounds (300, 200, 520, 950);
    anchor.addToDesktop (0);
    content().showPluginMenu (&anchor);

    ASSERT_EQ (shown.size(), 1u);
    const auto& options = shown[0].options;
    // The target area is 100 by 40 with its right edge at 820, the anchor's right edge (300 +
    // 520); its bottom at 1070 lies 80 above the anchor's bottom at 1150.
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (720, 1030, 100, 40));
    EXPECT_EQ (options.getMinimumWidth(), 200);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::upwards);

    // A scan ends while the menu is open and puts its plug-in first.
    known().addType (handMade ("Newcomer", "Maker"));

    // Id 1 still loads Alpha although Newcomer now leads the list, so ids are resolved against the
    // list the menu was built from.
    shown[0].choose (1);
    EXPECT_EQ (status(), "Loading Alpha...");
    ASSERT_TRUE (pumpUntil ([] { return app_testing::findAlert ("Plugin Error") != nullptr; }));
    app_testing::dismissModals();

    // An item the menu did not have, and a dismissed menu, do nothing.
    shown[0].choose (3);
    shown[0].choose (0);
    // Neither call starts a load, so the component is not left busy.
    EXPECT_FALSE (content().isBusy());
}

TEST_F (PluginMenuTest, ABrowsedPlugInIsCachedLoadedAtTheDeviceAndPlaysInTheChain)
{
    // The gain fixture is copied under a new bundle name, and the test expects that name on the
    // loaded plug-in.
    const auto bundle = fixtures::copyBundle (fixtures::gainPlugin(), folders.root.getChildFile ("browsed"), "TvGain");

    browse (bundle);
    ASSERT_TRUE (pumpUntil ([this] { return chain().getNumPlugins() == 1; }, 20000));
    EXPECT_FALSE (content().isBusy());
    EXPECT_EQ (chain().getPlugin (0)->getName(), "TvGain");
    EXPECT_EQ (known().getNumTypes(), 1);
    // The cache file on disk, not only the in-memory list, records the browsed bundle's path.
    EXPECT_TRUE (pluginCache().loadFileAsString().contains (bundle.getFullPathName()));

    // Audio passes through it: with its gain at 0 the speakers fall silent.
    platform::sim::PlayerSettings sine;
    sine.kind = platform::sim::PlayerSettings::Kind::sine;
    sine.amplitude = 0.5f;
    for (auto role : { platform::DeviceRole::console, platform::DeviceRole::multimedia, platform::DeviceRole::communications })
        machine->setDefaultPlaybackEndpoint (machine->cableId(), role); // as the start-up routing leaves it
    machine->setPlayer (sine);
    const auto speakersId = machine->endpointId (app_testing::speakers);

    machine->clearRecordings();
    machine->pumpBlocks (20);
    auto output = machine->recording (speakersId);
    // A magnitude above 0.05 shows the sine reached the speakers' recording with the plug-in in
    // the chain.
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.05f);

    ASSERT_TRUE (fixtures::setGain (*chain().getPlugin (0), 0.0f));
    // Twenty blocks are pumped before clearing, so the recording checked below holds only audio
    // made after the gain change took effect.
    machine->pumpBlocks (20);
    machine->clearRecordings();
    machine->pumpBlocks (10);
    output = machine->recording (speakersId);
    ASSERT_GT (output.getNumSamples(), 0);
    // Below 1e-4 counts as silence; the earlier sample count check keeps an empty recording from
    // passing.
    EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 1.0e-4f);
}

TEST_F (PluginMenuTest, AFileWithSeveralPlugInsCachesThemAllThenOffersTheChoice)
{
    const auto bundle = fixtures::copyBundle (fixtures::multiPlugin(), folders.root.getChildFile ("browsed"), "TvMulti");

    browse (bundle);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (describeMenu (shown[0].menu), (juce::StringArray { "1:TvMulti Alpha", "2:TvMulti Beta", "3:TvMulti Gamma" }));
    EXPECT_TRUE (shown[0].options.getTargetScreenArea().isEmpty()) << "at the mouse";

    // All three are known and cached before the user has chosen.
    EXPECT_EQ (known().getNumTypes(), 3);
    const auto cache = juce::parseXML (pluginCache());
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (cache->getNumChildElements(), 3);

    // Id 2 is the second item, TvMulti Beta.
    shown[0].choose (2);
    ASSERT_TRUE (pumpUntil ([this] { return chain().getNumPlugins() == 1; }, 20000));
    EXPECT_EQ (chain().getPlugin (0)->getName(), "TvMulti Beta");

    // Dismissing the choice keeps them known and loads nothing.
    shown[0].choose (0);
    // Pumping gives any load a chance to start before the counts are checked.
    app_testing::pumpPending (50);
    EXPECT_EQ (chain().getNumPlugins(), 1);
    EXPECT_EQ (known().getNumTypes(), 3);
}

TEST_F (PluginMenuTest, AFileWithoutPlugInsShowsPluginErrorAndChangesNothing)
{
    const auto broken = fixtures::makeBrokenInputs (folders.root.getChildFile ("broken"));
    const auto crashing = fixtures::copyBundle (fixtures::crashPlugin(), folders.root.getChildFile ("broken"), "TvCrash");

    // An empty bundle, a plain file, a garbage bundle and the crash fixture bundle must each end
    // in the same error.
    for (const auto& file : { broken.emptyBundle, broken.plainFile, broken.garbageBundle, crashing })
    {
        SCOPED_TRACE (file.getFileName());
        const auto cacheBefore = pluginCache().loadFileAsString();

        browse (file);
        auto* alert = app_testing::findAlert ("Plugin Error");
        // The alert may appear only after some pumping, so the lambda keeps looking it up and
        // stores it for the message check.
        ASSERT_TRUE (pumpUntil ([&] { return (alert = app_testing::findAlert ("Plugin Error")) != nullptr; }));
        EXPECT_EQ (app_testing::alertMessage (*alert), "Could not find any plugins in: " + file.getFullPathName());
        EXPECT_FALSE (content().isBusy());
        EXPECT_EQ (chain().getNumPlugins(), 0);
        EXPECT_EQ (known().getNumTypes(), 0);
        // The cache text must be unchanged and no choice menu may have been presented.
        EXPECT_EQ (pluginCache().loadFileAsString(), cacheBefore);
        EXPECT_TRUE (shown.empty());
        app_testing::dismissModals();
    }
}

TEST_F (PluginMenuTest, SearchPluginsOpensTheSearchDialogWhoseChoiceLoads)
{
    known().addType (fixtures::describe (fixtures::gainPlugin()));
    content().showPluginMenu (nullptr);
    ASSERT_EQ (shown.size(), 1u);
    // -3 is the Search item, and its dialog opens as a modal window only after messages are
    // pumped.
    shown[0].choose (-3);

    PluginSearchDialog* dialog = nullptr;
    // Polls the topmost modal component until it is a DialogWindow whose content is the search
    // dialog.
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        auto* window = dynamic_cast<juce::DialogWindow*> (modal);
        dialog = window != nullptr ? dynamic_cast<PluginSearchDialog*> (window->getContentComponent()) : nullptr;
        return dialog != nullptr;
    }));
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    EXPECT_EQ (window->getName(), "Search Plugins");
    EXPECT_EQ (window->getScreenBounds().getCentre(), content().getScreenBounds().getCentre());

    // Selecting the first row starts a load at once, which the Loading status shows.
    dialog->selectPlugin (0);
    EXPECT_EQ (status(), "Loading TvGain...");
    ASSERT_TRUE (pumpUntil ([this] { return chain().getNumPlugins() == 1; }, 20000));
}

TEST_F (PluginMenuTest, BrowseOffersBundleFoldersAsPlugInsAndOpensPlainFolders)
{
    const auto bundle = fixtures::copyBundle (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    folders.commonVst3().getChildFile ("Vendor").createDirectory();

    // Calls the result handler directly with the Browse id and no anchor, bypassing the presenter.
    content().onPluginMenuResult (-2, {});
    auto* chooser = content().getFileChooser();
    ASSERT_NE (chooser, nullptr);
    auto* dialogWindow = chooser->getDialogWindow();
    ASSERT_NE (dialogWindow, nullptr);
    EXPECT_EQ (dialogWindow->getName(), "Select a VST3 plugin");
    auto* browser = chooser->getBrowser();
    ASSERT_NE (browser, nullptr);
    // The chooser opens in the common VST3 folder of the test folders.
    EXPECT_EQ (browser->getRoot(), folders.commonVst3());

    app_testing::pumpPending (200); // the folder is listed in the background
    testing_support::saveScreenshot (*dialogWindow, "vst3_file_chooser");

    // A plain folder opens; a bundle folder is chosen whole, never opened.
    browser->fileDoubleClicked (folders.commonVst3().getChildFile ("Vendor"));
    // A plain folder becomes the new root when double-clicked.
    EXPECT_EQ (browser->getRoot(), folders.commonVst3().getChildFile ("Vendor"));
    browser->setRoot (folders.commonVst3());
    browser->fileDoubleClicked (bundle);
    // A .vst3 bundle folder is picked as the file instead: the root stays put and a scan of it
    // begins.
    EXPECT_EQ (browser->getRoot(), folders.commonVst3());

    EXPECT_EQ (status(), "Scanning TvGain.vst3...");
    ASSERT_TRUE (pumpUntil ([this] { return chain().getNumPlugins() == 1; }, 20000));
    // The chooser closes on its own once the chosen plug-in has loaded.
    EXPECT_TRUE (pumpUntil ([&] { return chooser->getDialogWindow() == nullptr; }));

    // Cancelling a second browse loads nothing.
    content().browseForVst3Plugin();
    ASSERT_NE (content().getFileChooser()->getDialogWindow(), nullptr);
    // Pressing the close button cancels this second browse.
    content().getFileChooser()->getDialogWindow()->closeButtonPressed();
    app_testing::pumpPending (50);
    EXPECT_FALSE (content().isBusy());
    EXPECT_EQ (chain().getNumPlugins(), 1);
}

TEST_F (PluginMenuTest, TheMenuAsUsersSeeIt)
{
    known().addType (handMade ("Pro-Q 3", "FabFilter"));
    known().addType (handMade ("Pro-C 2", "FabFilter"));
    known().addType (handMade ("TvGain", "TorvelinTest"));
    // nullptr restores real popups, so the menu becomes an actual desktop window.
    content().setMenuPresenter (nullptr);
    window->toFront (false);
    app_testing::pumpPending (50);

    // The desktop windows before showing, so the menu's window can be found as the new one.
    const auto before = testing_support::desktopWindows();
    content().showPluginMenu (&content());

    // Taken as soon as it shows: a menu of a window without focus closes soon after.
    juce::Image picture;
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (auto* menuWindow = testing_support::findNewDesktopWindow (before))
        {
            picture = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
            testing_support::saveScreenshot (picture, "plugin_menu");
        }
        return picture.isValid();
    }));
    // The picture must be at least 200 pixels wide, the minimum width the anchored menu options
    // ask for.
    EXPECT_GE (picture.getWidth(), 200);

    // All menus are dismissed and messages pumped so no popup is still open when TearDown destroys
    // the window.
    juce::PopupMenu::dismissAllActiveMenus();
    app_testing::pumpPending (50);
}
