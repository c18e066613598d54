#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
    /** Starts a command script without a window and without waiting for it:
        ShellExecuteExW with the "open" verb, SW_HIDE, SEE_MASK_NOCLOSEPROCESS
        and SEE_MASK_FLAG_NO_UI, the process handle closed at once. True when the
        script was started.

        This machine has no command interpreter for Windows scripts, so the
        stand-in starts nothing and answers false unless a test has put a
        starter of its own in place.

        [any thread but the audio thread] */
    bool startHiddenScript (const juce::File& script);

    /** Test seam: the starter to use instead (nullptr puts the platform's back). */
    void overrideHiddenScriptStarter (std::function<bool (const juce::File&)> starter);

    /** The identifier of this process, as the task list shows it. [any thread] */
    juce::uint32 currentProcessId() noexcept;
} // namespace platform
