#ifdef TORVELIN_APP_PATH

#include "base/DeepXml.h"

#include "AppLaunch.h"
#include "ProcessSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    struct DeepFile
    {
        const char* fileName;
        const char* rootTag;
        const char* attributes;
        bool movedAside; // else read as if missing, and written anew
    };

    const DeepFile deepFiles[] = {
        { "mastering_settings.xml", "MasteringSettings", "warmthSlider=\"5\"", true },
        { "plugins.xml", "KNOWNPLUGINS", "", true },
        { "default_session.sbs", "TorvelinSession", "version=\"1.0\"", true },
        { "original_audio_device.xml", "OriginalAudioDevice", "deviceId=\"{0.0.0.00000000}.{gone}\" deviceName=\"Gone\"", false },
        { "autoupdate_settings.xml", "AutoUpdaterSettings", "autoCheckEnabled=\"0\"", false },
    };

    /** The launched application's home, removed however the test ends (each
        holds some ten megabytes of deep files). */
    struct TemporaryHome
    {
        const juce::File folder = juce::File::createTempFile ("torvelin-deep-xml");
        ~TemporaryHome() { folder.deleteRecursively(); }
    };

    class DeepXmlLaunch : public ::testing::TestWithParam<deep_xml::Kind>
    {
    };
} // namespace

// Every file the application reads as it starts, nested far deeper than
// JUCE's parser survives, in one data folder, the levels written in one of the
// ways JUCE reads a tag (or as the text JUCE's parser never finishes): the
// application starts, takes each reader's road for an unreadable file, and
// quits cleanly. (It runs in the "C" locale, where the
// kinds with non-ASCII names are not nesting to JUCE, only unreadable; the
// readers' own tests take them in a Unicode one.)
TEST_P (DeepXmlLaunch, StartsAndQuitsWithEveryFileItReadsAtStartNestedTooDeep)
{
    const auto& kind = GetParam();
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const TemporaryHome temporaryHome;
    const auto& home = temporaryHome.folder;
    const auto data = home.getChildFile (".config/TORVELIN");
    ASSERT_TRUE (data.createDirectory());

    std::map<juce::String, juce::int64> deepSizes;
    for (auto& f : deepFiles)
    {
        const auto file = data.getChildFile (f.fileName);
        const auto text = deep_xml::document (f.rootTag, f.attributes, kind);
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        deepSizes[f.fileName] = file.getSize();
    }

    const auto debugLog = [&] { return data.getChildFile ("torvelin_debug.log").loadFileAsString(); };

    {
        app_testing::LaunchedApp app (TORVELIN_APP_PATH, home, { "--minimized" });
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (testing_support::waitFor ([&] { return debugLog().contains ("AudioEngine::initialise() complete") || ! app.isRunning(); }));
        ASSERT_TRUE (app.isRunning()) << debugLog();

        // A quit is handled once start-up is through, so every reader has run by then.
        app.stop();
        EXPECT_EQ (app.exitCode(), 0) << debugLog();
    }

    const auto log = debugLog();
    for (auto& f : deepFiles)
    {
        const juce::File file = data.getChildFile (f.fileName);
        const auto copies = data.findChildFiles (juce::File::findFiles, false, file.getFileNameWithoutExtension() + ".damaged-*");

        if (f.movedAside)
        {
            ASSERT_EQ (copies.size(), 1) << f.fileName;
            EXPECT_EQ (copies[0].getSize(), deepSizes[f.fileName]) << f.fileName;
            EXPECT_TRUE (log.contains (juce::String (f.fileName) + " could not be read and was moved aside to " + copies[0].getFullPathName()))
                << log;
        }
        else
        {
            EXPECT_TRUE (copies.isEmpty()) << f.fileName;
        }

        // Whatever is left in the file's place is the application's own again.
        if (file.exists())
        {
            EXPECT_NE (juce::parseXML (file), nullptr) << f.fileName << " was not written anew";
        }
    }

    // Nothing remembered, so the device that was the default is remembered now.
    EXPECT_TRUE (log.contains ("[AutoRouting] Saved original audio device: Speakers")) << log;
    // And automatic checks are on again, as after a missing file.
    const auto updateSettings = juce::parseXML (data.getChildFile ("autoupdate_settings.xml"));
    ASSERT_NE (updateSettings, nullptr);
    EXPECT_EQ (updateSettings->getStringAttribute ("autoCheckEnabled"), "1");
}

INSTANTIATE_TEST_SUITE_P (Kinds, DeepXmlLaunch, ::testing::ValuesIn (deep_xml::unreadableKinds()), [] (const auto& info) { return std::string (info.param.name); });

#endif
