#pragma once

#include "plugins/PluginScanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Lets the user pick one known plug-in by part of its name or maker and by a
    category worked out from keywords in its name and VST3 category text.
    Double-click or Enter hands the plug-in to the caller and closes the dialog.

    The dialog works on the descriptions as they were when it opened: a scan
    that adds plug-ins meanwhile (the known list puts each new one first) must
    never make a row load another plug-in than the one it shows.

    Message thread only. */
class PluginSearchDialog : public juce::Component,
                           public juce::TextEditor::Listener,
                           public juce::ComboBox::Listener
{
public:
    using SelectionCallback = std::function<void (const juce::PluginDescription&)>;

    /** The category numbers; the combo box item id of each is its number + 1. */
    enum PluginCategory
    {
        all = 0,
        eq,
        compressor,
        reverb,
        delay,
        modulation,
        saturation,
        distortion,
        gate,
        limiter,
        channelStrip,
        metering,
        utility,
        vocal,
        other
    };

    PluginSearchDialog (PluginScanner&, SelectionCallback onPluginSelected);
    ~PluginSearchDialog() override;

    /** Opens the "Search Plugins" window (modal, deleted when it closes) centred
        on parent; a chosen plug-in goes to onPluginSelected. */
    static juce::DialogWindow* show (PluginScanner&, juce::Component* parent, SelectionCallback onPluginSelected);

    /** The category of a plug-in, 1 (EQ) to 14 (Other): the first keyword group,
        in order, whose name or category keyword the lower-cased name or category
        text contains. */
    static int categorisePlugin (const juce::PluginDescription&);

    /** The fifteen category texts, "All" first. */
    static juce::StringArray getCategoryNames();

    /** Recomputes the rows from the search text and the category. */
    void updateFilter();

    /** Hands the row's plug-in to the caller and closes the dialog; rows outside
        the list do nothing. */
    void selectPlugin (int row);

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;

    int getNumRows() const noexcept { return (int) filteredIndices.size(); }
    const juce::PluginDescription& getRowDescription (int row) const;

    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::ComboBox& getCategoryBox() noexcept { return categoryBox; }
    juce::ListBox& getListBox() noexcept { return pluginListBox; }
    juce::Label& getCountLabel() noexcept { return countLabel; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }

    /** The list box's model: one row per matching plug-in, name over maker. */
    class PluginListModel : public juce::ListBoxModel
    {
    public:
        explicit PluginListModel (PluginSearchDialog& d) : dialog (d) {}

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

    private:
        PluginSearchDialog& dialog;
    };

private:
    void endDialog (int result);

    juce::Array<juce::PluginDescription> plugins; // the known list when the dialog opened
    SelectionCallback onPluginSelected;

    juce::TextEditor searchBox;
    juce::ComboBox categoryBox;
    juce::ListBox pluginListBox;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton browseButton { "Browse VST3..." };
    juce::Label hintLabel { {}, "Double-click or press Enter to load plugin" };
    juce::Label categoryLabel { {}, "Category:" };
    juce::Label countLabel;

    int selectedCategory = all;
    std::vector<int> filteredIndices;
    std::unique_ptr<PluginListModel> listModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSearchDialog)
};
