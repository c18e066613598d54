/*
 * Drives the plug-in scan dialog against a real PluginScanner: the layout and texts of an idle
 * dialog, the detail line driven by an injected clock, the modal timeout question, and whole scans
 * of fixture plug-ins that end by skipping, cancelling or closing. Each test's fixture captures
 * stdout and owns a set of temporary folders and a scanner. Its teardown dismisses any open boxes,
 * destroys the scanner, runs pending messages, and prints the captured output only when the test
 * failed. Alert boxes are answered from timers, because a modal box runs its own message loop and
 * would otherwise hold the test body where it is.
 */
#include "plugins/ScanDialog.h"

#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "app/AppFixture.h"
#include "fixtures/FixturePlugins.h"

#include <gtest/gtest.h>

namespace
{
    using app_testing::pumpUntil;

    // Looks only at the direct children of parent and compares the button text exactly; the first
    // match is returned, and null is returned if nothing matches.
    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    /** Runs a check every few milliseconds on the message thread, also inside the
        modal loop of a box; stops when the check returns true. */
    struct Poller : juce::Timer
    {
        // Timers fire on the message thread, so this one also fires inside a box's modal loop;
        // that is how a test acts on an alert while the call that raised it is still waiting.
        explicit Poller (std::function<bool()> c) : check (std::move (c)) { startTimer (10); }
        // Stopping here means the callback cannot run after the captures of check have gone out of
        // scope.
        ~Poller() override { stopTimer(); }
        void timerCallback() override
        {
            if (check())
                stopTimer();
        }
        std::function<bool()> check;
    };

    struct ScanDialogTest : ::testing::Test
    {
        void SetUp() override
        {
            // GTEST_SKIP returns from SetUp, so stdout is not captured and no scanner exists;
            // TearDown relies on this through IsSkipped.
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";

            // Capture must begin before the scanner exists so that its output is caught, and it
            // must be ended exactly once by GetCapturedStdout in TearDown.
            testing::internal::CaptureStdout();
            scanner = std::make_unique<PluginScanner>();
        }

        void TearDown() override
        {
            if (IsSkipped())
                return; // nothing was captured or opened

            // Boxes go first so that no modal loop is still running inside a dialog, then the
            // scanner, then the queued messages, while the fixture's members are all still alive.
            app_testing::dismissModals();
            scanner.reset();
            app_testing::pumpPending();
            // Always read, even when the test passed, because reading is what ends the capture.
            const auto output = testing::internal::GetCapturedStdout();
            if (HasFailure())
                std::printf ("%s\n", output.c_str());
        }

        /** A dialog in a window of its own, without a scan. */
        ScanDialog* openIdleDialog()
        {
            // The test keeps only a raw pointer to the dialog; the window is held in a
            // SafePointer, which reads null once the window has been deleted.
            auto* dialog = new ScanDialog (*scanner);
            window = ScanDialog::openWindow (dialog);
            return dialog;
        }

        // fileLimitMs decides how soon a slow file raises the timeout question: 400 ms raises it
        // almost at once, while 60000 ms keeps it from appearing during a test. The short poll
        // intervals keep each test quick.
        void setTimings (int fileLimitMs)
        {
            PluginScanner::ScanTimings timings;
            timings.fileLimitMs = fileLimitMs;
            timings.pollMs = 10;
            timings.questionPollMs = 5;
            scanner->setScanTimings (timings);
        }

        int cachedCount() const
        {
            // Returns -1 when plugins.xml is missing or cannot be parsed, so "no file" is told
            // apart from a list that holds 0 plug-ins.
            const auto xml = juce::parseXML (folders.dataFolder().getChildFile ("plugins.xml"));
            return xml == nullptr ? -1 : xml->getNumChildElements();
        }

        // Declared before scanner, so it is destroyed after it, and the temporary folders outlive
        // anything the scanner writes to them.
        testing_support::ScopedTempFolders folders;
        std::unique_ptr<PluginScanner> scanner;
        juce::Component::SafePointer<juce::DialogWindow> window;
    };
} // namespace

TEST_F (ScanDialogTest, StartsAt450By220WithItsTextsInPlace)
{
    auto* dialog = openIdleDialog();
    EXPECT_EQ (dialog->getWidth(), 450);
    EXPECT_EQ (dialog->getHeight(), 220);
    EXPECT_EQ (dialog->getStatusLabel().getText(), "Preparing to scan...");
    EXPECT_TRUE (dialog->getCurrentPluginLabel().getText().isEmpty());
    EXPECT_EQ (dialog->getCurrentPluginLabel().findColour (juce::Label::textColourId), ScanDialog::greyText);
    EXPECT_EQ (dialog->getDetailLabel().findColour (juce::Label::textColourId), ScanDialog::yellowText);

    // Title, status, current file, detail, progress bar, then the two buttons.
    const juce::Rectangle<int> expected[] {
        { 20, 20, 410, 30 }, { 20, 60, 410, 25 }, { 20, 90, 410, 20 }, { 20, 115, 410, 20 },
        { 20, 145, 410, 25 }, { 235, 185, 130, 30 }, { 85, 185, 130, 30 },
    };
    // Asserted first so that the loop below can index children 0 to 6 without going out of range;
    // the order is the order in which the dialog added them.
    ASSERT_EQ (dialog->getNumChildComponents(), 7);
    // Every row leaves a 20 px margin, so 450 - 2 * 20 = 410 wide. The two 130 px buttons with a
    // 20 px gap are centred: 85 + 130 + 20 + 130 = 365, which leaves 450 - 365 = 85 on the right.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (dialog->getChildComponent (i)->getBounds(), expected[i]) << "child " << i;

    auto* title = dynamic_cast<juce::Label*> (dialog->getChildComponent (0));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "Scanning for VST3 Plugins");
    EXPECT_TRUE (title->getFont().isBold());
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (dialog->getSkipButton().getButtonText(), "Skip This Plugin");
}

TEST_F (ScanDialogTest, TheDetailLineFollowsTheTimeSpentOnEachFile)
{
    auto* dialog = openIdleDialog();
    double nowMs = 0.0;
    // The dialog reads time only through this clock, so each step sets nowMs and the tick sees
    // exactly that moment.
    dialog->setClock ([&] { return nowMs; });

    struct Step
    {
        double atMs;
        const char* report; // a progress report at this moment, or null
        juce::String detail;
        juce::Colour colour;
    };
    const auto yellow = ScanDialog::yellowText, orange = ScanDialog::orangeText;
    // The elapsed notice starts at 6000 ms and shows whole seconds, so 5999 still shows nothing.
    // The second file switches the line to the orange long-scan text, counted from its own report:
    // 9500 - 7000 = 2500 ms gives "2s". After.vst3 is reported at 9500, so its first elapsed
    // notice comes at 9500 + 6000 = 15500.
    const Step steps[] {
        { 0, "Plain.vst3", "", yellow },
        { 5999, nullptr, "", yellow }, // 5 s: still nothing
        { 6000, nullptr, "Elapsed: 6s", yellow },
        { 7000, nullptr, "Elapsed: 7s", yellow },
        { 7000, "XWaveShellY.vst3", "WaveShell scanning: 0s (may take several minutes)", orange },
        { 9500, nullptr, "WaveShell scanning: 2s (may take several minutes)", orange },
        { 9500, "After.vst3", "", orange }, // the colour stays until an elapsed notice
        { 15500, nullptr, "Elapsed: 6s", yellow },
    };

    int file = 0;
    for (const auto& step : steps)
    {
        nowMs = step.atMs;
        if (step.report != nullptr)
            dialog->onScanProgress (++file, 3, step.report);
        // Every step ticks, including those with a report, so the detail line is checked as it
        // stands after a tick at that moment.
        dialog->tick();

        SCOPED_TRACE (juce::String (step.atMs) + " ms");
        EXPECT_EQ (dialog->getDetailLabel().getText(), step.detail);
        EXPECT_EQ (dialog->getDetailLabel().findColour (juce::Label::textColourId), step.colour);
        // Status and progress follow the latest report's index against the total of 3; after the
        // second report they read "Scanning 2 of 3 plugins..." and 2 / 3.
        EXPECT_EQ (dialog->getStatusLabel().getText(), "Scanning " + juce::String (file) + " of 3 plugins...");
        EXPECT_DOUBLE_EQ (dialog->getProgress(), file / 3.0);
    }
    EXPECT_EQ (dialog->getCurrentPluginLabel().getText(), "After.vst3");
}

TEST_F (ScanDialogTest, NeverClosesWhileItsQuestionIsOpenAndALateAnswerIsHarmless)
{
    auto* dialog = openIdleDialog();
    juce::Component::SafePointer<ScanDialog> watched (dialog);
    dialog->onScanProgress (1, 1, "TvSlow.vst3");

    int answer = -1;
    bool checkedWhileOpen = false;
    // The question is asked from a queued call, so its modal loop runs inside the message loop
    // that pumpUntil drives below. answer stays -1 until the box has been answered.
    juce::MessageManager::callAsync ([watched, &answer] { answer = watched->onScanTimeout ("TvSlow.vst3") ? 1 : 0; });

    Poller poller ([&]
    {
        auto* alert = app_testing::findAlert ("Plugin Scan Timeout");
        // Returning false keeps polling until the box is up. checkedWhileOpen makes the checks
        // below run only once.
        if (alert == nullptr || checkedWhileOpen)
            return false;

        EXPECT_EQ (app_testing::alertMessage (*alert),
                   "TvSlow.vst3 is taking a very long time to scan.\n\n"
                   "Click 'Skip' to skip this plugin and continue with the next one,\n"
                   "or click 'Wait' to keep waiting.");
        EXPECT_NE (findButton (*alert, "Wait"), nullptr);
        testing_support::saveScreenshot (*alert, "scan_timeout_question");

        // The file finishes and the scan ends while the box is up: the dialog,
        // whose call the box's loop runs in, must stay, also against its close button.
        watched->onScanComplete();
        // The three ticks give the finished scan chances to close the window while the box is
        // still open.
        for (int i = 0; i < 3; ++i)
            watched->tick();
        window->closeButtonPressed();
        app_testing::pumpPending();
        checkedWhileOpen = true;
        EXPECT_NE (watched.getComponent(), nullptr);
        EXPECT_TRUE (window != nullptr && window->isVisible());

        // Clicking Skip ends the box's loop; onScanTimeout then returns true, which sets answer to
        // 1.
        findButton (*alert, "Skip")->triggerClick();
        return true;
    });

    // Waits up to 10000 ms for the queued call to return.
    ASSERT_TRUE (pumpUntil ([&] { return answer >= 0; }, 10000));
    EXPECT_TRUE (checkedWhileOpen);
    EXPECT_EQ (answer, 1) << "Skip";

    // Once the box is gone the finished scan closes the window at a tick.
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
}

TEST_F (ScanDialogTest, ASlowPlugInRaisesTheQuestionAndTheDialogClosesWhenTheScanEnds)
{
    // The gain plug-in goes to the common folder and the slow one to the per-user VST3 folder. The
    // 60000 ms delay combined with the 400 ms limit makes the question about the slow one certain.
    fixtures::copyBundle (fixtures::gainPlugin(), folders.commonVst3(), "TvGain");
    const auto slow = fixtures::copyBundle (fixtures::slowPlugin(), folders.appData().getChildFile ("VST3"), "TvSlow");
    fixtures::setSlowDelay (slow, 60000);
    setTimings (400);

    // launch opens the window and starts the scan at once, which is why isScanning is already
    // true.
    window = ScanDialog::launch (*scanner);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Plugin Scanner");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff555555));
    auto* dialog = dynamic_cast<ScanDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isScanning());

    // The question about the hanging plug-in is answered "Skip"; one about the
    // other (slow to examine on a busy machine) would be answered "Wait". Every
    // question is answered until the test ends: an unanswered box would hold the
    // message loop, and this test with it, for good.
    bool askedAboutSlow = false;
    Poller answerer ([&]
    {
        auto* alert = app_testing::findAlert ("Plugin Scan Timeout");
        if (alert == nullptr)
            return false;

        // Questions are matched by the file name at the start of the message.
        if (! app_testing::alertMessage (*alert).startsWith ("TvSlow.vst3"))
        {
            findButton (*alert, "Wait")->triggerClick();
            return false;
        }

        if (! askedAboutSlow)
        {
            askedAboutSlow = true;
            // The tick brings the labels up to date before the screenshot, which is taken only for
            // the first question about the slow plug-in.
            dialog->tick();
            testing_support::saveScreenshot (*dialog, "scan_dialog");
        }
        findButton (*alert, "Skip")->triggerClick();
        return false;
    });

    // The window turning null is the sign that the dialog closed itself after the scan ended.
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }, 30000));
    EXPECT_TRUE (askedAboutSlow);
    // Only the gain plug-in reaches the cache; the skipped one is left out.
    EXPECT_EQ (cachedCount(), 1);
    EXPECT_TRUE (scanner->knownPluginList.getTypes()[0].name == "TvGain");

    // Skipping ended the process that examined the hanging plug-in, whether or
    // not it had reached the plug-in yet.
    EXPECT_TRUE (pumpUntil ([] { return fixtures::runningChildProcesses().isEmpty(); }))
        << "still running: " << fixtures::runningChildProcesses().size();
}

TEST_F (ScanDialogTest, SkipCancelAndTheCloseButtonActOnAHangingPlugIn)
{
    struct Case
    {
        const char* name;
        std::function<void (ScanDialog&, juce::DialogWindow&)> act;
        // An empty statusAfter means the status is not checked, as for the close button.
        juce::String statusAfter; // right after the action, before the next tick
        int cached;               // plug-ins in plugins.xml once the dialog is gone
    };
    const Case cases[] {
        { "Skip This Plugin", [] (ScanDialog& d, juce::DialogWindow&) { d.getSkipButton().onClick(); }, "Skipping TvSlow.vst3...", 1 },
        { "Cancel", [] (ScanDialog& d, juce::DialogWindow&) { d.getCancelButton().onClick(); }, "Cancelling...", 0 },
        { "the title bar's close button", [] (ScanDialog&, juce::DialogWindow& w) { w.closeButtonPressed(); }, {}, 0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // The folders, plugins.xml and the in-memory list are reset on each pass, so no case sees
        // the plug-ins or cache of the one before.
        folders.commonVst3().deleteRecursively();
        folders.appData().getChildFile ("VST3").deleteRecursively();
        folders.dataFolder().getChildFile ("plugins.xml").deleteFile();
        scanner->knownPluginList.clear();

        const auto slow = fixtures::copyBundle (fixtures::slowPlugin(), folders.commonVst3(), "TvSlow");
        fixtures::setSlowDelay (slow, 60000);
        // The slow plug-in then records the ID of each process that starts examining it. This lets
        // the test wait until that plug-in is really being examined, and later check that its
        // process is gone.
        fixtures::noteSlowStarts (slow);
        fixtures::copyBundle (fixtures::gainPlugin(), folders.appData().getChildFile ("VST3"), "TvGain");
        setTimings (60000); // no question

        window = ScanDialog::launch (*scanner);
        juce::Component::SafePointer<ScanDialog> dialog (dynamic_cast<ScanDialog*> (window->getContentComponent()));
        // The skip, cancel and close actions must fall on the hanging plug-in and not on the gain
        // one, so the test waits for its process to start.
        ASSERT_TRUE (pumpUntil ([&] { return ! fixtures::slowStartProcessIds (slow).isEmpty(); }, 20000));
        // The result is not checked; this only gives the current-file label time to show the slow
        // plug-in.
        pumpUntil ([&] { return dialog->getCurrentPluginLabel().getText() == "TvSlow.vst3"; });

        tc.act (*dialog, *window);
        if (tc.statusAfter.isNotEmpty())
        {
            EXPECT_EQ (dialog->getStatusLabel().getText(), tc.statusAfter);
        }

        ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }, 30000));
        // The scan threads must have ended before plugins.xml is read, or the count could still
        // change.
        EXPECT_TRUE (pumpUntil ([&] { return PluginScanner::getNumRunningScanThreads() == 0; }, 10000));
        // Skip lets the scan go on to the gain plug-in, giving 1; cancel and closing end the scan
        // before it, giving 0.
        EXPECT_EQ (cachedCount(), tc.cached);
        EXPECT_FALSE (fixtures::processExists (fixtures::slowStartProcessIds (slow)[0]));
    }
}
