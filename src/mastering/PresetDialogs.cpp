// The user's road to preset files: the choosers, the replace question and the boxes.
#include "mastering/Presets.h"

namespace
{
    // A single launcher shared by every launch in the process: empty until
    // setChooserLauncherForTesting stores one, and empty again when it is given an empty function.
    Presets::ChooserLauncher& launcherOverride()
    {
        static Presets::ChooserLauncher launcher;
        return launcher;
    }

    // A non-empty override takes the request and the callback in place of the native chooser and
    // returns at once, so no dialog opens. Otherwise a native FileChooser is made, and a cancelled
    // chooser reaches onChosen as the empty File from getResult().
    void launchChooser (const Presets::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
    {
        if (auto& launcher = launcherOverride())
        {
            launcher (request, std::move (onChosen));
            return;
        }

        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startFolder, request.pattern, true);
        // The callback holds the chooser, which lets it go once it has answered.
        chooser->launchAsync (request.flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              { onChosen (fc.getResult()); });
    }

    // Writes the file, then reports in an asynchronous box; both boxes name only the target path,
    // not the text of the failed Result.
    void write (MasteringDSP& dsp, const juce::File& target)
    {
        if (Presets::writePresetFile (dsp, target).wasOk())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Preset Saved",
                                                    "Preset saved to:\n" + target.getFullPathName());
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                                    "Could not save preset to:\n" + target.getFullPathName());
    }
} // namespace

namespace Presets
{
    // Takes effect for every chooser launched after the call, not for one already open.
    void setChooserLauncherForTesting (ChooserLauncher launcher)
    {
        launcherOverride() = std::move (launcher);
    }

    void launchSaveChooser (MasteringDSP& dsp, juce::Component& owner)
    {
        // An empty folder means the documents folder is unknown; it is then not created, and the
        // chooser still opens. Whether createDirectory succeeds is not checked.
        const auto folder = getPresetFolder();
        if (folder != juce::File())
            folder.createDirectory();

        // warnAboutOverwriting covers only the name the chooser returns; saveToChosenFile asks
        // again when adding the extension lands on an existing file.
        ChooserRequest request { "Save Preset", folder, filePattern,
                                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting };

        // The SafePointer turns null once the owner is deleted, so a chooser answered after the
        // editor closed saves nothing and never dereferences it.
        juce::Component::SafePointer<juce::Component> guard (&owner);
        launchChooser (request, [&dsp, guard] (const juce::File& chosen)
                       {
                           if (guard != nullptr)
                               saveToChosenFile (dsp, chosen, *guard);
                       });
    }

    void launchLoadChooser (MasteringDSP& dsp, juce::Component& owner, std::function<void()> showValues)
    {
        // Unlike saving, the folder is not created here; an empty or missing folder is simply
        // passed as the start.
        ChooserRequest request { "Load Preset", getPresetFolder(), filePattern,
                                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

        juce::Component::SafePointer<juce::Component> guard (&owner);
        launchChooser (request, [&dsp, guard, showValues = std::move (showValues)] (const juce::File& chosen)
                       {
                           if (guard != nullptr)
                               loadFromChosenFile (dsp, chosen, showValues);
                       });
    }

    void saveToChosenFile (MasteringDSP& dsp, const juce::File& chosen, juce::Component& owner)
    {
        if (chosen == juce::File())
            return;

        // For example, "Mix" becomes "Mix.sbpreset", "Mix.txt" becomes "Mix.sbpreset", and
        // "Mix.sbpreset" is kept as it is.
        const auto target = withPresetExtension (chosen);

        // The chooser warned about the name it returned; a name that only now
        // gets the extension may still hit an existing preset.
        if (target == chosen || ! target.exists())
        {
            write (dsp, target);
            return;
        }

        juce::Component::SafePointer<juce::Component> guard (&owner);
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("File already exists")
                                          .withMessage ("There's already a file called: " + target.getFullPathName()
                                                        + "\n\nAre you sure you want to overwrite it?")
                                          .withButton ("Overwrite")
                                          .withButton ("Cancel"),
                                      [&dsp, guard, target] (int result)
                                      {
                                          // Only result 1 writes. Cancel, any other result, or an
                                          // owner deleted while the question was open leaves the
                                          // file alone.
                                          if (result == 1 && guard != nullptr)
                                              write (dsp, target);
                                      });
    }

    void loadFromChosenFile (MasteringDSP& dsp, const juce::File& chosen, const std::function<void()>& showValues)
    {
        // A cancelled chooser, or a file gone since it was picked, returns silently with no box.
        if (chosen == juce::File() || ! chosen.existsAsFile())
            return;

        const auto result = readPresetFile (dsp, chosen);
        if (result.failed())
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", result.getErrorMessage());
            return;
        }

        // showValues runs only after a successful read has applied the values, and before the
        // Preset Loaded box is queued.
        if (showValues)
            showValues();

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Preset Loaded",
                                                "Loaded preset: " + chosen.getFileNameWithoutExtension());
    }
} // namespace Presets
