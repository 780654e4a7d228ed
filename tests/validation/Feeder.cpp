/*
 * Cuts a Signal into blocks, runs each through the processor in place, and measures or keeps the
 * result.
 */
#include "validation/Feeder.h"

#include <algorithm>
#include <iterator>

namespace validation
{
Feeder::Feeder (juce::AudioProcessor& p, int numChannels)
    : processor (p), channels (numChannels), buffer (numChannels, 4097)
{
}

const juce::AudioBuffer<float>& Feeder::process (Signal& signal, int n)
{
    if (n > buffer.getNumSamples())
        buffer.setSize (channels, n);
    // A view into `buffer`, not a copy: the returned samples last only until the next call
    // overwrites them.
    block = juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, n);
    signal.fill (block);
    processor.processBlock (block, midi);
    midi.clear();
    return block;
}

OutputStats Feeder::run (Signal& signal, long long total, int blockSize, std::vector<float>* keep)
{
    OutputStats stats;
    for (long long done = 0; done < total;)
    {
        // The last block is cut short: 1000 samples in blocks of 512 go as 512 and 488.
        const auto n = (int) std::min<long long> (blockSize, total - done);
        const auto& out = process (signal, n);
        stats.add (out);
        if (keep != nullptr)
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    keep->push_back (out.getSample (ch, i));
        done += n;
    }
    return stats;
}

int VaryingBlocks::next()
{
    if (random.nextInt (12) == 0)
        return 0;
    // Draws again until a size fits; a `prepared` of at least 1 ends the loop, as 1 is among the
    // sizes.
    for (;;)
        if (const auto n = blockSizes[random.nextInt ((int) std::size (blockSizes))]; largerAllowed || n <= prepared)
            return n;
}
} // namespace validation
