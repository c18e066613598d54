/*
 * Implements the frame the detail windows share. A subclass's constructor builds rows and buttons
 * on the content component and registers a rule or action for each control; it then calls
 * finishConstruction last, which hands the content to the window and shows it. The window listens
 * to every registered control and looks up its rule by pointer in sliderRules or buttonActions.
 * Rows are stacked top to bottom by one shared y cursor, rowY. A display timer calls the
 * subclass's refreshDisplay only while the window is visible, and at most one help bubble exists
 * at a time, placed inside the content.
 */
#include "mastering/DetailWindow.h"

#include "dsp/MasteringDSP.h"
#include "gui/ShowingWatcher.h"
#include "mastering/Palette.h"

#include <functional>

// content keeps a raw pointer taken before the unique_ptr moves, so getContent works both while
// the window is being built and after finishConstruction has handed pendingContent to the window.
DetailWindow::DetailWindow (const juce::String& title, MasteringDSP& processor, std::unique_ptr<juce::Component> ownContent,
                            int intervalMs, juce::Point<int> bubble)
    : juce::DocumentWindow (title, Palette::background, juce::DocumentWindow::closeButton, true),
      dsp (processor),
      content (ownContent.get()),
      pendingContent (std::move (ownContent)),
      refreshIntervalMs (intervalMs),
      bubbleSize (bubble)
{
    setUsingNativeTitleBar (true);
}

DetailWindow::~DetailWindow()
{
    // Stops the display timer in the destructor body, before the members and bases are destroyed.
    stopTimer();
}

//==============================================================================
void DetailWindow::closeButtonPressed()
{
    // Goes through the overridden setVisible, so closing takes the same path as any other hide.
    setVisible (false);
}

void DetailWindow::setVisible (bool shouldBeVisible)
{
    setVisibleReleasingNativeWindow (*this, shouldBeVisible);
}

void DetailWindow::visibilityChanged()
{
    // The base class is called first; then the timer follows the new visibility, and a window
    // built with an interval of 0 never starts it.
    juce::DocumentWindow::visibilityChanged();

    // A hidden window costs nothing: its display waits until it shows again.
    if (refreshIntervalMs > 0 && isVisible())
        startTimer (refreshIntervalMs);
    else
        stopTimer();
}

void DetailWindow::timerCallback()
{
    refreshDisplay();
}

void DetailWindow::sliderValueChanged (juce::Slider* slider)
{
    // Linear search: the first entry whose slider matches runs and the search stops, so a slider
    // registered twice only runs its first rule, and a slider with no rule does nothing.
    for (auto& [s, write] : sliderRules)
        if (s == slider)
        {
            write (slider->getValue());
            return;
        }
}

void DetailWindow::buttonClicked (juce::Button* button)
{
    // Same lookup for buttons: first match only, and an unregistered button is ignored.
    for (auto& [b, action] : buttonActions)
        if (b == button)
        {
            action();
            return;
        }
}

void DetailWindow::handleSlider (juce::Slider& slider, std::function<void (double)> write)
{
    // Only a pointer is kept, so the slider must live as long as the window listens to it; row
    // sliders are owned in rows, and the others are members of the subclass.
    sliderRules.emplace_back (&slider, std::move (write));
    slider.addListener (this);
}

void DetailWindow::handleButton (juce::Button& button, std::function<void()> action)
{
    buttonActions.emplace_back (&button, std::move (action));
    button.addListener (this);
}

void DetailWindow::handleInfoButton (juce::Button& button, const juce::String& title, const juce::String& text)
{
    // The title and text are captured by value and the button by reference, so each click rebuilds
    // the bubble beside that same button.
    handleButton (button, [this, &button, title, text] { showInfoPopup (title, text, button); });
}

//==============================================================================
void DetailWindow::showInfoPopup (const juce::String& title, const juce::String& text, juce::Component& button)
{
    // Deleting any open bubble first keeps at most one; clicking an "i" again replaces its bubble
    // rather than toggling it.
    closeInfoPopup();

    infoPopup = std::make_unique<InfoPopup> (title, text);
    infoPopup->setAlwaysOnTop (true);
    // A press on the bubble calls closeInfoPopup, which deletes the bubble from inside its own
    // handler; infoPopup is its only owner.
    infoPopup->onDismiss = [this] { closeInfoPopup(); };

    // The button's bounds are converted into content coordinates, so a button nested inside a
    // child component still places the bubble beside it.
    const auto b = content->getLocalArea (&button, button.getLocalBounds());
    const auto w = bubbleSize.x, h = bubbleSize.y;

    // The bubble goes to the right, 5 pixels off, and flips left when it would overflow. Example:
    // a 200-wide bubble and a button spanning x 600..622 in a 700-wide content give 627 + 200 >
    // 700, so x = 600 - 205 = 395.
    auto x = b.getRight() + 5;
    if (x + w > content->getWidth())
        x = b.getX() - (w + 5);

    // The bubble is centred on the button, then pulled inside. A 22-high button at y 10 with an
    // 80-high bubble gives 10 + 11 - 40 = -19, so y becomes 5. The bottom check runs second, so it
    // decides when both edges overflow.
    auto y = b.getY() + b.getHeight() / 2 - h / 2;
    if (y < 0)
        y = 5;
    if (y + h > content->getHeight())
        y = content->getHeight() - (h + 5);

    infoPopup->setBounds (x, y, w, h);
    content->addAndMakeVisible (*infoPopup);
    // Added last and raised so it covers sliders and buttons already on the content.
    infoPopup->toFront (true);
}

void DetailWindow::closeInfoPopup()
{
    infoPopup.reset();
}

//==============================================================================
std::function<void (double)> DetailWindow::fieldRule (float MasteringParameters::*field, float lowest, float highest, double divisor,
                                                     void (MasteringDSP::*recompute)())
{
    return [&processor = dsp, field, lowest, highest, divisor, recompute] (double value)
    {
        // The slider value is divided by its scale before clamping. With divisor 100, a slider
        // showing 50 stores 0.5, which is then limited to lowest..highest.
        processor.*field = juce::jlimit (lowest, highest, (float) (value / divisor));
        // Runs the processor's recompute only when one was given.
        if (recompute != nullptr)
            std::invoke (recompute, processor);
        // Hands the whole parameter set to the audio thread, then writes the file.
        processor.saveSettings();
    };
}

std::function<void (double)> DetailWindow::setterRule (void (MasteringDSP::*setter) (float))
{
    // Passes the slider value straight to the setter, with no clamping and no save in the rule
    // itself.
    return [&processor = dsp, setter] (double value) { std::invoke (setter, processor, (float) value); };
}

//==============================================================================
void DetailWindow::setupInfoButton (juce::TextButton& button)
{
    // The "i" button is put on the content here, but its bounds are left to placeRow or the
    // caller.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x33ffffff));
    button.setColour (juce::TextButton::textColourOffId, Palette::gold);
    content->addAndMakeVisible (button);
}

DetailWindow::Row DetailWindow::makeRow (const RowDefinition& definition, const RowStyle& style)
{
    // The controls live behind unique_ptrs, so the references in the returned Row stay valid when
    // later rows grow the vector; r itself is only used before the next emplace_back.
    auto& r = rows.emplace_back();
    r.name = definition.label;
    r.slider = std::make_unique<juce::Slider>();
    r.label = std::make_unique<juce::Label>();
    r.info = std::make_unique<juce::TextButton> ("i");

    auto& slider = *r.slider;
    auto& label = *r.label;

    setupInfoButton (*r.info);
    // A row without help text still gets an "i" button, but clicking it does nothing.
    if (definition.helpText.isNotEmpty())
        handleInfoButton (*r.info, definition.helpTitle, definition.helpText);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, style.textBoxWidth, style.textBoxHeight);
    slider.setRange (definition.min, definition.max, definition.step);
    // The initial value is set without notification, so building a row never runs its write rule.
    slider.setValue (definition.initial, juce::dontSendNotification);
    slider.setTextValueSuffix (definition.suffix);
    label.setText (definition.label, juce::dontSendNotification);

    if (style.form == RowStyle::Form::standard)
    {
        slider.setColour (juce::Slider::thumbColourId, style.accent);
        slider.setColour (juce::Slider::trackColourId, style.accent.withAlpha ((juce::uint8) 0x66));
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff252528));
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xfff5f5f5));
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff1a1a1e));
        slider.setColour (juce::Slider::textBoxOutlineColourId, style.textBoxOutline);
        label.setFont (juce::Font (style.labelFontHeight, juce::Font::bold));
        label.setColour (juce::Label::textColourId, style.labelColour);
    }
    else
    {
        slider.setColour (juce::Slider::thumbColourId, definition.colour);
        slider.setColour (juce::Slider::trackColourId, definition.colour.withAlpha ((juce::uint8) 0x80));
        label.setColour (juce::Label::textColourId, definition.colour);
    }

    // A row without a write rule has a slider that moves but writes nothing.
    if (definition.write != nullptr)
        handleSlider (slider, definition.write);

    return { slider, label, *r.info };
}

int DetailWindow::nextRowY (const RowLayout& layout) const noexcept
{
    // rowY is -1 until the first row is taken, so the layout's firstY applies only to that first
    // row.
    return rowY < 0 ? layout.firstY : rowY;
}

int DetailWindow::skipRow (const RowLayout& layout) noexcept
{
    // Example: firstY 50 and step 30 return 50, then 80, then 110, whether the row is placed here
    // or by hand.
    const auto y = nextRowY (layout);
    rowY = y + layout.step;
    return y;
}

void DetailWindow::placeRow (const Row& row, const RowLayout& layout)
{
    const auto y = skipRow (layout);
    // The label and slider rectangles are shifted down by the row's y. The info point's x is
    // absolute and its y is an offset, and the button was already added by setupInfoButton.
    row.label.setBounds (layout.label.translated (0, y));
    row.slider.setBounds (layout.slider.translated (0, y));
    row.info.setBounds (layout.info.x, y + layout.info.y, 22, 22);
    content->addAndMakeVisible (row.label);
    content->addAndMakeVisible (row.slider);
}

DetailWindow::Row DetailWindow::addRow (const RowDefinition& definition, const RowStyle& style, const RowLayout& layout)
{
    auto row = makeRow (definition, style);
    placeRow (row, layout);
    return row;
}

void DetailWindow::addCaption (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour, juce::Rectangle<int> bounds)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (bounds);
    content->addAndMakeVisible (label);
}

void DetailWindow::finishConstruction (int width, int height)
{
    // With resize on, the window first takes the content's size, then centreWithSize sets the
    // final size. pendingContent is empty afterwards, and content points at the window-owned
    // component.
    setContentOwned (pendingContent.release(), true);
    centreWithSize (width, height);
    // Before showing: on Linux a shown window changing this gets a new native
    // window, placed by the window manager as if it had no title bar.
    setAlwaysOnTop (true);
    setVisible (true);
}

//==============================================================================
juce::Slider* DetailWindow::findSlider (const juce::String& rowLabel) const
{
    // Returns the first row whose label matches, so duplicate labels hide later rows; controls
    // laid out by hand outside rows are never found.
    for (auto& r : rows)
        if (r.name == rowLabel)
            return r.slider.get();
    return nullptr;
}

juce::Label* DetailWindow::findLabel (const juce::String& rowLabel) const
{
    for (auto& r : rows)
        if (r.name == rowLabel)
            return r.label.get();
    return nullptr;
}

juce::TextButton* DetailWindow::findInfoButton (const juce::String& rowLabel) const
{
    for (auto& r : rows)
        if (r.name == rowLabel)
            return r.info.get();
    return nullptr;
}
