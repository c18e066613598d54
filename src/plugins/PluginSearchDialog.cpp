/*
 * Builds the plug-in search dialog: a search box, a category combo box and a list box whose rows
 * are indices into a copy of the scanner's known plug-ins. Every change to the search text or the
 * category reruns updateFilter, which rebuilds filteredIndices, refreshes the list and selects its
 * first row. A double-click or Enter goes through selectPlugin, which hands the row's description
 * to the caller before endDialog closes the enclosing dialog window. Categories come from the
 * ordered keyword table in the anonymous namespace, tested anew for each plug-in on every filter
 * pass.
 */
#include "plugins/PluginSearchDialog.h"

#include "plugins/NativeDialogWindow.h"

namespace
{
    // One category's keywords: nameKeywords are looked for in the plug-in name, categoryKeywords
    // in its VST3 category text.
    struct KeywordGroup
    {
        int category;
        std::vector<const char*> nameKeywords;
        std::vector<const char*> categoryKeywords;
    };

    // Tested in this order; the first hit decides. Matching is by plain
    // substring, so short keywords also hit inside longer words, and a keyword
    // that contains one of an earlier group can never decide.
    const std::vector<KeywordGroup>& keywordGroups()
    {
        // Example: a plug-in named "Room Tone" hits "tone" in the EQ group before the reverb
        // group's "room" is tried, so it counts as EQ; "Vocal Compressor" hits "compressor" before
        // the vocal group is reached.
        static const std::vector<KeywordGroup> groups {
            { PluginSearchDialog::eq,
              { "eq", "equalizer", "equaliser", "pultec", "api 550", "api 560", "neve 1073", "f6", "h-eq", "linear phase",
                "renaissance eq", "req", "q10", "paragraphic", "grapic eq", "graphic eq", "tone" },
              { "eq" } },
            { PluginSearchDialog::compressor,
              { "compressor", "comp", "1176", "la-2a", "la-3a", "ssl g-master", "dbx 160", "api 2500", "c1", "c4", "c6",
                "renaissance comp", "rcomp", "mv2", "multiband", "dynamics", "opto", "vca", "ssl bus", "h-comp" },
              { "compressor", "dynamics" } },
            { PluginSearchDialog::reverb,
              { "reverb", "verb", "room", "hall", "plate", "chamber", "h-reverb", "renaissance reverb", "trueverb",
                "abbey road reverb", "abbey road chamber", "ir-l", "convolution", "space" },
              { "reverb" } },
            { PluginSearchDialog::delay,
              { "delay", "echo", "h-delay", "supertap", "tape delay", "slapback" },
              { "delay" } },
            { PluginSearchDialog::modulation,
              { "chorus", "flanger", "phaser", "tremolo", "vibrato", "rotary", "modulation", "mondoMod", "metaflanger",
                "doubler", "enigma", "kaleidoscope" },
              { "modulation", "chorus" } },
            { PluginSearchDialog::saturation,
              { "saturation", "saturator", "tape", "j37", "abbey road saturator", "vitamin", "warmth", "analog", "console",
                "neve", "ssl", "tube", "valve", "harmonics", "silk" },
              { "saturation", "tape" } },
            { PluginSearchDialog::distortion,
              { "distortion", "overdrive", "fuzz", "lo-fi", "lofi", "decapitator", "amp", "gtrs", "guitar", "cabinet", "cab",
                "drive", "crunch", "crush", "bitcrush", "stomp", "pedal", "metal" },
              { "distortion", "overdrive" } },
            { PluginSearchDialog::gate,
              { "gate", "expander", "c1 gate", "renaissance channel", "ns1" },
              { "gate", "expander" } },
            { PluginSearchDialog::limiter,
              { "limiter", "l1", "l2", "l3", "ultramaximizer", "maximizer", "idp", "brick wall", "brickwall" },
              { "limiter", "maximizer" } },
            { PluginSearchDialog::channelStrip,
              { "channel", "console", "strip", "ssl e-channel", "ssl ev2", "api channel", "neve channel", "tg mastering", "nls" },
              { "channel" } },
            { PluginSearchDialog::metering,
              { "meter", "analyzer", "analyser", "paz", "spectrum", "loudness", "wlm", "dorrough", "vu", "level", "insight" },
              { "meter", "analyzer" } },
            { PluginSearchDialog::utility,
              { "utility", "gain", "trim", "phase", "inphase", "s1", "stereo", "mono", "center", "imager", "width", "panner",
                "mixer", "sum", "split" },
              { "utility", "tool" } },
            { PluginSearchDialog::vocal,
              { "vocal", "voice", "de-esser", "deesser", "sibilance", "tune", "pitch", "autotune", "harmony", "ovox", "vocoder",
                "talk box", "renaissance vox", "rvox", "waves tune", "real-adr" },
              { "vocal", "voice" } },
        };
        return groups;
    }

    // Keywords are lower-cased here, so a mixed-case entry such as "mondoMod" still matches the
    // already lower-cased text.
    bool containsAny (const juce::String& lowerText, const std::vector<const char*>& keywords)
    {
        for (auto* keyword : keywords)
            if (lowerText.contains (juce::String (keyword).toLowerCase()))
                return true;
        return false;
    }
} // namespace

//==============================================================================
PluginSearchDialog::PluginSearchDialog (PluginScanner& scanner, SelectionCallback callback)
    : plugins (scanner.knownPluginList.getTypes()),
      onPluginSelected (std::move (callback)),
      listModel (std::make_unique<PluginListModel> (*this))
{
    searchBox.setFont (juce::Font (16.0f));
    searchBox.setTextToShowWhenEmpty ("Type to search plugins...", juce::Colour (0xff808080));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    categoryLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    addAndMakeVisible (categoryLabel);

    // Combo box item ids are list index + 1 because JUCE does not allow item id 0; comboBoxChanged
    // undoes the + 1.
    const auto names = getCategoryNames();
    for (int i = 0; i < names.size(); ++i)
        categoryBox.addItem (names[i], i + 1);
    // Selects "All" without a notification, so comboBoxChanged does not run; selectedCategory
    // already starts at all.
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    categoryBox.addListener (this);
    addAndMakeVisible (categoryBox);

    pluginListBox.setModel (listModel.get());
    pluginListBox.setRowHeight (40);
    pluginListBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff222222));
    addAndMakeVisible (pluginListBox);

    countLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    countLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (countLabel);

    hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    hintLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (hintLabel);

    // The dialog's result is 0 for Cancel, -1 for Browse and 1 for a chosen plug-in.
    cancelButton.onClick = [this] { endDialog (0); };
    addAndMakeVisible (cancelButton);

    // Only closes the dialog: the plug-in menu has its own "Browse for VST3...".
    browseButton.onClick = [this] { endDialog (-1); };
    addAndMakeVisible (browseButton);

    // Fills the list with every plug-in once, since the search text is empty and the category is
    // "All".
    updateFilter();
    setSize (550, 650);
}

PluginSearchDialog::~PluginSearchDialog()
{
    searchBox.removeListener (this);
    categoryBox.removeListener (this);
    // listModel is declared after pluginListBox, so it is destroyed first; clearing the model
    // keeps the list box from pointing at it afterwards.
    pluginListBox.setModel (nullptr);
}

juce::DialogWindow* PluginSearchDialog::show (PluginScanner& scanner, juce::Component* parent, SelectionCallback onPluginSelected)
{
    auto* dialog = new PluginSearchDialog (scanner, std::move (onPluginSelected));
    auto* window = (new NativeDialogWindow ("Search Plugins", juce::Colour (0xff1a1a1a), dialog, parent, true, true))->launchAsync();

    // Typing can start at once.
    dialog->searchBox.grabKeyboardFocus();
    return window;
}

// The order must follow the PluginCategory enum, so that the index of each text equals its
// category number: "All" is 0 and "Other" is 14.
juce::StringArray PluginSearchDialog::getCategoryNames()
{
    return { "All", "EQ / Equalizer", "Compressor", "Reverb", "Delay", "Modulation / Chorus", "Saturation / Tape",
             "Distortion / Overdrive", "Gate / Expander", "Limiter", "Channel Strip", "Metering / Analyzer", "Utility",
             "Vocal", "Other" };
}

int PluginSearchDialog::categorisePlugin (const juce::PluginDescription& description)
{
    const auto name = description.name.toLowerCase();
    const auto category = description.category.toLowerCase();

    // A plug-in with no hit in any group falls through to other.
    for (const auto& group : keywordGroups())
        if (containsAny (name, group.nameKeywords) || containsAny (category, group.categoryKeywords))
            return group.category;

    return other;
}

void PluginSearchDialog::updateFilter()
{
    filteredIndices.clear();
    const auto search = searchBox.getText().toLowerCase();

    for (int i = 0; i < plugins.size(); ++i)
    {
        const auto& description = plugins.getReference (i);

        // With "All" selected the keyword test is skipped entirely.
        const bool categoryMatches = selectedCategory == all || selectedCategory == categorisePlugin (description);
        // Both texts are matched as lower-case substrings of the name or the maker, so "fab" finds
        // a maker whose name starts with "Fab".
        const bool textMatches = search.isEmpty()
                                 || description.name.toLowerCase().contains (search)
                                 || description.manufacturerName.toLowerCase().contains (search);

        if (categoryMatches && textMatches)
            filteredIndices.push_back (i);
    }

    pluginListBox.updateContent();
    pluginListBox.repaint();
    countLabel.setText (juce::String ((int) filteredIndices.size()) + " plugins", juce::dontSendNotification);

    // Selecting row 0 lets Enter in the search box load the first match; with no matches no row is
    // selected, getSelectedRow gives -1 and selectPlugin ignores it.
    if (! filteredIndices.empty())
        pluginListBox.selectRow (0);
}

const juce::PluginDescription& PluginSearchDialog::getRowDescription (int row) const
{
    // Out-of-range rows get a reference to this empty description, which lives for the whole
    // program, so callers never receive a dangling reference.
    static const juce::PluginDescription none;
    if (row < 0 || row >= (int) filteredIndices.size())
        return none;
    return plugins.getReference (filteredIndices[(size_t) row]);
}

void PluginSearchDialog::selectPlugin (int row)
{
    // Checked here as well, so that an out-of-range row never sends the empty description from
    // getRowDescription to the caller.
    if (row < 0 || row >= (int) filteredIndices.size())
        return;

    const auto chosen = getRowDescription (row);

    // The callback goes first: ending the modal state deletes this dialog.
    if (onPluginSelected)
        onPluginSelected (chosen);

    endDialog (1);
}

void PluginSearchDialog::endDialog (int result)
{
    // Outside a DialogWindow, for example when the component is used on its own, nothing happens.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

// Runs on every keystroke, so the list and the count always follow the current text.
void PluginSearchDialog::textEditorTextChanged (juce::TextEditor&)
{
    updateFilter();
}

void PluginSearchDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Type, then Enter: the first match (or the row moved to) loads.
    selectPlugin (pluginListBox.getSelectedRow());
}

void PluginSearchDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &categoryBox)
        return;

    // Maps the item id back to a category, for example "Reverb", id 4, becomes 3, which is reverb.
    selectedCategory = categoryBox.getSelectedId() - 1;
    updateFilter();
}

void PluginSearchDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));
}

void PluginSearchDialog::resized()
{
    // At the default 550 by 650 size this leaves 530 by 630. Below the search box, the category
    // row and the hint, and above the buttons, the list keeps 630 - 151 = 479 pixels of height.
    auto area = getLocalBounds().reduced (10);

    searchBox.setBounds (area.removeFromTop (35));
    area.removeFromTop (8);

    auto row = area.removeFromTop (30);
    categoryLabel.setBounds (row.removeFromLeft (70));
    countLabel.setBounds (row.removeFromRight (100));
    // The combo box takes whatever lies between the 70-pixel label and the 100-pixel count, less 5
    // pixels on each side.
    categoryBox.setBounds (row.reduced (5, 0));

    area.removeFromTop (8);
    hintLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (5);

    // Buttons are laid out from the right: Cancel at the edge, a 10-pixel gap, then Browse.
    auto buttons = area.removeFromBottom (35);
    cancelButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (10);
    browseButton.setBounds (buttons.removeFromRight (120));
    area.removeFromBottom (10);

    pluginListBox.setBounds (area);
}

//==============================================================================
int PluginSearchDialog::PluginListModel::getNumRows()
{
    return dialog.getNumRows();
}

void PluginSearchDialog::PluginListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows beyond the current match count are left unpainted.
    if (row < 0 || row >= dialog.getNumRows())
        return;

    const auto& description = dialog.getRowDescription (row);

    // Unselected rows alternate between two dark greys, with odd rows the lighter.
    if (selected)
        g.fillAll (juce::Colour (0xffadd8e6));
    else
        g.fillAll (row % 2 != 0 ? juce::Colour (0xff333333) : juce::Colour (0xff2a2a2a));

    g.setColour (selected ? juce::Colour (0xff000000) : juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    // The name fills the top half of the row and the maker the bottom half; at the 40-pixel row
    // height these are y 2 to 20 and y 20 to 38.
    g.drawText (description.name, 10, 2, width - 20, height / 2 - 2, juce::Justification::centredLeft, true);

    g.setColour (selected ? juce::Colour (0xff555555) : juce::Colour (0xff808080));
    g.setFont (juce::Font (11.0f));
    g.drawText (description.manufacturerName, 10, height / 2, width - 20, height / 2 - 2, juce::Justification::centredLeft, true);
}

void PluginSearchDialog::PluginListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    dialog.selectPlugin (row);
}

// Enter with the list focused loads the selected row; -1, meaning no selection, is ignored by
// selectPlugin.
void PluginSearchDialog::PluginListModel::returnKeyPressed (int lastRowSelected)
{
    dialog.selectPlugin (lastRowSelected);
}
