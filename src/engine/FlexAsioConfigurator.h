#pragma once

#include <juce_core/juce_core.h>

/** Keeps FlexASIO.toml in the user profile folder naming the virtual cable's
    loopback as input and the preferred physical output (headphones first) as
    output, and leaves it alone when it already does. Everything it does is
    written to flexasio_config.log in the data folder.

    Message thread only; all operations are static. */
class FlexAsioConfigurator
{
public:
    /** Brings FlexASIO.toml up to date before the FlexASIO device is opened.
        True when the file is current or was written; false (with the reason in
        the log) when FlexASIO is not installed, there is no cable, no physical
        output, no profile folder, or the file cannot be written. */
    static bool configure();

    /** The first active playback endpoint that is not virtual; else the first
        virtual one; empty when there are none or they cannot be listed.
        Headphones are not preferred here. */
    static juce::String findOutputDevice();

    /** Test seam: closes the log so that the next line reopens it under whatever
        data folder is current then. */
    static void resetLogForTesting();

private:
    static bool isFlexAsioInstalled();
    static juce::String findVirtualCable();
    static bool isVirtualDevice (const juce::String& name);
    static juce::String findPhysicalOutputDevice();
    static bool isConfigCurrent (const juce::String& cable, const juce::String& output);
    static bool writeConfig (const juce::String& cable, const juce::String& output);
    static juce::File getConfigPath();
    static juce::String buildConfigText (const juce::String& cable, const juce::String& output);
    static void log (const juce::String& line);
};
