#pragma once

#include "engine/EngineSleep.h"

#include "AppTestSupport.h"
#include "RoutingTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace app_testing
{
    inline bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** The simulated machine and data folder of RoutingFixtureBase, with the
        engine's driver waits skipped so that windows build quickly. */
    struct AppFixtureBase : RoutingFixtureBase
    {
        AppFixtureBase()
        {
            engine_clock::setSleepHookForTesting ([] (int) {});
            folders.profile().createDirectory(); // a user's profile folder always exists
        }
        ~AppFixtureBase() { engine_clock::setSleepHookForTesting (nullptr); }

        juce::File sessionFile() const { return folders.dataFolder().getChildFile ("default_session.sbs"); }
        juce::File pluginCache() const { return folders.dataFolder().getChildFile ("plugins.xml"); }
    };

    /** The modal alert whose title is given, when one is showing. */
    inline juce::AlertWindow* findAlert (const juce::String& title)
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                if (alert->getName() == title)
                    return alert;
        return nullptr;
    }

    /** The message an alert shows (JUCE 7 keeps it only in the accessible description). */
    inline juce::String alertMessage (const juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }

    /** Dismisses every modal component, and lets them go. */
    inline void dismissModals()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        while (modal.getNumModalComponents() > 0)
            modal.getModalComponent (0)->exitModalState (0);
        pumpPending();
    }
} // namespace app_testing
