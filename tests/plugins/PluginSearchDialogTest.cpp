/*
 * Tests the plug-in search dialog in four ways: how it sorts plug-ins into categories from
 * keywords, how it filters rows by text and category and keeps the count label and selection in
 * step, how Enter and double-click load the row the dialog shows, and how it opens as a window
 * centred on a parent. The fixture owns a PluginScanner whose knownPluginList feeds each dialog.
 * Every dialog gets a callback that appends the chosen plug-in's name to `chosen`, which the tests
 * compare against. Stdout is captured for the whole test and printed only when the test fails.
 */
#include "plugins/PluginSearchDialog.h"

#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "app/AppFixture.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a VST3 description whose name also fills descriptiveName and the file path. Both ids
    // come from the name's hash, so the same name always yields the same ids.
    juce::PluginDescription describe (const juce::String& name, const juce::String& maker = "Maker", const juce::String& category = "Fx")
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.manufacturerName = maker;
        d.category = category;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/plugins/" + name + ".vst3";
        d.uniqueId = name.hashCode();
        d.deprecatedUid = name.hashCode();
        return d;
    }

    juce::MouseEvent doubleClickOn (juce::Component& c)
    {
        // A synthetic event at the origin with a click count of 2, with c as both the event and
        // originating component, for handing straight to listBoxItemDoubleClicked.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time(), {}, juce::Time(), 2, false);
    }

    struct PluginSearchDialogTest : ::testing::Test
    {
        void SetUp() override
        {
            testing::internal::CaptureStdout();
            scanner = std::make_unique<PluginScanner>();
        }

        void TearDown() override
        {
            // Dialogs opened by a test were given *scanner, so any left open are dismissed before
            // the scanner they refer to is destroyed.
            if (app_testing::hasDisplay())
                app_testing::dismissModals();
            scanner.reset();
            const auto output = testing::internal::GetCapturedStdout();
            if (HasFailure())
                std::printf ("%s\n", output.c_str());
        }

        /** Known plug-ins in this order (the known list puts each new one first). */
        void know (const juce::Array<juce::PluginDescription>& descriptions)
        {
            // Adds from the back so the final order matches the argument: for {A, B, C} it adds C,
            // then B, then A, leaving A, B, C.
            for (int i = descriptions.size(); --i >= 0;)
                scanner->knownPluginList.addType (descriptions[i]);
        }

        std::unique_ptr<PluginSearchDialog> makeDialog()
        {
            return std::make_unique<PluginSearchDialog> (*scanner, [this] (const juce::PluginDescription& d) { chosen.add (d.name); });
        }

        static juce::StringArray rowNames (const PluginSearchDialog& dialog)
        {
            juce::StringArray names;
            // Reads the dialog's current filtered rows, not the known list, so the result reflects
            // the search text and category in force.
            for (int i = 0; i < dialog.getNumRows(); ++i)
                names.add (dialog.getRowDescription (i).name);
            return names;
        }

        testing_support::ScopedTempFolders folders;
        std::unique_ptr<PluginScanner> scanner;
        juce::StringArray chosen;
    };

    struct CategoryCase
    {
        const char* name;
        const char* category;
        int expected;
    };

    // Lets gtest print a failing case as "name / category" instead of raw bytes.
    void PrintTo (const CategoryCase& c, std::ostream* os) { *os << c.name << " / " << c.category; }

    struct Categories : ::testing::TestWithParam<CategoryCase>
    {
    };
} // namespace

TEST_P (Categories, AreWorkedOutFromKeywordsInOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ (PluginSearchDialog::categorisePlugin (describe (c.name, "Maker", c.category)), c.expected);
}

// Name keywords decide before the category string: "EQ Compressor" comes out as eq, not
// compressor, and "Grapic EQ" still matches on its EQ word. Names with no keyword fall back to a
// category segment such as "Dynamics" or "Tools". An empty category gives other.
INSTANTIATE_TEST_SUITE_P (PluginSearchDialog,
                          Categories,
                          ::testing::Values (CategoryCase { "EQ Compressor", "Fx", PluginSearchDialog::eq },
                                             CategoryCase { "Compact", "Fx", PluginSearchDialog::compressor },
                                             CategoryCase { "Stone", "Fx", PluginSearchDialog::eq },
                                             CategoryCase { "Frequency Shifter", "Fx", PluginSearchDialog::eq },
                                             CategoryCase { "Sample Verb", "Fx", PluginSearchDialog::reverb },
                                             CategoryCase { "MONDOMOD X", "Fx", PluginSearchDialog::modulation },
                                             CategoryCase { "Console", "Fx", PluginSearchDialog::saturation },
                                             CategoryCase { "Vocal Limiter", "Fx", PluginSearchDialog::limiter },
                                             CategoryCase { "Gain", "Fx", PluginSearchDialog::utility },
                                             CategoryCase { "Grapic EQ", "Fx", PluginSearchDialog::eq },
                                             CategoryCase { "Plain", "Fx", PluginSearchDialog::other },
                                             CategoryCase { "Foo", "Fx|Dynamics", PluginSearchDialog::compressor },
                                             CategoryCase { "Foo", "Fx|Delay", PluginSearchDialog::delay },
                                             CategoryCase { "Foo", "Fx|Tools", PluginSearchDialog::utility },
                                             CategoryCase { "Foo", "", PluginSearchDialog::other }),
                          [] (const auto& info)
                          {
                              // Test names keep only identifier characters, so "Foo" with
                              // "Fx|Dynamics" becomes "Foo_FxDynamics". The Foo cases differ only
                              // by category, which keeps every name unique.
                              return juce::String (info.param.name + juce::String ("_") + info.param.category)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                  .toStdString();
                          });

TEST_F (PluginSearchDialogTest, FiltersByTextAndCategoryAndCountsTheMatches)
{
    know ({ describe ("Pro-C 2", "FabFilter"), describe ("EQ Compressor", "Acme"), describe ("Big Hall", "Comptek"),
            describe ("Plain", "Nobody"), describe ("Vocal Limiter", "Acme") });
    auto dialog = makeDialog();

    // With no filter, all five rows show in known-list order and the first is selected.
    EXPECT_EQ (dialog->getCountLabel().getText(), "5 plugins");
    EXPECT_EQ (rowNames (*dialog), (juce::StringArray { "Pro-C 2", "EQ Compressor", "Big Hall", "Plain", "Vocal Limiter" }));
    EXPECT_EQ (dialog->getListBox().getSelectedRow(), 0);

    struct Step
    {
        const char* text;
        int category;
        juce::StringArray rows;
    };
    // "Big Hall" matches COMP only through its maker "Comptek". "Pro-C 2" has no keyword and only
    // "Fx" as its category, so it lands in other.
    const Step steps[] {
        { "COMP", PluginSearchDialog::all, { "EQ Compressor", "Big Hall" } },      // name or maker, any case
        { "", PluginSearchDialog::compressor, {} },                                 // "EQ Compressor" is an EQ
        { "", PluginSearchDialog::eq, { "EQ Compressor" } },
        { "", PluginSearchDialog::other, { "Pro-C 2", "Plain" } },
        { "acme", PluginSearchDialog::limiter, { "Vocal Limiter" } },
        { "nothing like it", PluginSearchDialog::all, {} },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.text) + " / " + juce::String (step.category));
        dialog->getSearchBox().setText (step.text, true);
        // ComboBox ids start at 1 because JUCE reserves 0 for no selection, so each category index
        // is shifted up by one.
        dialog->getCategoryBox().setSelectedId (step.category + 1, juce::sendNotificationSync);
        app_testing::pumpPending (5); // the text editor tells its listeners asynchronously

        EXPECT_EQ (rowNames (*dialog), step.rows);
        EXPECT_EQ (dialog->getCountLabel().getText(), juce::String (step.rows.size()) + " plugins");
        // Every filter change reselects the first row, or leaves no selection (-1) when nothing
        // matches.
        EXPECT_EQ (dialog->getListBox().getSelectedRow(), step.rows.isEmpty() ? -1 : 0);
    }
}

TEST_F (PluginSearchDialogTest, EnterAndDoubleClickLoadTheRowShownWhateverTheKnownListDoesMeanwhile)
{
    know ({ describe ("Alpha"), describe ("Beta") });
    auto dialog = makeDialog();
    auto* model = dialog->getListBox().getModel();
    ASSERT_NE (model, nullptr);

    // A scan that ends while the dialog is open puts its plug-in first in the known list.
    scanner->knownPluginList.addType (describe ("Newcomer"));

    // The dialog still shows Alpha, Beta even though the known list now starts with Newcomer.
    // Enter on row 1 loads Beta, and the double-click on row 0 loads Alpha. Enter in the search
    // box after filtering to "alp" loads the selected first row, Alpha again.
    model->returnKeyPressed (1);
    model->listBoxItemDoubleClicked (0, doubleClickOn (*dialog));
    dialog->getSearchBox().setText ("alp", true);
    app_testing::pumpPending (5);
    dialog->textEditorReturnKeyPressed (dialog->getSearchBox());
    EXPECT_EQ (chosen, (juce::StringArray { "Beta", "Alpha", "Alpha" }));

    // Nothing selected, or a row that is not there: nothing happens.
    chosen.clear();
    // With no selection, Enter in the search box has no row to load.
    dialog->getListBox().deselectAllRows();
    dialog->textEditorReturnKeyPressed (dialog->getSearchBox());
    model->returnKeyPressed (-1);
    // Index 5 is past the two rows, so nothing is chosen.
    dialog->selectPlugin (5);
    EXPECT_TRUE (chosen.isEmpty());
}

TEST_F (PluginSearchDialogTest, ShowsCentredOnItsParentAndOnlyASelectionLoads)
{
    if (! app_testing::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    know ({ describe ("Pro-Q 3", "FabFilter", "Fx|EQ"), describe ("Big Hall", "Acme", "Fx|Reverb"),
            describe ("Tape Delay", "Acme", "Fx|Delay"), describe ("Bus Glue", "Comptek", "Fx|Dynamics") });

    juce::Component parent;
    // The parent's screen centre is (560, 675), and the dialog window must share it.
    parent.setBounds (300, 200, 520, 950);
    parent.addToDesktop (0);
    parent.setVisible (true);

    struct Case
    {
        const char* name;
        std::function<void (PluginSearchDialog&, juce::DialogWindow&)> act;
        juce::StringArray chosen;
    };
    const Case cases[] {
        { "double-click", [] (PluginSearchDialog& d, juce::DialogWindow&) { d.getListBox().getModel()->listBoxItemDoubleClicked (2, doubleClickOn (d)); }, { "Tape Delay" } },
        { "Cancel", [] (PluginSearchDialog& d, juce::DialogWindow&) { d.getCancelButton().triggerClick(); }, {} },
        { "Browse VST3...", [] (PluginSearchDialog& d, juce::DialogWindow&) { d.getBrowseButton().triggerClick(); }, {} },
        { "Escape", [] (PluginSearchDialog&, juce::DialogWindow& w) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, {} },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        chosen.clear();
        // The SafePointer turns null once the window deletes itself, which is how each case
        // detects that the dialog closed.
        juce::Component::SafePointer<juce::DialogWindow> window (
            PluginSearchDialog::show (*scanner, &parent, [this] (const juce::PluginDescription& d) { chosen.add (d.name); }));
        ASSERT_NE (window, nullptr);
        auto* dialog = dynamic_cast<PluginSearchDialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);

        EXPECT_EQ (window->getName(), "Search Plugins");
        EXPECT_TRUE (window->isUsingNativeTitleBar());
        EXPECT_TRUE (window->isResizable());
        EXPECT_EQ (window->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff1a1a1a));
        // The content component is fixed at 550 by 650, independent of the parent's size.
        EXPECT_EQ (dialog->getBounds().getWidth(), 550);
        EXPECT_EQ (dialog->getBounds().getHeight(), 650);
        EXPECT_EQ (window->getScreenBounds().getCentre(), parent.getScreenBounds().getCentre());

        // Only the first case checks layout and takes a screenshot, because every case closes its
        // window before the next opens a fresh one.
        if (std::string (tc.name) == "double-click")
        {
            // Laid out as the design gives it, and looked at.
            EXPECT_EQ (dialog->getSearchBox().getBounds(), juce::Rectangle<int> (10, 10, 530, 35));
            EXPECT_EQ (dialog->getCategoryBox().getBounds(), juce::Rectangle<int> (85, 53, 350, 30));
            EXPECT_EQ (dialog->getCountLabel().getBounds(), juce::Rectangle<int> (440, 53, 100, 30));
            EXPECT_EQ (dialog->getListBox().getBounds(), juce::Rectangle<int> (10, 116, 530, 479));
            EXPECT_EQ (dialog->getBrowseButton().getBounds(), juce::Rectangle<int> (310, 605, 120, 35));
            EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (440, 605, 100, 35));
            dialog->getSearchBox().setText ("a", true);
            // The text editor notifies listeners asynchronously, so pending messages are pumped
            // before the filtered rows are captured.
            app_testing::pumpPending (50);
            testing_support::saveScreenshot (*dialog, "plugin_search_dialog");
        }

        // Each action must close the window. Only the double-click loads a plug-in, while Cancel,
        // Browse and Escape all close without choosing.
        tc.act (*dialog, *window);
        EXPECT_TRUE (app_testing::pumpUntil ([&] { return window == nullptr; }));
        EXPECT_EQ (chosen, tc.chosen);
    }
}
