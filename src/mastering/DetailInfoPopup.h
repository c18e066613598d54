#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The help bubble a detail window shows next to one of its "i" buttons: a
    title, a few lines of text and a close cross. A press anywhere on it asks
    its owner to dismiss it through onDismiss, which may delete the bubble. */
class DetailInfoPopup : public juce::Component
{
public:
    DetailInfoPopup (const juce::String& title, const juce::String& text);
    ~DetailInfoPopup() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }

    std::function<void()> onDismiss;

private:
    const juce::String title, text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailInfoPopup)
};
