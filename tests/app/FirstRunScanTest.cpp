/*
 * Runs the whole application object as on a first run, with no plug-in cache, and follows the
 * welcome prompt's "Scan Now" into a plug-in scan. startAndScan starts the application and
 * lengthens the scanner's time limits. It then finds the prompt among the modal components, clicks
 * its button and waits for the scan window. cachedNames reads the plug-in names back from the
 * cache file. One test lets the scan finish. The other shuts the application down while a plug-in
 * stalls in its examination, and checks that no scan thread or stalled process remains and that
 * the cache keeps what was found earlier.
 */
#include "app/MainWindow.h"
#include "app/TorvelinApplication.h"
#include "plugins/ScanDialog.h"

#include "AppFixture.h"
#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

using app_testing::pumpUntil;

namespace
{
    struct FirstRunScanTest : app_testing::AppFixtureBase, ::testing::Test
    {
        void SetUp() override
        {
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
            // Standard output is captured for the test and printed in TearDown only when the test
            // failed.
            testing::internal::CaptureStdout();
        }

        void TearDown() override
        {
            // SetUp skipped without a display, so nothing was started and no output was captured.
            if (! app_testing::hasDisplay())
                return;
            // Shut down before the object is destroyed; modals left showing are dismissed
            // afterwards.
            if (app != nullptr)
                app->shutdown();
            app.reset();
            app_testing::dismissModals();
            const auto output = testing::internal::GetCapturedStdout();
            if (HasFailure())
                std::printf ("%s\n", output.c_str());
        }

        /** Starts as on a first run and answers the welcome prompt with "Scan Now". */
        void startAndScan()
        {
            ASSERT_FALSE (pluginCache().exists());
            app = std::make_unique<TorvelinApplication>();
            app->initialise ("");

            // The time-out question is the scan dialog's tests' subject; here a
            // slow machine must not raise it, as its modal loop waits for a click.
            PluginScanner::ScanTimings patient;
            // Both limits become 10 * 60 * 1000 = 600000 ms, ten minutes.
            patient.fileLimitMs = patient.waveShellLimitMs = 10 * 60 * 1000;
            app->getMainWindow()->pluginScanner.setScanTimings (patient);

            juce::AlertWindow* prompt = nullptr;
            // The assignment inside the condition keeps the alert once it appears.
            ASSERT_TRUE (pumpUntil ([&] { return (prompt = app_testing::findAlert ("Welcome to TORVELIN")) != nullptr; }));
            juce::TextButton* scanNow = nullptr;
            for (auto* child : prompt->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Scan Now")
                    scanNow = button;
            ASSERT_NE (scanNow, nullptr);
            scanNow->triggerClick();

            ASSERT_TRUE (pumpUntil ([this] { return app->getScanWindow() != nullptr; }));
            EXPECT_EQ (app->getScanWindow()->getName(), "Plugin Scanner");
        }

        juce::String cachedNames() const
        {
            juce::StringArray names;
            if (const auto xml = juce::parseXML (pluginCache()))
                for (auto* e : xml->getChildIterator())
                    names.add (e->getStringAttribute ("name"));
            return names.joinIntoString (",");
        }

        std::unique_ptr<TorvelinApplication> app;
    };
} // namespace

TEST_F (FirstRunScanTest, ScanNowScansThePlugInFoldersAndTheDialogClosesWhenDone)
{
    fixtures::copyBundle (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    fixtures::copyBundle (fixtures::noEditorPlugin(), folders.appData().getChildFile ("VST3"), "TvNoEditor");

    startAndScan();
    // The scan window closes by itself when the scan ends; the limit is 30 seconds before scaling.
    ASSERT_TRUE (pumpUntil ([this] { return app->getScanWindow() == nullptr; }, 30000));

    EXPECT_EQ (app->getMainWindow()->pluginScanner.knownPluginList.getNumTypes(), 2);
    EXPECT_TRUE (cachedNames().contains ("TvGain"));
    EXPECT_TRUE (cachedNames().contains ("TvNoEditor"));
}

TEST_F (FirstRunScanTest, QuittingWhileAPlugInHangsInItsExaminationEndsCleanlyAndKeepsWhatWasFound)
{
    fixtures::copyBundle (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    const auto slow = fixtures::copyBundle (fixtures::slowPlugin(), folders.appData().getChildFile ("VST3"), "TvSlow");
    // The slow plug-in waits 60000 ms, longer than the test waits, and each process examining it
    // records its id.
    fixtures::setSlowDelay (slow, 60000);
    fixtures::noteSlowStarts (slow);

    startAndScan();
    ASSERT_TRUE (pumpUntil ([&] { return fixtures::slowStartProcessIds (slow).size() == 1; }, 30000));
    // Gives the gain plug-in's result time to reach the cache; it is not asserted here but after
    // shutdown.
    pumpUntil ([this] { return cachedNames() == "TvGain"; }, 5000);

    // Log-off or "Quit TORVELIN" in the middle of the scan.
    juce::Component::SafePointer<juce::DialogWindow> scanWindow (app->getScanWindow());
    // shutdown alone must close the scan window, which the SafePointer shows by turning null.
    app->shutdown();
    EXPECT_EQ (scanWindow, nullptr);
    EXPECT_EQ (app->getMainWindow(), nullptr);
    app.reset();

    // No scan thread is left, and the process stalled on the slow plug-in has been ended.
    EXPECT_EQ (PluginScanner::getNumRunningScanThreads(), 0);
    EXPECT_FALSE (fixtures::processExists (fixtures::slowStartProcessIds (slow)[0]));
    EXPECT_EQ (cachedNames(), "TvGain");

    // Whatever the scan had posted meanwhile finds nothing to touch.
    app_testing::pumpPending (100);
}
