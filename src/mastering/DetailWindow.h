#pragma once

#include "dsp/MasteringDSP.h"
#include "mastering/DetailInfoPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The frame the eight detail windows share: an always-on-top window whose
    close button only hides it, slider rows that write one stage parameter each
    straight into the processor (which hands it to the audio thread and saves),
    help bubbles next to the "i" buttons, and a display timer that runs only
    while the window is visible.

    A window reads the processor into its controls once, while it is built, and
    without notification: opening a window never writes a setting. */
class DetailWindow : public juce::DocumentWindow,
                     public juce::Slider::Listener,
                     public juce::Button::Listener,
                     private juce::Timer
{
public:
    using InfoPopup = DetailInfoPopup;

    ~DetailWindow() override;

    /** Only hides: the owner shows the same window again, as it was left. */
    void closeButtonPressed() override;
    /** A hidden window keeps no native window; shown again, it is where it was. */
    void setVisible (bool shouldBeVisible) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** Replaces any open bubble with one placed beside the button, inside the content. */
    void showInfoPopup (const juce::String& title, const juce::String& text, juce::Component& button);
    void closeInfoPopup();
    InfoPopup* getInfoPopup() const noexcept { return infoPopup.get(); }

    /** The display refresh interval while it runs; 0 while hidden or for a window without one. */
    int getRefreshIntervalMs() const noexcept { return getTimerInterval(); }

    juce::Component& getContent() const noexcept { return *content; }

    /** A standard row's controls, by the row's label text (nullptr when none). */
    juce::Slider* findSlider (const juce::String& rowLabel) const;
    juce::Label* findLabel (const juce::String& rowLabel) const;
    juce::TextButton* findInfoButton (const juce::String& rowLabel) const;
    int getNumRows() const noexcept { return (int) rows.size(); }

protected:
    /** A window's row geometry; label and slider bounds are relative to the row's y. */
    struct RowLayout
    {
        juce::Rectangle<int> label, slider;
        juce::Point<int> info; // the 22 by 22 "i" button, relative to the row's y
        int firstY = 0, step = 0;
    };

    /** How a window's rows look. */
    struct RowStyle
    {
        enum class Form
        {
            standard, // accent thumb and track on a dark track, bold light label
            coloured  // thumb, track and label text in the row's colour, default fonts
        };

        Form form = Form::standard;
        juce::Colour accent {};
        int textBoxWidth = 65, textBoxHeight = 24;
        float labelFontHeight = 12.0f;
        juce::Colour labelColour { 0xfff5f5f5 };
        juce::Colour textBoxOutline { 0xff3a3a40 };
    };

    /** One parameter: its slider's range, the initial value read from the
        processor, and the rule that writes a new value back (clamping,
        recomputing what depends on it, and saving). */
    struct RowDefinition
    {
        juce::String label;
        double min = 0, max = 1, step = 1;
        juce::String suffix;
        double initial = 0;
        std::function<void (double)> write;
        juce::String helpTitle, helpText;
        juce::Colour colour {}; // Form::coloured only
    };

    struct Row
    {
        juce::Slider& slider;
        juce::Label& label;
        juce::TextButton& info;
    };

    DetailWindow (const juce::String& title, MasteringDSP&, std::unique_ptr<juce::Component> content, int refreshIntervalMs,
                  juce::Point<int> bubbleSize = { 200, 80 });

    /** Builds a row's controls (slider, label and "i" button) on the content,
        without placing them. */
    Row makeRow (const RowDefinition&, const RowStyle&);
    /** Places a row at the next y of the layout and advances it. */
    void placeRow (const Row&, const RowLayout&);
    /** makeRow then placeRow. */
    Row addRow (const RowDefinition&, const RowStyle&, const RowLayout&);
    /** The y the next row of the layout goes to. */
    int nextRowY (const RowLayout&) const noexcept;
    /** Leaves the next row's place to a row laid out by hand; returns its y. */
    int skipRow (const RowLayout&) noexcept;

    /** Rules for RowDefinition::write: a field clamped after dividing by the
        slider's scale, its dependants recomputed, then saved; or a setter that
        does all of that itself. */
    std::function<void (double)> fieldRule (float MasteringParameters::*field, float lowest, float highest, double divisor = 1.0,
                                            void (MasteringDSP::*recompute)() = nullptr);
    std::function<void (double)> setterRule (void (MasteringDSP::*setter) (float));

    void setupInfoButton (juce::TextButton&);
    /** The rule a slider's changes run (the window is its listener). */
    void handleSlider (juce::Slider&, std::function<void (double)>);
    /** The action a button's clicks run (the window is its listener). */
    void handleButton (juce::Button&, std::function<void()>);
    /** An "i" button that opens the given help. */
    void handleInfoButton (juce::Button&, const juce::String& title, const juce::String& text);

    /** A centred line of text on the content. */
    void addCaption (juce::Label&, const juce::String& text, juce::Font, juce::Colour, juce::Rectangle<int> bounds);

    /** Hands the content over, sizes, centres and shows the window on top. */
    void finishConstruction (int width, int height);

    /** The display timer's work; only called while the window is visible. */
    virtual void refreshDisplay() {}

    void visibilityChanged() override;

    MasteringDSP& dsp;

private:
    void timerCallback() override;

    std::unique_ptr<InfoPopup> infoPopup;
    juce::Component* content = nullptr;
    std::unique_ptr<juce::Component> pendingContent; // until finishConstruction
    const int refreshIntervalMs;
    const juce::Point<int> bubbleSize;
    int rowY = -1; // -1: the layout's first row comes next

    struct OwnedRow
    {
        juce::String name;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextButton> info;
    };
    std::vector<OwnedRow> rows;
    std::vector<std::pair<juce::Slider*, std::function<void (double)>>> sliderRules;
    std::vector<std::pair<juce::Button*, std::function<void()>>> buttonActions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailWindow)
};
