#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The opaque content of a detail window: a dark gradient with the window's
    title and subtitle at the top. The controls are its children. */
class DetailContent : public juce::Component
{
public:
    enum class Header
    {
        banded,       // a header band closed by a separator at y = 50
        bandedRidged, // the same with a dark ridge under the separator
        open,         // title and subtitle on the gradient, separator at y = 55
        compact       // title and subtitle only, no separator (room for the EQ graph)
    };

    DetailContent (Header, const juce::String& title, const juce::String& subtitle, int width, int height);

    void paint (juce::Graphics&) override;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }

private:
    void paintBanded (juce::Graphics&, int w, int h) const;
    void paintOpen (juce::Graphics&, int w, int h) const;
    void paintCompact (juce::Graphics&, int w, int h) const;

    const Header header;
    const juce::String title, subtitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailContent)
};
