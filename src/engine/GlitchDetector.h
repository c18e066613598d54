#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** One click or dropout seen on the output. */
struct GlitchEvent
{
    enum class Type
    {
        click,
        dropout
    };

    int64_t position = 0; // samples from the detector's first block
    int channel = 0;
    float magnitude = 0.0f; // a click: the size of the jump; a dropout: its length in ms
    Type type = Type::click;

    const char* getTypeName() const noexcept { return type == Type::click ? "click" : "dropout"; }
};

/** Watches the first two output channels for clicks (large jumps between
    neighbouring samples) and dropouts (silent stretches after a warm-up), and
    formats a one-off report of what it saw.

    Built on the message thread, then used only by the audio thread: process()
    and writeReport() never allocate. Only the last kRecentEvents events are
    kept, which is all the report lists; the click interval needs only the first
    and last click, since the mean of consecutive gaps telescopes to
    (last - first) / (clicks - 1).
*/
class GlitchDetector
{
public:
    static constexpr int kRecentEvents = 10;

    explicit GlitchDetector (double sampleRate);

    /** [audio thread] Examines one block of the output. outputs may hold null channels. */
    void process (const float* const* outputs, int numOutputChannels, int numSamples) noexcept;

    /** [audio thread] Writes the report, its lines ending in "\r\n", into dest
        (always terminated) and returns its length. */
    size_t writeReport (char* dest, size_t capacity) const noexcept;

    int64_t getCallbacks() const noexcept { return callbacks; }
    int getClicks() const noexcept { return clicks; }
    int getDropouts() const noexcept { return dropouts; }
    int64_t getNumEvents() const noexcept { return numEvents; }
    double getAverageRms() const noexcept;
    float getMaxRms() const noexcept { return maxRms; }
    float getMinRms() const noexcept { return minRms; }

    /** The recorded events still kept, oldest first; index 0 .. getNumRecentEvents() - 1. */
    int getNumRecentEvents() const noexcept;
    const GlitchEvent& getRecentEvent (int index) const noexcept;

    const double sampleRate;
    const float clickThreshold = 0.5f;
    const float silenceThreshold = 0.0005f;
    const int minDropoutSamples = 16;
    const int warmupCallbacks = 50;

private:
    void record (const GlitchEvent&) noexcept;

    std::array<float, 2> lastSample { 0.0f, 0.0f };
    std::array<GlitchEvent, kRecentEvents> recent {};
    int64_t numEvents = 0;
    int64_t callbacks = 0;
    int clicks = 0;
    int dropouts = 0;
    bool inSilence = false;
    int64_t silenceStart = 0;
    int64_t lastClickPos = -10000;
    int64_t firstClickPos = 0;
    double rmsSum = 0.0;
    float maxRms = 0.0f;
    float minRms = 1.0f;
};
