/*
 * Tests UpdateDialog, the window that offers an update, shows its notes and progress, and starts
 * the download through an updater. Layout and text tests build the dialog with no updater, while
 * the flow tests use UpdaterFixture with a local HTTP server that serves the release description
 * and a package. The flow tests click the dialog's buttons, pump the message loop until the
 * updater's results arrive, and then check labels, buttons and which requests reached the server.
 * Screenshots of the offered, downloading and failed states are saved along the way.
 */
#include "update/UpdateDialog.h"

#include "ScreenshotSupport.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace update_testing;

namespace
{
    // An offer of 1.1.0 with code 10100; `force` hides the postpone button.
    UpdateInfo offered (bool force = false, const juce::String& notes = "Better limiter.\nFaster start.")
    {
        UpdateInfo info;
        info.version = "1.1.0";
        info.versionCode = 10100;
        info.releaseNotes = notes;
        info.forceUpdate = force;
        return info;
    }

    struct UpdateDialogFlow : UpdaterFixture
    {
        UpdateDialogFlow() { useLocalServer(); }

        // A click only queues work, so pending messages are pumped before the test reads the
        // result.
        void click (juce::Button& button)
        {
            button.triggerClick();
            app_testing::pumpPending (30);
        }
    };
} // namespace

TEST (UpdateDialog, LaysOutAt450By350WithAndWithoutPostponing)
{
    struct Case
    {
        bool force;
        juce::Rectangle<int> download;
    };
    // With postponing, Download sits at x 150 so that it ends 10 pixels before Remind at 310 (150
    // + 150 + 10). Forced, it moves to the right edge: 450 − 20 − 150 = 280.
    const Case cases[] = { { false, { 150, 290, 150, 40 } }, { true, { 280, 290, 150, 40 } } };

    for (auto& c : cases)
    {
        UpdateDialog dialog (nullptr, offered (c.force));
        EXPECT_EQ (dialog.getWidth(), 450);
        EXPECT_EQ (dialog.getHeight(), 350);
        EXPECT_EQ (dialog.titleLabel.getBounds(), juce::Rectangle<int> (20, 20, 410, 40));
        EXPECT_EQ (dialog.versionLabel.getBounds(), juce::Rectangle<int> (20, 60, 410, 50));
        EXPECT_EQ (dialog.releaseNotesEditor.getBounds(), juce::Rectangle<int> (20, 110, 410, 120));
        EXPECT_EQ (dialog.progressBar.getBounds(), juce::Rectangle<int> (20, 240, 410, 25));
        EXPECT_EQ (dialog.statusLabel.getBounds(), juce::Rectangle<int> (20, 265, 410, 25));
        EXPECT_EQ (dialog.downloadButton.getBounds(), c.download) << c.force;
        EXPECT_EQ (dialog.remindButton.isVisible(), ! c.force);
        if (! c.force)
        {
            EXPECT_EQ (dialog.remindButton.getBounds(), juce::Rectangle<int> (310, 290, 120, 40));
        }
    }
}

TEST (UpdateDialog, ShowsTheOfferAndItsNotes)
{
    UpdateDialog dialog (nullptr, offered());
    EXPECT_EQ (dialog.titleLabel.getText(), "TORVELIN Update Available");
    // The second line shows the running version, here 1.0.20.
    EXPECT_EQ (dialog.versionLabel.getText(), "Version 1.1.0 is now available!\nYou are currently using version 1.0.20");
    EXPECT_EQ (dialog.releaseNotesEditor.getText(), "Better limiter.\nFaster start.");
    EXPECT_TRUE (dialog.releaseNotesEditor.isReadOnly());
    EXPECT_EQ (dialog.downloadButton.getButtonText(), "Download & Install");
    EXPECT_EQ (dialog.remindButton.getButtonText(), "Remind Me Later");
    EXPECT_FALSE (dialog.progressBar.isVisible());
    EXPECT_EQ (dialog.getProgressBarText(), "Ready to download");
    EXPECT_TRUE (dialog.statusLabel.getText().isEmpty());

    // Empty notes are replaced by a fixed sentence instead of an empty box.
    UpdateDialog withoutNotes (nullptr, offered (false, {}));
    EXPECT_EQ (withoutNotes.releaseNotesEditor.getText(), "No release notes available.");
}

TEST (UpdateDialog, FormatsBytesInBase1024)
{
    // Below 1024 bytes the count is whole, KB and MB have one decimal, and GB has two. 1048575
    // stays in KB because it is under 1048576, and 1048575 / 1024 = 1023.999 rounds to 1024.0;
    // 1342177280 / 1073741824 = 1.25 GB.
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 1048575, "1024.0 KB" },
        { 1048576, "1.0 MB" },
        { 3145728, "3.0 MB" },
        { 1073741823, "1024.0 MB" },
        { 1073741824, "1.00 GB" },
        { 1342177280, "1.25 GB" },
    };
    for (auto& [bytes, text] : cases)
        EXPECT_EQ (UpdateDialog::formatBytes (bytes), text) << bytes;

    // 1536 / 3145728 is about 0.05%, which truncates to 0%.
    EXPECT_EQ (UpdateDialog::progressText (1536.0f / 3145728.0f, 1536, 3145728), "0% - 1.5 KB / 3.0 MB");
    // 0.999 × 100 = 99.9 shows as 99%, while 3142000 bytes (about 2.996 MB) still rounds to 3.0
    // MB.
    EXPECT_EQ (UpdateDialog::progressText (0.999f, 3142000, 3145728), "99% - 3.0 MB / 3.0 MB") << "fractions are dropped";
}

TEST_F (UpdateDialogFlow, OfferedDownloadingAndFailed)
{
    // The server's package does not match its checksum.
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    // The checksum is taken from other bytes, so the download completes but verification fails.
    offer (package, sha256Of (someBytes (10, "other")), (juce::int64) package.getSize());
    auto updater = checkedUpdater (options());

    UpdateDialog dialog (updater.get(), updater->getLatestInfo());
    testing_support::saveScreenshot (dialog, "update_dialog_offered");

    // A download part way through, as the updater reports it.
    dialog.progressBar.setVisible (true);
    dialog.statusLabel.setText ("Downloading update...", juce::dontSendNotification);
    // The fraction is stored at once; only the drawn bar moves toward it afterwards.
    dialog.downloadProgress (0.42f, 1321206, 3145728);
    EXPECT_DOUBLE_EQ (dialog.getProgress(), 0.42f);
    app_testing::pumpPending (800); // the bar glides to its value on its own timer
    testing_support::saveScreenshot (dialog, "update_dialog_downloading");

    click (dialog.downloadButton);
    EXPECT_FALSE (dialog.remindButton.isVisible());
    // The Download button is enabled again only once the attempt has ended, here in failure.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return dialog.downloadButton.isEnabled(); }, 10000));

    EXPECT_EQ (dialog.statusLabel.getText(), "Download failed: Checksum verification failed");
    EXPECT_EQ (dialog.downloadButton.getButtonText(), "Retry");
    EXPECT_FALSE (dialog.remindButton.isVisible()) << "postponing is gone after the first click";
    EXPECT_TRUE (dialog.progressBar.isVisible());
    app_testing::pumpPending (100);
    testing_support::saveScreenshot (dialog, "update_dialog_failed");

    // "Retry" downloads again.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return ! updater->isBusy(); }));
    // Counting after the updater is idle ensures the retry is the only new package request.
    const auto requests = server.countRequestsFor (packagePath);
    click (dialog.downloadButton);
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return dialog.downloadButton.isEnabled(); }, 10000));
    EXPECT_EQ (server.countRequestsFor (packagePath), requests + 1);
}

TEST_F (UpdateDialogFlow, ProgressAndSuccessAreShownAsTheyArrive)
{
    // 300000 bytes is 292.97 KB, shown below as 293.0 KB.
    const auto package = someBytes (300000, "MZ");
    offer (package, sha256Of (package), (juce::int64) package.getSize());
    auto updater = checkedUpdater (options());

    UpdateDialog dialog (updater.get(), updater->getLatestInfo());
    click (dialog.downloadButton);
    EXPECT_EQ (dialog.statusLabel.getText(), "Downloading update...");
    EXPECT_FALSE (dialog.downloadButton.isEnabled());

    ASSERT_TRUE (app_testing::pumpUntil ([&] { return dialog.statusLabel.getText() == "Update installed! Restarting..."; }, 10000));
    EXPECT_DOUBLE_EQ (dialog.getProgress(), 1.0);
    EXPECT_EQ (dialog.getProgressBarText(), "100% - 293.0 KB / 293.0 KB");
    // The launcher records the batch file start and the quit instead of running them.
    EXPECT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat", "quit"));
}

TEST_F (UpdateDialogFlow, AClickWhileTheUpdaterIsBusyIsRefusedVisibly)
{
    auto o = options();
    // A long timeout keeps the stalled check running for the whole test.
    o.checkTimeoutMs = 120000;
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    auto updater = checkedUpdater (o);

    // A check that hangs keeps the updater's thread busy.
    server.route (versionPath, LocalHttpServer::stalled());
    // The first check succeeded and gave the dialog its offer; this second check hangs on the
    // stalled route.
    updater->checkForUpdates (true);
    // Two requests mean the hanging check has reached the server, so the updater is surely busy.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return server.countRequestsFor (versionPath) == 2; }));

    UpdateDialog dialog (updater.get(), updater->getLatestInfo());
    click (dialog.downloadButton);

    // The refusal is shown in the dialog, and the button stays enabled as Retry so the user can
    // try again.
    EXPECT_EQ (dialog.statusLabel.getText(), "The previous attempt is still ending. Please try again in a moment.");
    EXPECT_EQ (dialog.downloadButton.getButtonText(), "Retry");
    EXPECT_TRUE (dialog.downloadButton.isEnabled());
    EXPECT_EQ (server.countRequestsFor (packagePath), 0);
}

TEST_F (UpdateDialogFlow, ADialogThatOutlivesItsUpdaterNeverReachesIt)
{
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    auto updater = checkedUpdater (options());
    auto dialog = std::make_unique<UpdateDialog> (updater.get(), updater->getLatestInfo());

    // The dialog now holds a pointer to a deleted updater; the click must detect this without
    // using it.
    updater.reset();
    click (dialog->downloadButton);
    EXPECT_EQ (dialog->statusLabel.getText(), "The updater is no longer running.");
    EXPECT_EQ (dialog->downloadButton.getButtonText(), "Retry");
    dialog.reset(); // must not unregister from the deleted updater
}
