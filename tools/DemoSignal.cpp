// Writes a short demo phrase (plucked notes, then silence for the echoes) as a WAV file,
// the input of the demo that ./orvex run renders when there is no display.
//   orvex-demo-signal OUT.wav

#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: orvex-demo-signal OUT.wav" << '\n';
        return 2;
    }

    constexpr double rate = 48000.0;
    const double notes[] = { 220.0, 277.18, 329.63, 440.0, 329.63, 277.18 }; // an A major arpeggio
    const auto noteLength = (int) (0.25 * rate);
    juce::AudioBuffer<float> audio (2, noteLength * (int) std::size (notes) + (int) (2.0 * rate));
    audio.clear();
    for (size_t n = 0; n < std::size (notes); ++n)
        for (int i = 0; i < noteLength; ++i)
        {
            const auto t = i / rate;
            const auto envelope = std::exp (-t * 9.0);
            const auto pan = n % 2 == 0 ? 0.35f : 0.65f;
            const auto s = (float) (0.5 * envelope
                                    * (std::sin (2.0 * juce::MathConstants<double>::pi * notes[n] * t)
                                       + 0.3 * std::sin (4.0 * juce::MathConstants<double>::pi * notes[n] * t)));
            audio.setSample (0, (int) n * noteLength + i, s * (1.0f - pan));
            audio.setSample (1, (int) n * noteLength + i, s * pan);
        }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << '\n';
        return 1;
    }
    return 0;
}
