/*
 * Drives the whole application against a local update server to check how an update check ends on
 * screen. A check asked for from the editor always ends in a message box or the update dialog,
 * while an automatic one shows only the dialog for an offer. The fixture starts the app minimised
 * with the local server in place. Each test sets the server's reply for the version path, starts a
 * check, and pumps the message loop until the request is counted and the updater is idle, then
 * inspects the modal components. Quit requests are only counted, so the install test can see the
 * quit and then shut down by itself.
 */
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/StyledMessageBox.h"
#include "app/TorvelinApplication.h"
#include "update/UpdateDialog.h"

#include "AppFixture.h"
#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace update_testing;

namespace
{
    /** The application, with the quit request counted instead of ending the
        test's message loop. */
    struct UpdatingApplication : TorvelinApplication
    {
        // Counting instead of quitting keeps the message loop running, so a test can see that a
        // quit was asked for and still inspect the dialog afterwards.
        void systemRequestedQuit() override { ++quitRequests; }
        int quitRequests = 0;
    };

    struct ApplicationUpdates : app_testing::AppFixtureBase, ::testing::Test, UpdateEnvironment
    {
        void SetUp() override
        {
            // Without a display no window can be made, so the test is skipped instead of failing.
            if (! app_testing::hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";

            // Called before initialise, so the application starts with the local server already in
            // place.
            useLocalServer();
            app.initialise ("--minimized");
            // Every test goes through the updater, so a missing one stops here instead of at a
            // null dereference later.
            ASSERT_NE (TorvelinApplication::getAutoUpdater(), nullptr);
        }

        void TearDown() override
        {
            // A test may already have shut the app down itself, as the install test does, so
            // shutdown is only called while a main window still exists.
            if (app.getMainWindow() != nullptr)
                app.shutdown();
            // Clears any box or dialog left open so the next test starts with none on screen.
            app_testing::dismissModals();
        }

        void checkFromTheEditor()
        {
            // The count taken before the check lets the wait tell this check's request from
            // earlier ones: with 2 requests already seen, it waits for a third.
            const auto before = server.countRequestsFor (versionPath);
            app.getMainWindow()->getMainComponent()->requestManualUpdateCheck();
            // Both conditions are needed: the request arriving does not mean its reply was
            // handled, and an idle updater alone could be seen before the check began.
            ASSERT_TRUE (app_testing::pumpUntil ([&] { return server.countRequestsFor (versionPath) > before && ! TorvelinApplication::getAutoUpdater()->isBusy(); }, 10000));
            app_testing::pumpPending (100); // the answer, then the window it opens
        }

        /** The message of the styled box on screen, or an empty text. */
        static juce::String messageBoxText()
        {
            // Returns the first modal DialogWindow whose content is a StyledMessageBox, as "title:
            // message", the form used by the expected texts in the case table.
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)))
                    if (auto* box = dynamic_cast<StyledMessageBox*> (dialog->getContentComponent()))
                        return box->titleLabel.getText() + ": " + box->messageLabel.getText();
            return {};
        }

        UpdateDialog* updateDialog() const
        {
            auto* window = app.getUpdateDialogWindow();
            // Null both when no dialog window is open and when its content is not an UpdateDialog.
            return window != nullptr ? dynamic_cast<UpdateDialog*> (window->getContentComponent()) : nullptr;
        }

        UpdatingApplication app;
    };
} // namespace

// Runs five replies through one app instance in turn. The cases asked for expect a message box,
// the automatic ones expect none, and no case may open the update dialog.
TEST_F (ApplicationUpdates, ACheckAskedForAlwaysGetsAnAnswerAndAnAutomaticOneOnlyAnOffer)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        bool manual;
        const char* message;
    };
    const Case cases[] = {
        { "nothing newer, asked for", LocalHttpServer::json (releaseJson ("1.0.20", "10020")), true, "TORVELIN Update: You're running the latest version (1.0.20).\n\nNo updates available." },
        { "garbage, asked for", LocalHttpServer::json ("<html>oops</html>"), true, "TORVELIN Update: Could not check for updates.\n\nThe update server's reply could not be read." },
        { "server error, asked for", LocalHttpServer::status (503), true, "TORVELIN Update: Could not check for updates.\n\nThe update server replied with an error (HTTP 503)." },
        { "nothing newer, automatic", LocalHttpServer::json (releaseJson ("1.0.20", "10020")), false, "" },
        { "garbage, automatic", LocalHttpServer::json ("<html>oops</html>"), false, "" },
    };

    for (auto& c : cases)
    {
        server.route (versionPath, c.reply);
        if (c.manual)
        {
            checkFromTheEditor();
        }
        else
        {
            // An automatic check is started on the updater directly, not from the editor, and must
            // settle before the screen is inspected.
            TorvelinApplication::getAutoUpdater()->checkForUpdates (false);
            ASSERT_TRUE (settle (*TorvelinApplication::getAutoUpdater()));
            app_testing::pumpPending (100);
        }

        // An empty expected message means no styled box may be on screen.
        EXPECT_EQ (messageBoxText(), c.message) << c.name;
        EXPECT_EQ (app.getUpdateDialogWindow(), nullptr) << c.name;
        // Dismissed between cases so the next case's box is the only one found.
        app_testing::dismissModals();
    }
}

TEST_F (ApplicationUpdates, AnOfferOpensOneDialogThatEscapeCloses)
{
    server.route (versionPath, LocalHttpServer::json (releaseJson ("1.1.0", "10100")));
    checkFromTheEditor();

    // A SafePointer turns null when the window is deleted, which is how the waits below see it
    // close.
    juce::Component::SafePointer<juce::DialogWindow> window (app.getUpdateDialogWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "TORVELIN Update");
    ASSERT_NE (updateDialog(), nullptr);
    EXPECT_EQ (updateDialog()->getInfo().version, "1.1.0");
    EXPECT_TRUE (updateDialog()->remindButton.isVisible());
    EXPECT_TRUE (messageBoxText().isEmpty());

    // A second check with the same offer must bring back the same window, not open another.
    checkFromTheEditor();
    EXPECT_EQ (app.getUpdateDialogWindow(), window.getComponent()) << "a second offer reuses the open dialog";

    // Called through Component, where keyPressed is public; the virtual call still reaches the
    // window's own override.
    static_cast<juce::Component*> (window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (app_testing::pumpUntil ([&] { return window == nullptr; }));

    // "Remind Me Later" closes the next offer's window; nothing is remembered.
    checkFromTheEditor();
    // The SafePointer now follows the new offer's window.
    window = app.getUpdateDialogWindow();
    ASSERT_NE (updateDialog(), nullptr);
    updateDialog()->remindButton.triggerClick();
    EXPECT_TRUE (app_testing::pumpUntil ([&] { return window == nullptr; }));
}

TEST_F (ApplicationUpdates, AForcedUpdateCannotBeEscapedButCanBeClosed)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new" } });
    // The final true makes this a forced offer, which hides Remind Me Later.
    offer (package, sha256Of (package), (juce::int64) package.getSize(), {}, true);
    checkFromTheEditor();

    juce::Component::SafePointer<juce::DialogWindow> window (app.getUpdateDialogWindow());
    ASSERT_NE (updateDialog(), nullptr);
    EXPECT_FALSE (updateDialog()->remindButton.isVisible());

    static_cast<juce::Component*> (window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // After pumping, the window must still exist: Escape does nothing for a forced offer.
    app_testing::pumpPending (100);
    EXPECT_NE (window, nullptr);

    // The close button still closes it.
    window->closeButtonPressed();
    EXPECT_TRUE (app_testing::pumpUntil ([&] { return window == nullptr; }));
}

TEST_F (ApplicationUpdates, InstallingStartsTheScriptThroughThePlatformThenQuitsAndQuitStillRestoresTheDevice)
{
    const auto package = zipOf ({ { "TORVELIN.exe", "new program" } });
    // The package is offered with its own hash and size.
    offer (package, sha256Of (package), (juce::int64) package.getSize());
    checkFromTheEditor();
    ASSERT_NE (updateDialog(), nullptr);

    updateDialog()->downloadButton.triggerClick();
    // Waits up to 10 s for the download and install to end in one quit request.
    ASSERT_TRUE (app_testing::pumpUntil ([&] { return app.quitRequests == 1; }, 10000));

    // The only launch expected is the update script, started with start.
    EXPECT_EQ (launches->get(), juce::StringArray ("start update_torvelin.bat"));
    // The script must start the running executable again by its full path.
    EXPECT_TRUE (launches->scriptText.contains ("start \"\" \"" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() + "\""));
    // The dialog remains because the quit was only counted.
    ASSERT_NE (updateDialog(), nullptr) << "the dialog stays until the loop ends";
    EXPECT_EQ (updateDialog()->statusLabel.getText(), "Update installed! Restarting...");

    // The quit arrives while the dialog is open: it goes first, and the
    // playback device is put back as for any quit.
    ASSERT_TRUE (cableIsDefaultForEveryRole());
    // Shutting down must close the dialog, drop the updater and put the playback device back,
    // removing the saved original.
    app.shutdown();
    EXPECT_EQ (app.getUpdateDialogWindow(), nullptr);
    EXPECT_EQ (TorvelinApplication::getAutoUpdater(), nullptr);
    EXPECT_FALSE (cableIsDefaultForEveryRole());
    EXPECT_FALSE (originalDeviceFile().exists());
}
