/*
 * Times one paint of SimpleView against a fake backend for four fixed blend and level states,
 * either the whole view or only the area a tick would redraw. The view's clock reads a local time
 * that advances a thirtieth of a second per iteration, so the animation moves between paints.
 */
#include "app/SimpleView.h"
#include "../tests/app/SimpleViewFakeBackend.h"

#include <benchmark/benchmark.h>

namespace
{
    struct State
    {
        float blend, low, sub, transient;
    };

    const State states[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f },    // off
        { 1.0f, 0.0f, 0.0f, 0.0f },    // on, silent
        { 0.8f, 0.5f, 0.3f, 0.5f },    // music
        { 1.0f, 0.95f, 0.5f, 0.95f },  // loudest: every effect at its most
    };

    // One paint of the simple view, the whole 280 by 420 (arg 1 = 0), or only
    // the area the 33 ms tick asks to redraw for that state (arg 1 = 1).
    void BM_SimpleViewPaint (benchmark::State& state)
    {
        // Static, so JUCE is initialised only once across every run of this benchmark.
        static juce::ScopedJuceInitialiser_GUI juce;

        const auto& s = states[state.range (0)];
        testing_support::FakeViewBackend backend;
        backend.blend = s.blend;
        backend.levels = { s.low, s.sub, s.transient };

        SimpleView view (backend);
        double now = 100.0;
        view.setClock ([&now] { return now; });
        view.applyBlend (s.blend);

        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        auto area = view.getLocalBounds();
        if (state.range (1) == 1)
        {
            const SimpleViewPainter::Frame f { 280.0f, 420.0f, now, s.blend, s.low, s.sub, s.transient };
            const auto reach = SimpleViewPainter::effectsReach (f);
            const SimpleViewPainter::Geometry k (280.0f, 420.0f);
            // The redraw area is chosen three ways. When the state is off it is empty, so nothing
            // is painted. When reach is negative it is the whole view. Otherwise it is a square of
            // side 2·reach around the geometry's cx and cy, rounded outwards to whole pixels and
            // clipped to the view.
            area = ! f.isOn() ? juce::Rectangle<int>()
                 : reach < 0.0f ? area
                                : juce::Rectangle<float> (k.cx - reach, k.cy - reach, 2 * reach, 2 * reach).getSmallestIntegerContainer().getIntersection (area);
        }

        for (auto _ : state)
        {
            now += 1.0 / 30.0;
            // With an empty area, the iteration times only the clock step.
            if (area.isEmpty())
                continue; // nothing to redraw
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            view.paint (g);
        }
    }
} // namespace

BENCHMARK (BM_SimpleViewPaint)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "state", "redrawAreaOnly" })->Unit (benchmark::kMicrosecond);
