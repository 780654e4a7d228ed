/*
 * Judges a contender by sending a noise burst through it and comparing what comes out with what
 * went in. The null is compared sample by sample, while for a delay each channel is searched for
 * its echo on its own. The contender is prepared first, so audio from earlier runs does not count.
 */
#include "SoundCheck.h"

#include "EchoCheck.h"
#include "Signals.h"

namespace orvex_peers
{
namespace
{
// Some delays glide to their time from where they start; a second of silence lets them get there.
constexpr double leadIn = 1.0;

juce::AudioBuffer<float> run (HostedContender& hosted, const juce::AudioBuffer<float>& input)
{
    // Processing overwrites its buffer, so it works on a copy and the input stays intact for the
    // comparison.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int position = 0; position < output.getNumSamples(); position += blockSize)
    {
        const auto n = std::min (blockSize, output.getNumSamples() - position);
        // This block refers to the output's own samples at `position`, so results land in place;
        // the last one may be shorter than `blockSize`.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, position, n);
        hosted.process (block, midi);
    }
    return output;
}
} // namespace

juce::String checkSound (HostedContender& hosted, const Contender& contender, double delayMs, juce::String& problem)
{
    const auto input = burstSignal (leadIn, delayMs);
    hosted.prepare();
    const auto output = run (hosted, input.audio);

    if (contender.isNull)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (output.getSample (ch, i) - input.audio.getSample (ch, i)));
        if (largest > 1.0e-6f)
            problem = "output differs from the input by up to " + juce::String (largest);
        return "output - input: largest difference " + juce::String (largest);
    }

    juce::String found;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Both pointers start at the burst, not at the start of the buffer, so the lead-in does
        // not count towards the measured delay.
        const auto echo = findEcho (input.audio.getReadPointer (ch, input.burstStart), input.burstLength,
                                    output.getReadPointer (ch, input.burstStart),
                                    output.getNumSamples() - input.burstStart, delayMs, sampleRate);
        found << (ch == 0 ? "L" : "; R") << " echo at " << juce::String (echo.delayMs, 2) << " ms, "
              << juce::String (echo.echoDb, 1) << " dB, "
              << (echo.dryDb < -150.0 ? juce::String ("no dry")
                                      : "dry " + juce::String (juce::roundToInt (echo.dryDb)) + " dB")
              << ", 2nd/1st " << juce::String (echo.secondOverFirst, 2);
        // Only the first problem is kept, so a fault on the left hides one on the right, though
        // the returned line describes both channels.
        if (const auto why = echoProblem (echo, delayMs); why.isNotEmpty() && problem.isEmpty())
            problem = juce::String (ch == 0 ? "left: " : "right: ") + why;
    }
    return found;
}
} // namespace orvex_peers
