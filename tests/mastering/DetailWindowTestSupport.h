#pragma once

#include "app/AppTestSupport.h"
#include "dsp/MasteringTestSupport.h"
#include "mastering/DetailWindow.h"
#include "mastering/DetailWindowFactory.h"
#include "ScreenshotSupport.h"

#include <gtest/gtest.h>

namespace detail_testing
{
    inline bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** A processor whose settings file lives in a temporary data folder,
        prepared so that blocks can run, and the windows built on it. */
    class DetailWindowTest : public ::testing::Test
    {
    protected:
        DetailWindowTest()
        {
            dsp->prepareToPlay (48000.0, 512);
            dsp->saveSettings();
        }

        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }

        /** Opens the stage's window as the editor does, through the factory. */
        std::unique_ptr<DetailWindow> open (DetailModule module)
        {
            auto window = createDetailWindow (module, *dsp);
            auto* detail = dynamic_cast<DetailWindow*> (window.get());
            EXPECT_NE (detail, nullptr);
            window.release();
            return std::unique_ptr<DetailWindow> (detail);
        }

        template <typename Window>
        std::unique_ptr<Window> openAs (DetailModule module)
        {
            auto window = open (module);
            auto* typed = dynamic_cast<Window*> (window.get());
            EXPECT_NE (typed, nullptr);
            window.release();
            return std::unique_ptr<Window> (typed);
        }

        juce::File settingsFile() const { return env.folders.dataFolder().getChildFile ("mastering_settings.xml"); }

        juce::MemoryBlock settingsBytes() const
        {
            juce::MemoryBlock bytes;
            settingsFile().loadFileAsData (bytes);
            return bytes;
        }

        /** The attribute as the settings file holds it now. */
        double storedValue (const juce::String& attribute) const
        {
            const auto xml = juce::parseXML (settingsFile());
            EXPECT_NE (xml, nullptr);
            EXPECT_TRUE (xml != nullptr && xml->hasAttribute (attribute)) << attribute;
            return xml != nullptr ? xml->getDoubleAttribute (attribute) : std::nan ("");
        }

        /** Runs one block, so the audio side takes whatever was handed over. */
        void runBlock()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            mastering_test::fillSine (buffer, 1000.0f, 0.25f, 0);
            dsp->processBlock (buffer);
        }

        mastering_test::ScopedMasteringEnvironment env;
        std::unique_ptr<MasteringDSP> dsp = std::make_unique<MasteringDSP>();
    };

    /** The text box of a slider, as the user types into it and presses return. */
    inline bool typeInto (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                box->setText (text, juce::sendNotificationSync);
                return true;
            }
        return false;
    }

    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    }

    /** A press, a drag through the given points and a release, as the mouse would deliver them. */
    inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
    {
        c.mouseDown (mouseEvent (c, from));
        auto last = from;
        for (auto p : through)
        {
            c.mouseDrag (mouseEvent (c, p));
            last = p;
        }
        c.mouseUp (mouseEvent (c, last));
    }
} // namespace detail_testing
