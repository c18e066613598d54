/*
 * Checks the simulated endpoint bus. Writers add planar float blocks, each at its own write
 * position, and consume mixes all writers up to the play position into the output and then
 * advances that position once for all of them. The second test calls write and consume in lockstep
 * and checks that the bus's recording keeps only the newest contiguous samples, within the limit
 * passed to the constructor.
 */
#include "platform/sim/EndpointBus.h"

#include <gtest/gtest.h>

using platform::sim::EndpointBus;

TEST (EndpointBus, MixesWritersAtTheirOwnPositionsAndConsumesOnce)
{
    EndpointBus bus (100000);
    const auto a = bus.addWriter();
    const auto b = bus.addWriter();

    std::vector<float> ones (256, 1.0f), twos (128, 2.0f);
    const float* planesA[] = { ones.data() };
    const float* planesB[] = { twos.data() };

    bus.write (a, planesA, 1, 256);
    bus.write (b, planesB, 1, 128);
    // Padding is how far each writer has written ahead of the play position: 256 for a and 128 for
    // b.
    EXPECT_EQ (bus.getPadding (a), 256);
    EXPECT_EQ (bus.getPadding (b), 128);

    juce::AudioBuffer<float> out (2, 256);
    bus.consume (out.getArrayOfWritePointers(), 2, 256);
    // Sample 0 sums a's 1 and b's 2. The single written plane also reaches channel 1 of the
    // two-channel output.
    EXPECT_EQ (out.getSample (1, 0), 3.0f);   // both streams mixed
    EXPECT_EQ (out.getSample (1, 200), 1.0f); // only the longer one
    EXPECT_EQ (bus.getPadding (a), 0);

    // A writer that fell behind starts again at the play position, not in the past.
    bus.write (b, planesB, 1, 128);
    // After the first consume the play position is 256, while b had stopped at 128. Its new block
    // lands at 256, so sample 0 of this consume reads 2.
    bus.consume (out.getArrayOfWritePointers(), 2, 128);
    EXPECT_EQ (out.getSample (0, 0), 2.0f);
}

TEST (EndpointBus, RecordingKeepsTheNewestAudioWithinItsLimit)
{
    EndpointBus bus (1000);
    const auto w = bus.addWriter();
    std::vector<float> block (300);
    float next = 0;

    for (int i = 0; i < 10; ++i)
    {
        for (auto& s : block)
            s = next++;
        const float* planes[] = { block.data() };
        bus.write (w, planes, 1, 300);
        // Consuming with no outputs and zero channels still advances the bus, so each round's 300
        // samples can reach the recording.
        bus.consume (nullptr, 0, 300);
    }

    const auto rec = bus.getRecording();
    ASSERT_GT (rec.getNumSamples(), 0);
    ASSERT_LE (rec.getNumSamples(), 1000);
    const auto n = rec.getNumSamples();
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (rec.getSample (0, i), next - (float) n + (float) i) << i; // contiguous, ending with the last sample
}
