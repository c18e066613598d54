#include "gui/WindowPlacement.h"

#include <optional>

namespace
{
    const juce::Identifier placeKey ("windowPlacementPlace");
    const juce::Identifier frameKey ("windowPlacementFrame");

    juce::var toVar (juce::BorderSize<int> b)
    {
        return juce::Array<juce::var> { b.getTop(), b.getLeft(), b.getBottom(), b.getRight() };
    }

    juce::BorderSize<int> frameFrom (const juce::var& v)
    {
        if (auto* a = v.getArray(); a != nullptr && a->size() == 4)
            return { (int) (*a)[0], (int) (*a)[1], (int) (*a)[2], (int) (*a)[3] };
        return {};
    }

    /** The frame the window's native window knows of, if any. */
    std::optional<juce::BorderSize<int>> knownFrame (juce::Component& window)
    {
        if (auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return *frame;
        return std::nullopt;
    }
} // namespace

namespace WindowPlacement
{
    void rememberPlace (juce::Component& window)
    {
        auto& properties = window.getProperties();
        const auto frame = knownFrame (window);

        // A new native window that the window manager has not framed yet has
        // not been placed yet either: its place is still the one asked for.
        const auto framedBefore = properties.contains (frameKey) && ! frameFrom (properties[frameKey]).isEmpty();
        if (! frame && framedBefore && properties.contains (placeKey))
            return;

        properties.set (placeKey, window.getBounds().toString());
        if (frame)
            properties.set (frameKey, toVar (*frame));
    }

    void restorePlace (juce::Component& window)
    {
        const auto& properties = window.getProperties();
        auto target = window.getBounds();
        if (properties.contains (placeKey))
            target.setPosition (juce::Rectangle<int>::fromString (properties[placeKey].toString()).getPosition());

        const auto known = knownFrame (window);
        const auto frame = properties.contains (frameKey) ? frameFrom (properties[frameKey]) : known.value_or (juce::BorderSize<int>());
        target = wholeOnScreen (target, frame);

        // The native window asks for its place less the frame it knows of; a
        // new one knows none yet, so it is asked for the difference.
        const auto asked = known.value_or (juce::BorderSize<int>());
        window.setBounds (target.translated (asked.getLeft() - frame.getLeft(), asked.getTop() - frame.getTop()));
    }

    juce::Rectangle<int> wholeOnScreen (juce::Rectangle<int> bounds, juce::BorderSize<int> frame)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (bounds));
        if (display == nullptr)
            return bounds;
        return wholeWithin (bounds, frame, display->userArea);
    }

    juce::Rectangle<int> wholeWithin (juce::Rectangle<int> bounds, juce::BorderSize<int> frame, juce::Rectangle<int> area)
    {
        const auto outer = frame.addedTo (bounds);
        const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX());
        const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY());
        return bounds.withPosition (x + frame.getLeft(), y + frame.getTop());
    }
} // namespace WindowPlacement
