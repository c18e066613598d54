#include "dsp/MasteringDSP.h"
#include "mastering/MasteringEditor.h"
#include "../tests/TestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
    // Something like music: a pulsing bass under a chord, loud enough for the limiter.
    void fillMusic (juce::AudioBuffer<float>& buffer, juce::int64 start)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (start + i) / 48000.0;
            const auto kick = std::exp (-std::fmod (t, 0.5) * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
            const auto chord = 0.25 * (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + std::sin (2.0 * juce::MathConstants<double>::pi * 277.2 * t));
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) (0.8 * kick + chord));
        }
    }

    // One 33 ms frame of the editor at the advanced view's size while music
    // plays: the refresh, the meter's and the master button's frames, then a
    // paint of the area they asked to redraw (arg 1 = 1) or of the whole
    // editor (arg 1 = 0), as the simple view's benchmark does. The processor's
    // blocks for the frame run outside the timing.
    void BM_MasteringEditorFrame (benchmark::State& state)
    {
        // Not static: shutting JUCE down from an exit handler would meet
        // singletons that the editor's fonts and widgets created after it.
        juce::ScopedJuceInitialiser_GUI juce;
        testing_support::ScopedTempFolders folders; // the processor reads its settings from here

        MasteringDSP processor;
        processor.prepareToPlay (48000.0, 512);
        const std::vector<PluginDisplayInfo> plugins { { "TvGain", false, 0 }, { "Stereo Widener", true, 1 } };
        MasteringEditor editor (processor, {}, {}, {}, [&plugins] { return plugins; }, {}, {});
        editor.setSize (520, 950);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false); // the still background is drawn once
        }

        const bool areaOnly = state.range (0) == 1;
        juce::AudioBuffer<float> block (2, 512);
        juce::int64 position = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int i = 0; i < 3; ++i, position += 512)
            {
                fillMusic (block, position);
                processor.processBlock (block);
            }
            state.ResumeTiming();

            auto area = editor.refresh();
            if (editor.getMeter().advance())
                area = area.getUnion (editor.getMeter().getBounds());
            if (editor.getMasterButton().advance())
                area = area.getUnion (editor.getMasterButton().getBounds());
            if (! areaOnly)
                area = editor.getLocalBounds();

            if (! area.isEmpty())
            {
                juce::Graphics g (image);
                g.reduceClipRegion (area);
                editor.paintEntireComponent (g, false);
            }
        }
    }
} // namespace

BENCHMARK (BM_MasteringEditorFrame)->Arg (0)->Arg (1)->ArgNames ({ "redrawAreaOnly" })->Unit (benchmark::kMicrosecond);
