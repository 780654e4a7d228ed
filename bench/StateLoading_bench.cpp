#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "processor/DelaysAudioProcessor.h"
#include "processor/StateBlock.h"

#include <juce_events/juce_events.h>

// Loading hostile state blocks: 100 000 blocks of up to 1 MB, random, mutated from a real
// state, or built to be costly (deep nesting, thousands of distinct element and attribute
// names, long values), each handed to the processor. Reports the mean and the slowest time per
// block and the resident memory before and after the run.
namespace
{
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The blocks are built in buffers kept for the whole run, so that the benchmark's own
// allocations do not move the resident memory it measures.
struct BlockMaker
{
    BlockMaker()
    {
        text.reserve (3 << 20);
        block.ensureSize (3 << 20);
    }

    void finish()
    {
        const auto size = (juce::uint32) text.size();
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        for (int i = 0; i < 4; ++i)
        {
            bytes[i] = (juce::uint8) (orvex::stateBlock::magic >> (8 * i));
            bytes[4 + i] = (juce::uint8) (size >> (8 * i));
        }
        std::memcpy (bytes + 8, text.data(), text.size());
        bytes[8 + text.size()] = 0;
        blockSize = (int) text.size() + 9;
    }

    // A block of about `size` bytes whose text is costly to read.
    void costly (juce::Random& random, size_t size)
    {
        text = "<DelaysAudioProcessor>";
        switch (random.nextInt (4))
        {
        case 0: // deep nesting
        {
            const auto depth = size / 7;
            for (size_t i = 0; i < depth; ++i)
                text += "<a>";
            for (size_t i = 0; i < depth; ++i)
                text += "</a>";
            break;
        }
        case 1: // distinct names, each a new string to anything that keeps names
            while (text.size() < size)
            {
                char element[64];
                std::snprintf (element, sizeof (element), "<e%d a%d=\"1\"/>", random.nextInt(), random.nextInt());
                text += element;
            }
            break;
        case 2: // many parameters, all with an unknown id
            while (text.size() < size)
            {
                char element[64];
                std::snprintf (element, sizeof (element), "<PARAM id=\"x%d\" value=\"0.5\"/>", random.nextInt (1000));
                text += element;
            }
            break;
        default: // one long value
            text += "<PARAM id=\"wet\" value=\"";
            text.append (size, '7');
            text += "\"/>";
            break;
        }
        text += "</DelaysAudioProcessor>";
        finish();
    }

    void mutated (juce::Random& random, const juce::MemoryBlock& seed)
    {
        std::memcpy (block.getData(), seed.getData(), seed.getSize());
        blockSize = (int) seed.getSize();
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        switch (random.nextInt (3))
        {
        case 0:
            for (int k = random.nextInt (8) + 1; --k >= 0;)
                bytes[random.nextInt (blockSize)] ^= (juce::uint8) random.nextInt (256);
            break;
        case 1:
            blockSize = random.nextInt (blockSize);
            break;
        default: // random bytes behind a valid header, up to 64 KB
            blockSize = random.nextInt (65536) + 9;
            for (int i = 8; i < blockSize; ++i)
                bytes[i] = (juce::uint8) random.nextInt (256);
            break;
        }
    }

    std::string text;
    juce::MemoryBlock block;
    int blockSize = 0;
};
} // namespace

static void BM_LoadHostileStateBlocks (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce; // the parameter tree posts its updates to it
    DelaysAudioProcessor processor;
    juce::MemoryBlock seed;
    processor.getStateInformation (seed);
    constexpr int blocks = 100000;

    for (auto _ : state)
    {
        juce::Random random (1);
        BlockMaker maker;
        // One of each kind first, so that what any load keeps for good is counted before.
        for (int i = 0; i < 8; ++i)
        {
            maker.costly (random, 1 << 20);
            processor.loadState (maker.block.getData(), maker.blockSize);
        }
        const auto before = residentMegabytes();

        double total = 0.0, slowest = 0.0;
        for (int i = 0; i < blocks; ++i)
        {
            if (i % 100 == 0)
                maker.costly (random, (size_t) random.nextInt (1 << 20) + 1);
            else
                maker.mutated (random, seed);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (processor.loadState (maker.block.getData(), maker.blockSize));
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            total += seconds;
            slowest = std::max (slowest, seconds);
        }
        const auto after = residentMegabytes();

        state.SetIterationTime (total);
        state.counters["blocks"] = blocks;
        state.counters["mean_us_per_block"] = total / blocks * 1.0e6;
        state.counters["slowest_ms"] = slowest * 1.0e3;
        state.counters["rss_before_MB"] = before;
        state.counters["rss_after_MB"] = after;
        state.counters["rss_growth_MB"] = after - before;
    }
}
BENCHMARK (BM_LoadHostileStateBlocks)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
