/*
 * Builds the LIMITER detail window. The constructor hands DetailWindow a banded DetailContent,
 * adds six rows bound to the processor's limiter fields and setters, and then sizes the window.
 * The processor holds ceiling and input gain as linear gains, so they are shown in dB, and input
 * gain has its own rule to convert slider dB back to a gain.
 */
#include "mastering/MaxDetailWindow.h"

#include "mastering/DetailContent.h"

#include <cmath>

double MaxDetailWindow::gainToDb (float gain)
{
    // For example, 0.5 gives about -6.02 dB, while 1e-6 gives -120 and is clamped to -100.
    return gain > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) gain)) : -100.0;
}

MaxDetailWindow::MaxDetailWindow (MasteringDSP& d)
    // The content is fitted to the taller window when the window is sized.
    : DetailWindow ("LIMITER", d, std::make_unique<DetailContent> (DetailContent::Header::banded, "LIMITER", "Brickwall Peak Limiter", 420, 340), 0)
{
    const RowStyle style { RowStyle::Form::standard, juce::Colour (0xff00aacc) };
    const RowLayout layout { { 20, 2, 95, 24 }, { 120, 0, 260, 28 }, { 385, 3 }, 65, 50 };

    const auto inputGainRule = [this] (double db)
    {
        // The dB value is clamped to the slider's 0..12 range before conversion; for example, 12
        // dB becomes a gain of about 3.98. The setting is then saved.
        dsp.limInputGain = (float) std::pow (10.0, juce::jlimit (0.0, 12.0, db) / 20.0);
        dsp.saveSettings();
    };

    const RowDefinition rows[] = {
        { "CEILING", -6, 0, 0.1, " dB", gainToDb (d.limCeilingGain), setterRule (&MasteringDSP::setLimCeilingDb),
          "Ceiling", "Maximum output level. Nothing gets louder than this. Prevents digital clipping." },
        { "INPUT GAIN", 0, 12, 0.1, " dB", gainToDb (d.limInputGain), inputGainRule,
          "Input Gain", "Boosts the signal before limiting. Higher = louder, more limiting." },
        { "ATTACK", 0.5, 5, 0.1, " ms", d.limAttackMs, setterRule (&MasteringDSP::setLimAttackMs),
          "Attack", "How fast to catch peaks. Faster = tighter control, too fast can sound harsh." },
        { "RELEASE", 50, 500, 1, " ms", d.limReleaseMs, setterRule (&MasteringDSP::setLimReleaseMs),
          "Release", "How fast to recover after limiting. Fast can pump, Slow sounds natural." },
        { "KNEE", 0, 6, 0.1, " dB", d.limKnee, fieldRule (&MasteringParameters::limKnee, 0.0f, 6.0f),
          "Knee", "How gradually limiting kicks in. 0 = hard wall, Higher = gentler, transparent." },
        { "LOOKAHEAD", 1, 5, 0.1, " ms", d.limLookaheadMs, setterRule (&MasteringDSP::setLimLookaheadMs),
          "Lookahead", "Sees peaks before they happen. Smoother limiting but adds tiny delay." },
    };
    for (auto& row : rows)
        addRow (row, style, layout);

    finishConstruction (420, 390);
}
