#include "Render.h"

#include <cmath>
#include <deque>

namespace orvex::render
{
namespace
{
// Blocks after the input whose samples are all below -90 dBFS, kept back until sound returns
// (then written, unchanged) or the tail ends (then dropped). A copy, not a view: the working
// buffer is overwritten by the next block.
class HeldTail
{
public:
    HeldTail (int channels, int capacity) : audio (channels, capacity) {}

    bool hasRoomFor (int numSamples) const noexcept { return held + numSamples <= audio.getNumSamples(); }

    void hold (const juce::AudioBuffer<float>& block, int numSamples)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, held, block, ch, 0, numSamples);
        held += numSamples;
    }

    // Writes what is held, in order.
    template <typename Write>
    void release (Write&& write)
    {
        if (held > 0)
            write (audio, held);
        held = 0;
    }

private:
    juce::AudioBuffer<float> audio;
    int held = 0;
};

// The peak level of the output's last `span` frames, block by block: the blocks that could
// still hold the loudest sample, in order, each no louder than the one before.
class RecentPeak
{
public:
    explicit RecentPeak (juce::int64 spanFrames) : span (spanFrames) {}

    void add (juce::int64 blockEnd, float peak)
    {
        while (! blocks.empty() && blocks.back().peak <= peak)
            blocks.pop_back();
        blocks.push_back ({ blockEnd, peak });
        while (blocks.front().end <= blockEnd - span)
            blocks.pop_front();
    }

    float get() const noexcept { return blocks.empty() ? 0.0f : blocks.front().peak; }

private:
    struct Block
    {
        juce::int64 end;
        float peak;
    };
    juce::int64 span;
    std::deque<Block> blocks;
};

// Runs silence through the processor until the tape's speed has glided to the one the delay
// asks for, so that the input's echoes are timed and pitched right from its first sample.
// One-sample blocks: the glide counts blocks, not samples, whatever the block size.
void settleTape (DelaysAudioProcessor& processor, int channels)
{
    juce::AudioBuffer<float> silence (channels, 1);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4 * TapeLoop::speedGlideBlocks; ++block)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        if (processor.isTapeUpToSpeed())
            break;
    }
}

juce::int64 clippedIn (const juce::AudioBuffer<float>& audio, int numSamples)
{
    juce::int64 clipped = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* x = audio.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            clipped += std::abs (x[i]) > 1.0f ? 1 : 0;
    }
    return clipped;
}

// The last sample of the block above -90 dBFS, or -1.
int lastLoudSample (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (int i = numSamples; --i >= 0;)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (std::abs (audio.getSample (ch, i)) > quietLevel)
                return i;
    return -1;
}
} // namespace

juce::int64 tailLimitFrames (const RenderPlan& plan, double sampleRate)
{
    return (juce::int64) std::llround (sampleRate * (plan.tailSeconds ? *plan.tailSeconds : defaultTailLimitSeconds));
}

RenderResult renderAudio (DelaysAudioProcessor& processor, InputFile& input, OutputFile& output, const RenderPlan& plan,
                          Progress& progress)
{
    auto& reader = *input.reader;
    const auto channels = (int) reader.numChannels;
    const auto rate = reader.sampleRate;
    const auto block = plan.blockSize;

    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    if (! plan.spinUp)
        settleTape (processor, channels);

    const auto inputLength = input.frames;
    const auto maxTail = tailLimitFrames (plan, rate);
    // Without --tail: stop once nothing has been above -90 dBFS for longer than any echo takes.
    const auto silenceToStop = (juce::int64) (rate * (DelaysAudioProcessor::longestDelayMs / 1000.0 + 0.1));

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    HeldTail held (channels, (int) silenceToStop + 2 * block);
    RenderResult result;
    const auto write = [&] (const juce::AudioBuffer<float>& audio, int numSamples) {
        output.write (audio, numSamples);
        result.framesWritten += numSamples;
        if (plan.countClipping)
            result.clippedSamples += clippedIn (audio, numSamples);
    };

    RecentPeak recent (silenceToStop);
    juce::int64 position = 0, lastLoud = -1;
    for (;;)
    {
        const auto tailDone = position - inputLength;
        if (tailDone >= maxTail)
        {
            // Stopped by the limit, not by the echoes fading: say how loud they still are.
            if (! plan.tailSeconds && recent.get() > quietLevel)
                result.echoesLeftAtLimit = recent.get();
            break;
        }
        if (! plan.tailSeconds && position >= inputLength)
        {
            const auto quietFor = lastLoud >= 0 ? position - lastLoud : tailDone;
            if (quietFor > silenceToStop)
                break;
        }

        const auto n =
            (int) std::min<juce::int64> (block, position < inputLength ? inputLength - position : maxTail - tailDone);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        view.clear();
        if (position < inputLength)
            reader.read (&view, 0, n, position, true, channels > 1);
        processor.processBlock (view, midi);

        const auto loudAt = lastLoudSample (view, n);
        if (plan.tailSeconds || position < inputLength || loudAt >= 0 || ! held.hasRoomFor (n))
        {
            held.release (write);
            write (view, n);
        }
        else
            held.hold (view, n);

        if (loudAt >= 0)
            lastLoud = position + loudAt;
        position += n;
        recent.add (position, view.getMagnitude (0, n));
        progress.update (position);
    }
    return result;
}
} // namespace orvex::render
