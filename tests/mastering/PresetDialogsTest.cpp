/*
 * Checks the preset choosers and the alerts they lead to: where each chooser opens and with which
 * pattern and flags, what saving and loading do with the chosen file, and how cancellations,
 * invalid files, failed saves and replace questions are reported. The fixture swaps the native
 * chooser for a recorder; a test then answers with choose(), which runs the callback the code
 * under test handed over, as a user's pick would. Alerts are found by title and read or clicked.
 * Without a display every test is skipped.
 */
#include "mastering/Presets.h"

#include "app/AppFixture.h"
#include "ScreenshotSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using app_testing::alertMessage;
using app_testing::clickAlertButton;
using app_testing::findAlert;

namespace
{
    /** The choosers replaced by a recorder: a test answers for the user. */
    struct PresetDialogs : ::testing::Test
    {
        void SetUp() override
        {
            // Alerts need a real window system, so headless runs skip instead of failing.
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";

            // Keeps every request but only the latest answer callback.
            Presets::setChooserLauncherForTesting ([this] (const Presets::ChooserRequest& r, std::function<void (const juce::File&)> onChosen)
                                                   {
                                                       requests.push_back (r);
                                                       answer = std::move (onChosen);
                                                   });
        }

        void TearDown() override
        {
            // Closes any alert a test left open, then clears the recorder, whose lambda captures
            // this fixture.
            app_testing::dismissModals();
            Presets::setChooserLauncherForTesting (nullptr);
        }

        /** The user picks a file (or cancels with an empty one) in the open chooser. */
        void choose (const juce::File& f)
        {
            // Fails the test if no chooser was launched or its answer was already given.
            ASSERT_TRUE (answer != nullptr);
            // Moved out before running, so each answer is used once and a chooser launched from
            // inside it can store a new one.
            auto a = std::move (answer);
            a (f);
            // Runs the alerts and other work that the answer queued.
            app_testing::pumpPending();
        }

        juce::File presetFolder() const { return folders.documents().getChildFile ("TORVELIN Presets"); }

        testing_support::ScopedTempFolders folders;
        MasteringDSP dsp;
        // Held by pointer, so a test can destroy it while a chooser or question is pending, as
        // when the editor closes.
        std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
        std::vector<Presets::ChooserRequest> requests;
        std::function<void (const juce::File&)> answer;
    };
} // namespace

TEST_F (PresetDialogs, SaveChooserStartsInThePresetFolderAndSavesWithTheExtension)
{
    Presets::launchSaveChooser (dsp, *owner);

    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Save Preset");
    EXPECT_EQ (requests[0].startFolder, presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory()) << "made first, so that the chooser opens in it";
    EXPECT_EQ (requests[0].pattern, "*.sbpreset");
    EXPECT_EQ (requests[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);

    dsp.setLouder (42.0f);
    // Chosen without extension; the save adds .sbpreset.
    choose (presetFolder().getChildFile ("Club"));

    const auto saved = presetFolder().getChildFile ("Club.sbpreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (juce::parseXML (saved)->getChildByName ("Louder")->getDoubleAttribute ("amount"), 42.0);

    auto* box = findAlert ("Preset Saved");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (alertMessage (*box), "Preset saved to:\n" + saved.getFullPathName());
    testing_support::saveScreenshot (*box, "preset_saved_box");
}

TEST_F (PresetDialogs, LoadChooserAppliesTheChosenPresetAndShowsTheValues)
{
    // The preset holds 12, then the processor moves to 80, so loading visibly restores the value.
    dsp.setPunch (12.0f);
    const auto file = folders.root.getChildFile ("Warm Night.sbpreset");
    ASSERT_TRUE (Presets::writePresetFile (dsp, file).wasOk());
    dsp.setPunch (80.0f);

    int shown = 0;
    Presets::launchLoadChooser (dsp, *owner, [&] { ++shown; });

    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Preset");
    EXPECT_EQ (requests[0].startFolder, presetFolder());
    EXPECT_EQ (requests[0].pattern, "*.sbpreset");
    EXPECT_EQ (requests[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    choose (file);
    EXPECT_EQ (dsp.punchSlider, 12.0f);
    // The callback that shows the values runs once, after the preset is applied.
    EXPECT_EQ (shown, 1);
    auto* box = findAlert ("Preset Loaded");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (alertMessage (*box), "Loaded preset: Warm Night");
    testing_support::saveScreenshot (*box, "preset_loaded_box");
}

TEST_F (PresetDialogs, AnInvalidFileSaysSoAndChangesNothing)
{
    const auto file = folders.root.getChildFile ("Settings.sbpreset");
    // Valid XML, but a settings file rather than a preset, so loading must reject it and keep
    // louderSlider.
    ASSERT_TRUE (file.replaceWithText ("<MasteringSettings louderSlider=\"3\"/>"));
    const auto louder = dsp.louderSlider;

    int shown = 0;
    Presets::loadFromChosenFile (dsp, file, [&] { ++shown; });

    auto* box = findAlert ("Error");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (alertMessage (*box), "Invalid preset file.");
    EXPECT_EQ (shown, 0);
    EXPECT_EQ (dsp.louderSlider, louder);
    testing_support::saveScreenshot (*box, "preset_invalid_box");
}

TEST_F (PresetDialogs, CancelledOrForgottenChoicesDoNothing)
{
    int shown = 0;
    Presets::launchSaveChooser (dsp, *owner);
    // An empty file stands for a cancel.
    choose ({});
    Presets::launchLoadChooser (dsp, *owner, [&] { ++shown; });
    choose ({});
    // A file that does not exist must not call the callback either.
    Presets::loadFromChosenFile (dsp, folders.root.getChildFile ("Gone.sbpreset"), [&] { ++shown; });

    // The editor that asked is gone by the time the user answers.
    Presets::launchSaveChooser (dsp, *owner);
    // The owner goes while the chooser is open; answering afterwards must save nothing and open no
    // alert.
    owner.reset();
    choose (presetFolder().getChildFile ("Late"));

    EXPECT_EQ (shown, 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // launchSaveChooser made the preset folder, which must still be empty.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

//==============================================================================
namespace
{
    struct SaveFailure
    {
        const char* name;
        /** Makes the obstacle in the folder and returns the name to choose. */
        std::function<juce::File (const juce::File& folder)> prepare;
    };

    // Lets gtest print a case by its name.
    void PrintTo (const SaveFailure& c, std::ostream* os) { *os << c.name; }

    // Two ways a save cannot succeed: the parent path is a file, or the target name is a folder
    // holding a file.
    const SaveFailure saveFailures[] = {
        { "FolderIsAFile",
          [] (const juce::File& folder)
          {
              folder.getChildFile ("Blocked").replaceWithText ("a file, not a folder");
              return folder.getChildFile ("Blocked").getChildFile ("Club.sbpreset");
          } },
        { "TargetIsAFolderWithFiles",
          [] (const juce::File& folder)
          {
              folder.getChildFile ("Club.sbpreset").getChildFile ("inside.txt").create();
              return folder.getChildFile ("Club.sbpreset");
          } },
    };

    struct PresetSaveFailure : PresetDialogs, ::testing::WithParamInterface<SaveFailure>
    {
    };

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Recursive, relative to the folder and sorted case-sensitively, so listings taken before
        // and after compare regardless of scan order.
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }
} // namespace

TEST_P (PresetSaveFailure, SaysSoAndLeavesNoPartialFile)
{
    const auto folder = folders.root.getChildFile ("Presets");
    folder.createDirectory();
    const auto target = GetParam().prepare (folder);
    const auto before = namesIn (folder);

    Presets::saveToChosenFile (dsp, target, *owner);

    EXPECT_EQ (findAlert ("Preset Saved"), nullptr);
    auto* box = findAlert ("Error");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (alertMessage (*box), "Could not save preset to:\n" + target.getFullPathName());
    EXPECT_EQ (namesIn (folder), before) << "no temporary or half-written file left behind";
}

// Each test's name comes from its case's name.
INSTANTIATE_TEST_SUITE_P (Obstacles, PresetSaveFailure, ::testing::ValuesIn (saveFailures), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    struct ReplaceCase
    {
        const char* name;
        const char* chosen;       // in a folder holding "Club.sbpreset"
        bool asked;               // the replace question shows
        const char* answer;       // the button pressed, when asked
        bool ownerGoneFirst;      // the editor closes while the question is open
        bool replaced;
    };

    void PrintTo (const ReplaceCase& c, std::ostream* os) { *os << c.name; }

    // Club gets .sbpreset added and Club.xml has its extension replaced; both then name the
    // existing file without the chooser's own overwrite warning, so the save asks first.
    // Club.sbpreset was chosen as is, so it is written without asking.
    const ReplaceCase replaceCases[] = {
        { "ExtensionAddedThenCancelled", "Club", true, "Cancel", false, false },
        { "ExtensionAddedThenOverwritten", "Club", true, "Overwrite", false, true },
        { "ExtensionReplacedThenOverwritten", "Club.xml", true, "Overwrite", false, true },
        { "ChosenAsIsTheChooserAlreadyAsked", "Club.sbpreset", false, "", false, true },
        { "EditorGoneBeforeTheAnswer", "Club", true, "Overwrite", true, false },
    };

    struct PresetReplace : PresetDialogs, ::testing::WithParamInterface<ReplaceCase>
    {
    };
} // namespace

TEST_P (PresetReplace, AsksBeforeReplacingAPresetTheChooserDidNotWarnAbout)
{
    const auto& c = GetParam();
    const auto existing = folders.root.getChildFile ("Club.sbpreset");
    ASSERT_TRUE (existing.replaceWithText ("old"));

    Presets::saveToChosenFile (dsp, folders.root.getChildFile (c.chosen), *owner);

    auto* question = findAlert ("File already exists");
    EXPECT_EQ (question != nullptr, c.asked);
    if (question != nullptr)
    {
        EXPECT_EQ (alertMessage (*question), "There's already a file called: " + existing.getFullPathName() + "\n\nAre you sure you want to overwrite it?");
        EXPECT_EQ (existing.loadFileAsString(), "old") << "nothing written before the answer";
        testing_support::saveScreenshot (*question, "preset_replace_question");
        // The owner closes before the answer, so even Overwrite must then write nothing.
        if (c.ownerGoneFirst)
            owner.reset();
        ASSERT_TRUE (clickAlertButton (*question, c.answer));
    }

    // The file changed exactly when the save went ahead, and only then is Preset Saved shown.
    EXPECT_EQ (existing.loadFileAsString() != "old", c.replaced);
    EXPECT_EQ (findAlert ("Preset Saved") != nullptr, c.replaced);
    // A replaced extension must never leave a Club.xml behind.
    EXPECT_FALSE (folders.root.getChildFile (c.chosen).withFileExtension (".xml").exists());
}

INSTANTIATE_TEST_SUITE_P (Choices, PresetReplace, ::testing::ValuesIn (replaceCases), [] (const auto& info) { return std::string (info.param.name); });
