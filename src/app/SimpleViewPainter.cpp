/*
 * Draws every part of the simple view from a Frame of size, time, blend and levels. Geometry
 * derives the knob centre and radii from the size, and Levels derives the cubed and fourth powers
 * that gate and scale the effects. The picture is split into background, bezel, ticks, effects,
 * knob with track, title and mode text, so SimpleView can cache the parts that only depend on size
 * or blend and draw the effects live between them. effectsReach repeats the effects' largest radii
 * and must be changed together with drawEffects, or partial repaints will cut effects off.
 */
#include "app/SimpleViewPainter.h"

#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    juce::Colour rgb (int r, int g, int b, float alpha = 1.0f)
    {
        // The alpha is clamped because several effects compute alphas that can fall outside 0..1.
        return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b).withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    }

    juce::Colour black (float alpha) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }
    juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

    juce::Rectangle<float> circle (float x, float y, float r) { return { x - r, y - r, 2.0f * r, 2.0f * r }; }

    // A count written "base + floor(k u)", taken as base minus the truncation of
    // -k u, so that it never falls below base for small negative u.
    int countOf (int base, float k, float u) { return base - (int) (-k * u); }

    float fsin (double x) { return (float) std::sin (x); }
    float fcos (double x) { return (float) std::cos (x); }
    float ffmod (double x, double y) { return (float) std::fmod (x, y); }

    // A colour is invisible once its alpha byte rounds to 0.
    bool visible (float alpha) { return alpha * 255.0f >= 0.5f; }

    void fillWithGradient (juce::Graphics& g, const juce::Path& p, juce::ColourGradient gradient)
    {
        g.setGradientFill (std::move (gradient));
        g.fillPath (p);
    }

    juce::ColourGradient linear (juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2, std::initializer_list<std::pair<double, juce::uint32>> stops = {})
    {
        juce::ColourGradient gradient (c1, x1, y1, c2, x2, y2, false);
        for (auto& s : stops)
            gradient.addColour (s.first, juce::Colour (s.second));
        return gradient;
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, float thickness, bool round)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
        g.strokePath (p, round ? juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                               : juce::PathStrokeType (thickness));
    }

    void fillRing (juce::Graphics& g, float cx, float cy, float outer, float inner, juce::ColourGradient gradient)
    {
        juce::Path ring;
        ring.addEllipse (circle (cx, cy, outer));
        ring.addEllipse (circle (cx, cy, inner));
        // Even-odd filling turns the inner ellipse into a hole, leaving only the band between the
        // radii.
        ring.setUsingNonZeroWinding (false);
        fillWithGradient (g, ring, std::move (gradient));
    }

    struct Levels
    {
        // All three levels read as zero while the frame is not on, so effects and ticks fall to
        // their idle look.
        explicit Levels (const SimpleViewPainter::Frame& f)
            : L (f.isOn() ? f.low : 0.0f)
            , S (f.isOn() ? f.sub : 0.0f)
            , T (f.isOn() ? f.transient : 0.0f)
        {
            L3 = L * L * L;
            L4 = L3 * L;
            T3 = T * T * T;
            // Both the transient and the low level can drive M: L 0.5 and T 0.2 give M = 0.125 and
            // G = 1.7, and G speeds up the time of the shock rings, rays and ripples.
            const auto m = std::max (T, L);
            M = m * m * m;
            G = 12.0f * M + 0.2f;
        }

        float L, S, T, L3, L4, T3, M, G;
    };

    //==========================================================================
    void drawBezel (juce::Graphics& g, const SimpleViewPainter::Geometry& k)
    {
        const auto cx = k.cx, cy = k.cy, R = k.R, Rr = k.Rr;

        g.setColour (black (0.6f));
        // The shadow reaches Rr + 9 below the centre, which is the base reach in effectsReach.
        g.fillEllipse (circle (cx, cy + 6.0f, Rr + 3.0f));

        // With R 70 the three bands are 100 to 94, 94 to 84 and 84 to 75 from the centre.
        fillRing (g, cx, cy, Rr, Rr - 6.0f, linear (juce::Colour (0xff606060), cx, cy - Rr, juce::Colour (0xff1a1a1a), cx, cy + Rr, { { 0.3, 0xff505050 }, { 0.5, 0xff3a3a3a }, { 0.7, 0xff252525 } }));
        g.setColour (juce::Colour (0xff808080).withAlpha (0.3f));
        g.drawEllipse (circle (cx, cy, Rr - 1.0f), 1.0f);

        fillRing (g, cx, cy, Rr - 6.0f, Rr - 16.0f, linear (juce::Colour (0xff282828), cx, cy - (Rr - 6.0f), juce::Colour (0xff181818), cx, cy + (Rr - 6.0f), { { 0.4, 0xff222222 }, { 0.6, 0xff1e1e1e } }));
        g.setColour (juce::Colour (0xff3a3a3a));
        g.drawEllipse (circle (cx, cy, Rr - 8.0f), 1.5f);

        juce::ColourGradient dial (juce::Colour (0xff2a2a2a), cx, cy, juce::Colour (0xff0e0e0e), cx + R + 14.0f, cy, true);
        dial.addColour (0.3, juce::Colour (0xff252525));
        dial.addColour (0.6, juce::Colour (0xff1a1a1a));
        dial.addColour (0.85, juce::Colour (0xff121212));
        fillRing (g, cx, cy, Rr - 16.0f, R + 5.0f, dial);
    }

    void drawTicks (juce::Graphics& g, const SimpleViewPainter::Geometry& k, float L)
    {
        const auto cx = k.cx, cy = k.cy, R = k.R;

        g.setColour (white (0.015f + 0.01f * L));
        for (int i = 0; i < 24; ++i)
        {
            // Ticks every 15 degrees, from R + 5 to R + 14.
            const auto a = (float) i * twoPi / 24.0f;
            const auto c = std::cos (a), s = std::sin (a);
            g.drawLine ({ cx + c * (R + 5.0f), cy + s * (R + 5.0f), cx + c * (R + 14.0f), cy + s * (R + 14.0f) }, 0.4f);
        }

        g.setColour (juce::Colour (0xff3a3a3a).withAlpha (0.5f));
        g.drawEllipse (circle (cx, cy, R + 5.0f), 1.0f);
    }

    //==========================================================================
    void drawEffects (juce::Graphics& g, const SimpleViewPainter::Frame& f, const SimpleViewPainter::Geometry& k, const Levels& lv)
    {
        const auto cx = k.cx, cy = k.cy, R = k.R, Rr = k.Rr;
        const auto w = f.width, h = f.height;
        const double t = f.time;
        const auto L = lv.L, T3 = lv.T3, L3 = lv.L3, L4 = lv.L4, M = lv.M, G = lv.G;

        // Glow.
        if (M > 0.1f)
        {
            // u runs from 0 at M 0.1 upward: M 0.5 gives u 1, a glow radius of 105 and alpha 0.55.
            const auto u = (M - 0.1f) * 2.5f;
            const auto Sg = 70.0f * u * u + 35.0f;
            const auto a = std::min (0.8f, 0.55f * u * u);
            juce::ColourGradient glow (rgb (0, 255, 80, a), cx, cy, juce::Colours::transparentBlack, cx + Sg, cy, true);
            glow.addColour (0.25, rgb (0, 200, 60, 0.4f * a));
            glow.addColour (0.5, rgb (0, 100, 30, 0.08f * a));
            g.setGradientFill (glow);
            g.fillEllipse (circle (cx, cy, Sg));
        }

        // Pulse rings.
        if (M >= 0.02f && M < 0.12f)
        {
            // u runs 0 to 1 across the band, so the ring count grows from 2 to 4.
            const auto u = (M - 0.02f) / 0.1f;
            const auto pulse = 0.5f + 0.5f * fsin (4.0 * t);
            for (int j = 0, n = countOf (2, 3.0f, u); j < n; ++j)
            {
                // Each ring expands over two thirds of a second and starts again, offset from the
                // others.
                const auto p = ffmod (0.3 * j + 1.5 * t, 1.0);
                const auto a = (1.0f - p) * (1.0f - p) * 0.15f * u * pulse;
                g.setColour (j % 2 == 0 ? rgb (0, 255, 80, a) : rgb (255, 60, 40, a * 0.7f));
                g.drawEllipse (circle (cx, cy, 60.0f * p + R + 10.0f), 1.0f);
            }
            g.setColour (rgb (0, 255, 80, 0.12f * u * pulse));
            g.fillEllipse (circle (cx, cy, 15.0f * u + 25.0f));
        }

        // Idle comet.
        if (M < 0.03f)
        {
            // The comet dims as M rises and disappears at 0.03, where the pulse rings have already
            // begun.
            const auto base = ((0.5f + 0.5f * fsin (3.5 * t)) * 0.35f + 0.15f) * (1.0f - 20.0f * M);
            const auto head = (float) (2.1 * t);
            const struct
            {
                float radius, scale;
                juce::Colour colour;
            } tails[] = { { Rr, 1.0f, rgb (0, 255, 80) }, { R, 0.3f, rgb (255, 220, 150) } };

            for (auto& tail : tails)
            {
                for (int i = 0; i < 20; ++i)
                {
                    const auto q = (float) i / 20.0f;
                    const auto a = (1.0f - q * q) * base * tail.scale;
                    if (a <= 0.01f)
                        continue;
                    g.setColour (tail.colour.withAlpha (juce::jmin (1.0f, a)));
                    // Each of the 20 segments covers 0.04 rad behind the head, fading with the
                    // square of its distance.
                    strokeArc (g, cx, cy, tail.radius, head - (float) (i + 1) * 0.04f, head - (float) i * 0.04f, 1.5f, true);
                }
            }
        }

        // Shock rings.
        if (M > 0.02f)
        {
            const auto spread = 280.0f * M + 120.0f;
            const double tau = t * G;
            // The count is 3 plus 40 M, so M 0.5 gives 23 rings.
            for (int j = 0, n = countOf (3, 40.0f, M); j < n; ++j)
            {
                const auto p = ffmod (0.3 * std::sin (0.7 * j) + 0.17 * j + tau, 0.5);
                // p covers 0..0.5 so e eases out from 0 to 1; the ring grows to spread + R + 8
                // while its alpha falls with (1 - e)^3.5.
                const auto e = 1.0f - std::pow (1.0f - 2.0f * p, 4.0f);
                const auto a = std::pow (1.0f - e, 3.5f) * (0.15f * M + 0.75f) * M;
                if (a > 0.008f)
                {
                    g.setColour (rgb (255, 0, 0, a));
                    g.drawEllipse (circle (cx, cy, spread * e + R + 8.0f), 5.0f * std::sin (3.14159f * e) + 1.2f + 4.0f * M);
                }
            }
        }

        // Rays.
        if (L > 0.1f)
        {
            // L 1 gives 24 + 48 = 72 rays, evenly spaced with a small wobble.
            const auto n = countOf (24, 48.0f, L3);
            const auto Lr = 150.0f * L4 + 40.0f;
            for (int i = 0; i < n; ++i)
            {
                const auto angle = 0.05f * L3 * fsin (0.1 * i + 2.0 * t) + (float) i * twoPi / (float) n;
                // Each ray grows over a 0.4 period of the G-scaled time and restarts, staggered by
                // 0.03 per ray.
                const auto p = ffmod (0.03 * i + t * G, 0.4) / 0.4f;
                const auto len = Lr * p;
                const auto r1 = R + 12.0f + 0.3f * len;
                const auto r2 = r1 + 0.7f * len;
                const auto c = std::cos (angle), s = std::sin (angle);
                g.setColour (rgb (255, 0, 0, std::pow (1.0f - p, 2.8f) * 0.5f * L3));
                g.drawLine ({ cx + c * r1, cy + s * r1, cx + c * r2, cy + s * r2 }, 2.0f * L3 + 0.5f);
            }
        }

        // Flash.
        if (M > 0.92f)
        {
            // v runs 0 to 1 over the last 0.08 of M, and its square drives the flash radius from
            // 120 to 180.
            const auto v = (M - 0.92f) / 0.08f;
            const auto u = v * v;
            const auto Rf = 60.0f * u + 120.0f;
            juce::ColourGradient flash (rgb (255, 240, 100, 0.05f * u), cx, cy, rgb (255, 180, 50, 0.0f), cx + Rf, cy, true);
            flash.addColour (0.4, rgb (255, 220, 80, 0.02f * u));
            g.setGradientFill (flash);
            g.fillEllipse (circle (cx, cy, Rf));

            for (int j = 0, n = countOf (1, 2.0f, u); j < n; ++j)
            {
                const auto p = ffmod (0.2 * j + 6.0 * t, 0.6) / 0.6f;
                g.setColour (rgb (255, 225, 40, (1.0f - p) * 0.08f * u));
                g.drawEllipse (circle (cx, cy, 0.8f * Rf * p + R), 2.0f * u + 1.5f);
            }
        }

        // Jitter.
        const auto jx = fsin (48.0 * t) * 5.0f * L;
        // The offset reaches 5 px at full low level; echo rings scale it up to 2.05 times, which
        // effectsReach allows for.
        const auto jy = fcos (51.0 * t) * 5.0f * L;

        // Echo rings.
        if (L > 0.18f)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Outer echoes are thrown further and drawn fainter.
                const auto s = 1.0f + 0.35f * (float) i;
                g.setColour (rgb (0, 255, 100, (1.0f - 0.22f * (float) i) * 0.6f * L));
                g.drawEllipse (circle (cx + jx * s, cy + jy * s, R + 6.0f * (float) i), 1.8f);
            }
        }

        // Ripples.
        if (L > 0.12f)
        {
            // Ripples shake with only 30% of the jitter.
            const auto rx = cx + 0.3f * jx, ry = cy + 0.3f * jy;
            const double tau2 = 0.8 * t * G;
            for (int j = 0, n = countOf (4, 10.0f, L3); j < n; ++j)
            {
                const auto p = ffmod (0.18 * j + tau2, 0.6) / 0.6f;
                const auto a = (1.0f - p) * (1.0f - p) * (1.0f - p) * (0.6f * L3 + 0.12f);
                g.setColour (j % 2 == 0 ? rgb (0, 255, 80, 0.8f * a) : rgb (255, 30, 20, a));
                g.drawEllipse (circle (rx, ry, (120.0f * L4 + 60.0f) * p + R + 15.0f), (1.0f - 0.6f * p) * (4.0f * L3 + 1.0f));
            }
        }

        // Core glow. Skipped when its alpha rounds to nothing: the same pixels.
        {
            // The ellipse is 2.2 times the radius while the gradient ends at 2 times, so the outer
            // band gets the gradient's transparent end colour.
            const auto rg = R + 8.0f + 70.0f * L4;
            const auto ag = 0.15f * T3 + 0.4f * L3;
            if (visible (ag))
            {
                juce::ColourGradient core (rgb (255, 0, 0, ag), cx, cy, rgb (180, 0, 0, 0.0f), cx + 2.0f * rg, cy, true);
                core.addColour (0.25, rgb (255, 0, 0, 0.5f * ag));
                g.setGradientFill (core);
                g.fillEllipse (circle (cx, cy, 2.2f * rg));
            }
        }

        // Lightning.
        if (L > 0.35f)
        {
            // u runs 0 to 1 between L 0.35 and 1, raising the bolt count from 4 to 13 and their
            // length.
            const auto u = (L - 0.35f) / 0.65f;
            const auto r0 = R + 35.0f;
            const auto intensity = 0.4f * u + 0.5f;
            for (int b = 0, n = countOf (4, 10.0f, u); b < n; ++b)
            {
                const auto a = 0.5f + 0.5f * fsin (47.3 * b + 35.0 * t);
                // The floor makes each bolt jump to a new angle in steps of 0.9 rad instead of
                // turning smoothly.
                const auto theta = 0.9f * (float) std::floor (b + (8.0 * u + 5.0) * t) + twoPi * a;
                const auto len = 100.0f * a + 200.0f * u + 80.0f;
                juce::Path bolt;
                bolt.startNewSubPath (cx + std::cos (theta) * r0, cy + std::sin (theta) * r0);
                // Three or four segments depending on a.
                const auto m = countOf (3, 2.0f, a);
                for (int i = 1; i <= m; ++i)
                {
                    const auto r = ((float) i / (float) m) * len + r0;
                    const auto s1 = fsin (17.3 * i + 31.7 * b + 89.3 * t);
                    const auto c = 6.0f * fcos (41.3 * i + 23.9 * b + 67.1 * t);
                    // The sideways wobble is divided by the radius so it stays about the same
                    // length out along the bolt.
                    const auto thetaK = theta + s1 * (12.0f * s1 + 8.0f) / r;
                    bolt.lineTo (cx + std::cos (thetaK) * r + std::cos (theta + 1.57f) * c,
                                 cy + std::sin (thetaK) * r + std::sin (theta + 1.57f) * c);
                }
                g.setColour (rgb (40, 80, 160, 0.4f * intensity));
                g.strokePath (bolt, juce::PathStrokeType (2.0f));
                g.setColour (rgb (120, 180, 255, 0.9f * intensity));
                g.strokePath (bolt, juce::PathStrokeType (0.8f));
            }
        }

        // Sparks.
        if (L > 0.65f)
        {
            // Sparks fade in over the last 0.35 of the low level; they share one colour per frame.
            const auto u2 = (L - 0.65f) / 0.35f;
            g.setColour (rgb (100, 160, 255, 0.3f * u2 + 0.4f));
            for (int s = 0, n = countOf (3, 5.0f, u2); s < n; ++s)
            {
                const auto a = 0.5f + 0.5f * fsin (67.9 * s + 41.3 * t);
                const auto theta = 1.1f * (float) std::floor (0.3 * s + 5.0 * t) + twoPi * a;
                const auto r0 = R + 38.0f;
                const auto len = 20.0f * a + 12.0f;
                juce::Path spark;
                spark.startNewSubPath (cx + std::cos (theta) * r0, cy + std::sin (theta) * r0);
                for (int i = 1; i <= 2; ++i)
                {
                    const auto r = 0.5f * (float) i * len + r0;
                    const auto thetaK = theta + 5.0f * fsin (19.1 * i + 29.3 * s + 83.7 * t) / r;
                    spark.lineTo (cx + std::cos (thetaK) * r, cy + std::sin (thetaK) * r);
                }
                g.strokePath (spark, juce::PathStrokeType (0.6f));
            }
        }

        // Crackles at the window edges.
        if (L > 0.88f)
        {
            const auto u3 = (L - 0.88f) / 0.12f;
            const auto len = 12.0f * u3 + 8.0f;
            const auto a = 0.4f * u3 + 0.3f;
            for (int e = 0, n = countOf (2, 4.0f, u3); e < n; ++e)
            {
                // The % 4 folds the value 4, reached when the sine is exactly 1, back to side 0;
                // sides run top, right, bottom, left.
                const auto side = ((int) ((0.5f + 0.5f * fsin (41.3 * e + 73.7 * t)) * 4.0f)) % 4;
                const auto pos = 0.5f + 0.5f * fsin (53.7 * e + 29.1 * t);
                const juce::Point<float> starts[] = { { pos * w, 0.0f }, { w, pos * h }, { pos * w, h }, { 0.0f, pos * h } };
                // Each crackle points inward from its edge.
                const juce::Point<float> directions[] = { { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, -1.0f }, { 1.0f, 0.0f } };
                const auto start = starts[side];
                const auto end = start + directions[side] * len;
                g.setColour (white (a));
                g.drawLine ({ start, end }, 1.0f);
                g.setColour (rgb (255, 200, 150, 0.6f * a));
                g.fillEllipse (end.x - 2.0f, end.y - 2.0f, 4.0f, 4.0f);
            }
        }
    }

    //==========================================================================
    void drawKnob (juce::Graphics& g, const SimpleViewPainter::Geometry& k, bool on, float blend)
    {
        const auto cx = k.cx, cy = k.cy, R = k.R, D = k.D;
        const auto top = cy - R, bottom = cy + R;

        g.setColour (black (0.5f));
        g.fillEllipse (circle (cx, cy + 3.0f, R + 5.0f));

        g.setGradientFill (linear (juce::Colour (0xff3d3d3d), cx, top - 5.0f, juce::Colour (0xff1a1a1a), cx, bottom + 5.0f, { { 0.2, 0xff454545 }, { 0.5, 0xff2a2a2a } }));
        g.fillEllipse (circle (cx, cy, R + 5.0f));
        g.setColour (juce::Colour (0xff606060));
        // The highlight arc sits on the body's rim, just inside its R + 5 edge.
        strokeArc (g, cx, cy, R + 4.0f, -0.75f * pi, -0.25f * pi, 1.5f, false);

        g.setColour (juce::Colour (0xff0a0a0a));
        g.drawEllipse (circle (cx, cy, R + 2.0f), 2.0f);

        g.setGradientFill (linear (juce::Colour (0xff383838), cx, top, juce::Colour (0xff181818), cx, bottom, { { 0.15, 0xff444444 }, { 0.4, 0xff303030 }, { 0.7, 0xff222222 } }));
        g.fillEllipse (circle (cx, cy, R));

        for (int i = 0; i < 12; ++i)
        {
            g.setColour (white (0.015f + 0.008f * (float) (i % 3)));
            // Twelve faint concentric rings from 0.1 D outward, brightness cycling over three
            // steps.
            g.drawEllipse (circle (cx, cy, 0.1f * D + 0.035f * D * (float) i), 0.5f);
        }

        const auto inner = circle (cx, cy, R - 8.0f);
        g.setColour (juce::Colour (0xff0e0e0e));
        g.drawEllipse (inner.expanded (1.0f), 1.5f);
        g.setGradientFill (linear (juce::Colour (0xff2a2a2a), cx, inner.getY(), juce::Colour (0xff161616), cx, inner.getBottom(), { { 0.3, 0xff323232 } }));
        g.fillEllipse (inner);

        {
            juce::Path specular;
            specular.addCentredArc (cx, cy - 0.12f * D, 0.35f * D, 0.15f * D, 0.0f, -0.85f * pi, -0.15f * pi, true);
            g.setGradientFill (juce::ColourGradient (white (0.12f), cx, cy - 0.35f * D, white (0.0f), cx, cy - 0.05f * D, false));
            g.strokePath (specular, juce::PathStrokeType (10.0f));

            juce::Path small;
            small.addCentredArc (cx - 0.15f * D, cy - 0.18f * D, 0.12f * D, 0.06f * D, 0.3f, -0.9f * pi, -0.3f * pi, true);
            g.setColour (white (0.08f));
            g.strokePath (small, juce::PathStrokeType (4.0f));
        }

        // Power symbol.
        const auto pr = 0.14f * D;
        // Angles run clockwise from 12 o'clock, so the arc leaves a 0.7 pi gap at the top where
        // the bar stands.
        const auto from = 0.35f * pi, to = 1.65f * pi;
        juce::Colour symbol;
        if (on)
        {
            g.setColour (rgb (0, 170, 34, 0.5f));
            strokeArc (g, cx, cy, pr + 4.0f, from, to, 8.0f, true);
            g.setColour (rgb (0, 255, 68, 0.7f));
            strokeArc (g, cx, cy, pr + 2.0f, from, to, 4.0f, true);
            symbol = juce::Colour (0xff00ff44);
        }
        else
        {
            g.setColour (juce::Colours::black);
            strokeArc (g, cx + 0.5f, cy + 0.5f, pr, from, to, 4.0f, true);
            symbol = juce::Colour (0xff1a1a1a);
        }
        g.setColour (symbol);
        strokeArc (g, cx, cy, pr, from, to, 2.5f, true);

        auto barColour = symbol;
        if (! on)
        {
            g.setColour (juce::Colour (0xff0a0a0a));
            g.drawLine ({ cx + 0.5f, cy - pr - 3.0f, cx + 0.5f, cy - pr + 0.126f * D + 1.0f }, 4.0f);
            barColour = juce::Colour (0xff505050);
        }
        g.setColour (barColour);
        g.drawLine ({ cx, cy - pr - 4.0f, cx, cy - pr + 0.126f * D }, 2.5f);

        g.setColour (juce::Colour (0xff4a4a4a));
        strokeArc (g, cx, cy, R - 0.5f, -0.65f * pi, -0.35f * pi, 0.8f, false);
        g.setColour (juce::Colour (0xff080808));
        strokeArc (g, cx, cy, R - 0.5f, 0.35f * pi, 0.65f * pi, 0.8f, false);

        if (on)
        {
            // Above blend 0.7 the ring warms from green toward gold: blend 1.0 gives green 200,
            // blend 0.8 gives 233.
            g.setColour (blend > 0.7f ? rgb (255, 200 + (int) (165.0f * (1.0f - blend)), 50, 0.3f) : rgb (0, 255, 68, 0.2f));
            g.drawEllipse (circle (cx, cy, R - 2.0f), 1.2f);
        }
    }

    //==========================================================================
    void drawTrack (juce::Graphics& g, const SimpleViewPainter::Frame& f, const SimpleViewPainter::Geometry& k)
    {
        const auto blend = f.blend;
        // The same width the slider gets in SimpleView::resized, so the painted track sits under
        // the invisible slider.
        const auto sw = std::min (250.0f, 0.75f * f.width);
        const auto ty = k.cy + k.R + 50.0f;
        const juce::Rectangle<float> track (k.cx - sw / 2.0f, ty - 8.0f, sw, 16.0f);
        const auto left = track.getX(), right = track.getRight();

        g.setColour (black (0.5f));
        g.fillRoundedRectangle (track.translated (1.0f, 2.0f), 8.0f);

        g.setGradientFill (linear (juce::Colour (0xff1a1a1a), left, ty, juce::Colour (0xff3a3020), right, ty, { { 0.5, 0xff252520 } }));
        g.fillRoundedRectangle (track, 8.0f);
        g.setColour (black (0.3f));
        g.drawRoundedRectangle (track.reduced (1.0f), 7.0f, 1.0f);

        // The thumb moves linearly across the track: blend 0.5 at width 210 puts it 105 px from
        // the left end.
        const auto thumbX = left + sw * blend;
        if (blend > 0.01f)
        {
            const auto end = rgb (180 + (int) (75.0f * blend), 130 + (int) (85.0f * blend), 30 + (int) (20.0f * blend));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1a1a), left, ty, end, thumbX, ty, false));
            // Below blend 0.01 no fill is drawn, leaving only the dark track.
            g.fillRoundedRectangle (track.withRight (thumbX), 8.0f);
        }

        const auto thumb = circle (thumbX, ty, 13.0f);
        g.setColour (black (0.5f));
        g.fillEllipse (thumb.translated (1.0f, 2.0f));
        // The thumb colour runs from (30, 30, 30) at blend 0 to (255, 215, 60) at blend 1.
        const auto c = rgb (30 + (int) (225.0f * blend), 30 + (int) (185.0f * blend), 30 + (int) (30.0f * blend));
        g.setGradientFill (juce::ColourGradient (c.brighter (0.3f), thumbX, thumb.getY(), c.darker (0.3f), thumbX, thumb.getBottom(), false));
        g.fillEllipse (thumb);
        g.setColour (white (0.15f * blend + 0.1f));
        g.fillEllipse (thumb.reduced (5.2f).translated (0.0f, -2.6f));
        g.setColour (black (0.3f));
        g.drawEllipse (thumb, 1.0f);

        const juce::Font captionFont (10.0f, juce::Font::bold);
        SimpleViewPainter::drawOutlinedText (g, "ORIGINAL", { (int) (left - 10.0f), (int) (ty + 12.0f), 60, 14 }, captionFont, juce::Colour (0xff909090));
        SimpleViewPainter::drawOutlinedText (g, "MAX", { (int) (right - 50.0f), (int) (ty + 12.0f), 60, 14 }, captionFont, juce::Colour (0xffd4a020));
    }
} // namespace

//==============================================================================
SimpleViewPainter::Geometry::Geometry (float width, float height)
    : cx (width / 2.0f)
    , cy (height / 2.0f - 15.0f)
    , D (std::min (150.0f, width / 2.0f))
    , R (D / 2.0f)
    , Rr (R + 30.0f)
{
}

void SimpleViewPainter::paintBackground (juce::Graphics& g, float width, float height)
{
    const juce::Rectangle<float> bounds (width, height);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRect (bounds);
    // A radial darkening from the centre out to the corners.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), bounds.getCentreX(), bounds.getCentreY(), black (0.3f), 0.0f, 0.0f, true));
    g.fillRect (bounds);
}

void SimpleViewPainter::paintBezel (juce::Graphics& g, const Frame& f)
{
    drawBezel (g, Geometry (f.width, f.height));
}

void SimpleViewPainter::paintTicks (juce::Graphics& g, const Frame& f)
{
    drawTicks (g, Geometry (f.width, f.height), Levels (f).L);
}

void SimpleViewPainter::paintEffects (juce::Graphics& g, const Frame& f)
{
    if (f.isOn())
        drawEffects (g, f, Geometry (f.width, f.height), Levels (f));
}

void SimpleViewPainter::paintKnobAndTrack (juce::Graphics& g, const Frame& f)
{
    const Geometry k (f.width, f.height);
    drawKnob (g, k, f.isOn(), f.blend);
    drawTrack (g, f, k);
}

void SimpleViewPainter::paintPicture (juce::Graphics& g, const Frame& f)
{
    // The background is left out so a caller can draw it outside any transform.
    paintBezel (g, f);
    paintTicks (g, f);
    paintEffects (g, f);
    paintKnobAndTrack (g, f);
}

float SimpleViewPainter::effectsReach (const Frame& f)
{
    const Geometry k (f.width, f.height);
    const Levels lv (f);
    const auto R = k.R, L = lv.L, M = lv.M, L3 = lv.L3, L4 = lv.L4;

    // The bezel with its shadow, the comet and the ticks.
    auto reach = k.Rr + 9.0f;
    if (! f.isOn())
        return reach;
    if (L > 0.88f)
        return -1.0f; // crackles along the window edges

    // The largest jitter offset, from the outermost echo ring's 2.05 scale.
    const auto jitter = 5.0f * L * 2.05f;
    if (M > 0.1f)
    {
        const auto u = (M - 0.1f) * 2.5f;
        reach = std::max (reach, 70.0f * u * u + 35.0f);
    }
    if (M >= 0.02f && M < 0.12f)
        reach = std::max (reach, R + 71.0f);
    if (M > 0.02f)
        reach = std::max (reach, 280.0f * M + 120.0f + R + 8.0f + 3.1f + 2.0f * M);
    if (L > 0.1f)
        reach = std::max (reach, R + 12.0f + 150.0f * L4 + 40.0f + 2.0f * L3 + 0.5f);
    if (M > 0.92f)
    {
        const auto v = (M - 0.92f) / 0.08f;
        const auto u = v * v;
        const auto Rf = 60.0f * u + 120.0f;
        reach = std::max (reach, std::max (Rf, 0.8f * Rf + R + 2.0f * u + 1.5f));
    }
    if (L > 0.18f)
        reach = std::max (reach, R + 18.0f + jitter + 1.0f);
    if (L > 0.12f)
        reach = std::max (reach, 120.0f * L4 + 60.0f + R + 15.0f + jitter + 2.5f * L3 + 1.0f);
    if (visible (0.15f * lv.T3 + 0.4f * L3))
        reach = std::max (reach, 2.2f * (R + 8.0f + 70.0f * L4));
    if (L > 0.35f)
    {
        const auto u = (L - 0.35f) / 0.65f;
        // The bolt's start radius, its longest length and its sideways allowances, taken together.
        reach = std::max (reach, R + 35.0f + 100.0f + 200.0f * u + 80.0f + 6.0f + 20.0f + 2.0f);
    }
    if (L > 0.65f)
        reach = std::max (reach, R + 38.0f + 32.0f + 6.0f);

    // Anti-aliased edges reach a pixel further.
    return reach + 2.0f;
}

juce::Path SimpleViewPainter::makeTitlePath (float width)
{
    const auto font = juce::Font (28.0f, juce::Font::bold).withExtraKerningFactor (0.25f);
    const juce::String title ("TORVELIN");
    juce::GlyphArrangement glyphs;
    // Centred using the rounded-up string width, with the baseline at y 38, inside the 50-pixel
    // title strip.
    glyphs.addLineOfText (font, title, (width - std::ceil (font.getStringWidthFloat (title))) / 2.0f, 38.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

void SimpleViewPainter::paintTitle (juce::Graphics& g, float w, const juce::Path& path)
{
    g.setColour (juce::Colours::black);
    g.strokePath (path, juce::PathStrokeType (5.0f));
    g.setColour (rgb (255, 252, 240, 0.2f));
    g.strokePath (path, juce::PathStrokeType (4.0f));
    g.setColour (black (0.7f));
    g.fillPath (path, juce::AffineTransform::translation (1.5f, 2.0f));
    g.setColour (juce::Colour (0xff1a0a00));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, 0.6f));

    // The metal gradient spans the letters' height, from y 16 to 42.
    juce::ColourGradient metal (juce::Colour (0xfffffadc), 0.0f, 16.0f, juce::Colour (0xffa0823c), 0.0f, 42.0f, false);
    for (auto [pos, argb] : { std::pair<double, juce::uint32> { 0.12, 0xfff6eead }, { 0.3, 0xffdcc878 }, { 0.5, 0xffc1ac51 }, { 0.7, 0xffb49646 }, { 0.85, 0xffc8af64 } })
        metal.addColour (pos, juce::Colour (argb));
    g.setGradientFill (metal);
    g.fillPath (path);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        // The bands and lines below span the full width but only show inside the letters.
        g.reduceClipRegion (path);

        const auto band = [&g, w] (float y, float height, juce::Colour c1, float y1, juce::Colour c2, float y2)
        {
            g.setGradientFill (juce::ColourGradient (c1, 0.0f, y1, c2, 0.0f, y2, false));
            g.fillRect (juce::Rectangle<float> (0.0f, y, w, height));
        };
        const auto line = [&g, w] (float y, float height, juce::Colour c)
        {
            g.setColour (c);
            g.fillRect (juce::Rectangle<float> (0.0f, y, w, height));
        };

        band (14.0f, 8.0f, rgb (232, 128, 31, 0.45f), 16.0f, juce::Colours::transparentBlack, 22.0f);
        band (34.0f, 10.0f, juce::Colours::transparentBlack, 36.0f, rgb (100, 60, 20, 0.5f), 42.0f);
        band (14.0f, 7.0f, juce::Colours::white, 16.0f, white (0.0f), 21.0f);
        line (18.0f, 1.5f, rgb (255, 255, 240, 0.6f));
        line (21.0f, 1.0f, rgb (255, 250, 200, 0.4f));
        line (24.0f, 1.0f, rgb (255, 245, 180, 0.35f));
        line (28.0f, 2.0f, rgb (120, 90, 40, 0.25f));
        line (34.0f, 1.0f, rgb (255, 240, 180, 0.3f));
        line (39.0f, 1.5f, rgb (255, 250, 220, 0.45f));
        band (16.0f, 10.0f, rgb (255, 255, 240, 0.5f), 17.0f, rgb (255, 255, 240, 0.0f), 25.0f);
        band (34.0f, 9.0f, juce::Colours::transparentBlack, 36.0f, rgb (220, 190, 120, 0.4f), 41.0f);
    }

    g.setColour (rgb (21, 8, 0, 0.75f));
    g.strokePath (path, juce::PathStrokeType (0.5f));
    g.setColour (rgb (255, 255, 240, 0.35f));
    g.strokePath (path, juce::PathStrokeType (0.4f), juce::AffineTransform::translation (0.0f, -0.3f));
}

juce::Rectangle<int> SimpleViewPainter::modeTextBounds (float w, float h)
{
    // At 280 by 420: 63 + 147.5 + 130 gives y 340, the same bounds SimpleView::resized gives the
    // mode label.
    const auto y = (int) (std::min (130.0f, 0.45f * w) * 0.5f + (h - 125.0f) * 0.5f + 130.0f);
    return { 20, y, (int) w - 40, 25 };
}

void SimpleViewPainter::paintModeText (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, juce::Colour colour)
{
    drawOutlinedText (g, text, bounds, juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.15f), colour);
}

void SimpleViewPainter::paintBusyOverlay (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // An 80% dark veil; the status label and Cancel button are child components drawn above it.
    g.setColour (rgb (10, 10, 10, 0.8f));
    g.fillRect (bounds);
}

void SimpleViewPainter::drawOutlinedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, const juce::Font& font, juce::Colour colour)
{
    // One arrangement drawn 25 times is far cheaper than laying the text out
    // for every offset.
    juce::GlyphArrangement glyphs;
    // Text too long for the box is cut short with an ellipsis, then centred in it.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) box.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) box.getX(), (float) box.getY(), (float) box.getWidth(), (float) box.getHeight(), juce::Justification::centred);

    g.setColour (juce::Colours::black);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (dx != 0 || dy != 0)
                glyphs.draw (g, juce::AffineTransform::translation ((float) dx, (float) dy));

    g.setColour (colour);
    glyphs.draw (g);
}
