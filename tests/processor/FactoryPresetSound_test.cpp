// Each factory preset sounds as its name promises: signal in, the promised measure out.

#include <cmath>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include "processor/FactoryPresets.h"
#include "support/ProcessorHarness.h"

namespace
{
// The measurements prepare, generate and convert at this one rate, where a millisecond is exactly
// 48 samples.
constexpr double rate = 48000.0;
using Signal = std::vector<std::vector<float>>;

// Rounds to the nearest sample: 110 ms gives 5280.
int samplesOf (double ms) { return (int) std::lround (ms * rate / 1000.0); }

// A processor with the preset applied, at a host tempo of 120 BPM, whose tape has glided to
// its speed over a second of silence.
struct PresetProcessor : ProcessorHarness
{
    // The preset and the play head are in place before preparation, so the tape starts out towards
    // the right delay. The processor keeps a pointer to the playHead member, so an object of this
    // type must stay where it was built.
    explicit PresetProcessor (const char* name)
    {
        const auto* preset = orvex::factory::find (name);
        EXPECT_NE (preset, nullptr) << name;
        EXPECT_TRUE (orvex::factory::apply (processor, *preset).wasOk());
        playHead.bpm = 120.0;
        processor.setPlayHead (&playHead);
        prepare (rate);
        // Without this second of silence the tape would still be gliding, and a click's echo would
        // land off its nominal time.
        run (silence (samplesOf (1000.0)));
    }

    static Signal silence (int samples) { return Signal (2, std::vector<float> ((size_t) samples)); }

    // The echoes alone: the output less the dry input, which the output holds exactly.
    Signal wet (const Signal& input)
    {
        // Runs on from the tape's present state, so successive calls form one continuous signal.
        // The result still carries the preset's wet level.
        auto out = run (input);
        const auto dry = get (orvex::paramId::dry);
        for (size_t ch = 0; ch < out.size(); ++ch)
            for (size_t i = 0; i < out[ch].size(); ++i)
                out[ch][i] -= dry * input[ch][i];
        return out;
    }

    // Puts a single sample of the given level at index 0 of both channels. `ms` is the length
    // recorded, so it must reach past the last echo to be measured.
    Signal wetOfAClick (float level, double ms)
    {
        auto input = silence (samplesOf (ms));
        input[0][0] = input[1][0] = level;
        return wet (input);
    }

    TempoPlayHead playHead;
};

// Sum of squares over a window clipped to the vector: a window that overhangs an end counts just
// the part inside, and one wholly outside gives 0.
double energy (const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = std::max (0, start); i < std::min ((int) x.size(), start + length); ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}

// Takes a ratio of energies, hence the factor 10: four times the energy is about 6 dB.
double dB (double energyRatio) { return 10.0 * std::log10 (energyRatio); }

// Searches from `from` up to but not including `to`, by absolute value. Among equals the earliest
// wins, as the comparison is strict.
int loudestSample (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < std::min (to, (int) x.size()); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// Where the echo of a click at sample 0 lands, in ms (the loudest sample up to 1.5 delays).
double echoMs (const std::vector<float>& wet, double expectedMs)
{
    // Starts at sample 1 to leave out whatever rounding remains of the click itself, and stops
    // before the second echo at two delays. For 110 ms it searches samples 1 to 7919 and should
    // find a peak near 5280.
    return loudestSample (wet, 1, samplesOf (expectedMs * 1.5)) * 1000.0 / rate;
}

// The energy of the n-th echo of a click (n from 1): a window of one delay around it.
double echoEnergy (const std::vector<float>& wet, double delayMs, int n)
{
    // The windows of neighbouring echoes meet without overlapping: with 5280 samples of delay the
    // first covers 2640 to 7919 and the second 7920 to 13199. Energy takes in the whole of an echo
    // that the filters have spread out.
    const auto delay = samplesOf (delayMs);
    return energy (wet, n * delay - delay / 2, delay);
}

// Level of the first echo's spectrum at `hz`, relative to its loudest frequency, in dB: the
// transfer of one pass, from the echo of a quiet click (the saturation stays linear).
struct PassSpectrum
{
    // One magnitude per FFT bin, `binHz` apart, with bin 0 at 0 Hz. The searches below start at
    // bin 1, so a constant offset can't pass for the peak.
    std::vector<double> magnitude;
    double binHz;

    double relativeDb (double hz) const
    {
        // Picks the nearest bin: with bins 5.86 Hz apart, 5000 Hz reads bin 853. The factor is 20
        // because these are magnitudes, not energies.
        const auto peak = *std::max_element (magnitude.begin() + 1, magnitude.end());
        return 20.0 * std::log10 (magnitude[(size_t) std::lround (hz / binHz)] / peak);
    }

    // The band within 3 dB of the loudest frequency: its lowest and highest frequencies.
    std::pair<double, double> band() const
    {
        // Walks outwards from the peak bin while the magnitude stays at or above the peak divided
        // by the square root of 2. It stops at the first dip on either side, so a separate hump
        // further away is not counted.
        const auto peakAt = std::max_element (magnitude.begin() + 1, magnitude.end()) - magnitude.begin();
        const auto limit = magnitude[(size_t) peakAt] / std::sqrt (2.0);
        auto low = peakAt, high = peakAt;
        while (low > 1 && magnitude[(size_t) low - 1] >= limit)
            --low;
        while (high + 1 < (long) magnitude.size() && magnitude[(size_t) high + 1] >= limit)
            ++high;
        return { (double) low * binHz, (double) high * binHz };
    }
};

PassSpectrum firstPassSpectrum (const char* name)
{
    // Reads the delay from the time parameter, so it suits presets that don't follow the tempo.
    // The delay must also exceed about 170 ms, or the second echo would fall into the frame.
    PresetProcessor p (name);
    const auto delayMs = p.get (orvex::paramId::time);
    // The extra 200 ms are 9600 samples, enough for the 8128 that the frame takes after the
    // nominal arrival of the echo.
    const auto wet = p.wetOfAClick (0.001f, delayMs + 200.0);
    constexpr int order = 13, size = 1 << order; // 170 ms: every filter has rung down
    // Twice the transform size, because JUCE's frequency-only transform needs the extra room to
    // work in.
    std::vector<float> frame (size_t { 2 } * size);
    // Begins 64 samples early to catch what arrives just before the nominal delay. The shift
    // changes phases and not the magnitudes read here.
    std::copy_n (wet[0].begin() + samplesOf (delayMs) - 64, size, frame.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (frame.data());
    // Keeps the bins below half the sample rate: 4096 of them, 48000 / 8192 = 5.86 Hz apart.
    return { std::vector<double> (frame.begin(), frame.begin() + size / 2), rate / size };
}

// How far the frequency of a steady 1 kHz sine swings in the echoes, in cents either side:
// from the periods between upward zero crossings over `seconds`.
double swingCents (const char* name, double seconds)
{
    PresetProcessor p (name);
    // The first three seconds let the echoes build up and are left out of the measurement.
    auto input = PresetProcessor::silence (samplesOf (3000.0 + seconds * 1000.0));
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] =
            0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate);
    const auto wet = p.wet (input)[0];
    // The negative `lastCrossing` means that none has been seen yet, so the first crossing just
    // starts a period.
    double lowest = 1e9, highest = 0.0, lastCrossing = -1.0;
    for (auto i = (size_t) samplesOf (3000.0); i + 1 < wet.size(); ++i)
        if (wet[i] <= 0.0f && wet[i + 1] > 0.0f)
        {
            // Interpolates between the two samples: values of -0.1 and 0.3 put the crossing at i +
            // 0.25. At 48 samples a period, whole-sample positions would be far too coarse, as one
            // sample is about 36 cents.
            const auto crossing = (double) i + wet[i] / (wet[i] - wet[i + 1]);
            if (lastCrossing >= 0.0)
            {
                const auto hz = rate / (crossing - lastCrossing);
                lowest = std::min (lowest, hz);
                highest = std::max (highest, hz);
            }
            lastCrossing = crossing;
        }
    // Half of the full range, as the swing is counted to either side: 990 to 1010 Hz is about 35
    // cents in all and gives about 17.
    return 1200.0 * std::log2 (highest / lowest) / 2.0;
}

// The level the echoes of a sine swing through over `seconds`, loudest against quietest 10 ms
// stretch, in dB.
double levelSwingDb (const char* name, double seconds)
{
    // At 700 Hz each 10 ms stretch holds exactly seven periods of the steady input, so its energy
    // doesn't depend on where in the wave it starts. Unlike the pitch swing, the result is the
    // full range and not half of it.
    PresetProcessor p (name);
    auto input = PresetProcessor::silence (samplesOf (3000.0 + seconds * 1000.0));
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] =
            0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 700.0 * (double) i / rate);
    const auto wet = p.wet (input)[0];
    double lowest = 1e9, highest = 0.0;
    for (auto start = samplesOf (3000.0); start + samplesOf (10.0) <= (int) wet.size(); start += samplesOf (10.0))
    {
        const auto e = energy (wet, start, samplesOf (10.0));
        lowest = std::min (lowest, e);
        highest = std::max (highest, e);
    }
    return dB (highest / lowest);
}

// Correlation of the two channels' echoes of the same noise in both inputs (1: the same echo
// on both sides).
double channelCorrelation (const char* name)
{
    PresetProcessor p (name);
    auto input = p.noise (samplesOf (3000.0), 7, 1, 0.2f);
    // The second channel is a copy of the first, so a difference between the echoes has to come
    // from the processor.
    input.push_back (input[0]);
    const auto wet = p.wet (input);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    // Skips the first 1.5 s, which includes the wait for the first echo: Wide Ambience has its
    // echo at about 1.1 s.
    for (auto i = (size_t) samplesOf (1500.0); i < wet[0].size(); ++i)
    {
        lr += (double) wet[0][i] * wet[1][i];
        ll += (double) wet[0][i] * wet[0][i];
        rr += (double) wet[1][i] * wet[1][i];
    }
    // Dividing by the root of both energies takes the levels out, so a quieter but otherwise equal
    // side still gives 1, and an inverted one -1.
    return lr / std::sqrt (ll * rr);
}

// Per repeat, the change in level of a click's echoes from the n-th to the m-th, in dB.
double decayPerRepeatDb (const char* name, int n, int m)
{
    // Needs m greater than n. The recording lasts m + 1 delays, so the window around the m-th
    // echo, which ends at m + 0.5, fits in full. A drop of 8 dB from echo 2 to echo 6 gives -2 dB
    // per repeat.
    PresetProcessor p (name);
    const auto delayMs = p.get (orvex::paramId::time);
    const auto wet = p.wetOfAClick (0.05f, (double) delayMs * (m + 1))[0];
    return dB (echoEnergy (wet, delayMs, m) / echoEnergy (wet, delayMs, n)) / (m - n);
}

// One table row: a preset, a function that measures it, and the limits its figure must keep, both
// of them included.
struct Promise
{
    const char* preset;
    const char* measure; // what the figure is
    std::function<double()> figure;
    double lowest, highest;
};

// GoogleTest finds this through the type's namespace and prints the preset's name in place of the
// raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const Promise& p) { return out << p.preset; }

// Built once, on the first call. The figures are stored as functions, so listing the tests
// processes no audio; a measurement runs when its own test does.
const std::vector<Promise>& promises()
{
    static const std::vector<Promise> all {
        { "Slapback", "ms to the echo of a click",
          [] {
              PresetProcessor p ("Slapback");
              return echoMs (p.wetOfAClick (0.5f, 400.0)[0], 110.0);
          },
          109.0, 111.5 },
        { "Slapback", "dB of the second echo against the first",
          [] {
              PresetProcessor p ("Slapback");
              const auto wet = p.wetOfAClick (0.5f, 400.0)[0];
              // The tiny term keeps the logarithm finite if the second echo is exactly silent.
              // Minus infinity would fall below the lower limit of -1000 and fail, though silence
              // is what is wanted.
              return dB ((echoEnergy (wet, 110.0, 2) + 1e-30) / echoEnergy (wet, 110.0, 1));
          },
          -1000.0, -60.0 },
        { "Dub Echo", "ms to the echo of a click",
          [] {
              PresetProcessor p ("Dub Echo");
              return echoMs (p.wetOfAClick (0.5f, 800.0)[0], 480.0);
          },
          479.0, 482.0 },
        { "Dub Echo", "dB per repeat, echoes 2 to 6", [] { return decayPerRepeatDb ("Dub Echo", 2, 6); }, -3.0, -0.5 },
        { "Dub Echo", "dB of one pass at 5 kHz against its loudest frequency",
          [] { return firstPassSpectrum ("Dub Echo").relativeDb (5000.0); }, -100.0, -12.0 },
        { "Tape Wobble", "cents the pitch of the echoes swings either side",
          [] { return swingCents ("Tape Wobble", 4.0); }, 5.0, 60.0 },
        { "Chorus Echo", "dB the level of the echoes of a sine swings through",
          [] { return levelSwingDb ("Chorus Echo", 4.0); }, 3.0, 40.0 },
        { "Reverse Swell", "% of the 10 ms steps of the echo of a struck, fading tone that grow louder",
          [] {
              PresetProcessor p ("Reverse Swell");
              auto input = PresetProcessor::silence (samplesOf (1800.0));
              // A 440 Hz tone that fades with a time constant of 80 ms. After 400 ms it is down to
              // e^-5 of its start, about -43 dB, so its abrupt end hardly matters.
              for (int i = 0; i < samplesOf (400.0); ++i)
                  input[0][(size_t) i] = input[1][(size_t) i] =
                      0.5f
                      * (float) (std::exp (-i / (0.08 * rate))
                                 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
              const auto wet = p.wet (input)[0];
              // Played forwards the echo fades as the tone does; backwards it swells. Steps
              // within 40 dB of the loudest count (the chunks' joins are single steps).
              std::vector<double> envelope;
              for (int s = 0; s + samplesOf (10.0) <= (int) wet.size(); s += samplesOf (10.0))
                  envelope.push_back (energy (wet, s, samplesOf (10.0)));
              const auto floor = *std::max_element (envelope.begin(), envelope.end()) * 1e-4;
              int steps = 0, louder = 0;
              // Both ends of a step must lie above the floor, so silence and the steps into and
              // out of it don't count as growth or decay.
              for (size_t i = 1; i < envelope.size(); ++i)
                  if (envelope[i - 1] > floor && envelope[i] > floor)
                  {
                      ++steps;
                      louder += envelope[i] > envelope[i - 1] ? 1 : 0;
                  }
              // With no step to count the divisor becomes 1 and the figure 0, which fails the
              // lower limit.
              return 100.0 * louder / std::max (1, steps);
          },
          70.0, 100.0 },
        { "Self-Oscillation Edge", "dB per repeat, echoes 5 to 25",
          [] { return decayPerRepeatDb ("Self-Oscillation Edge", 5, 25); }, -1.0, 0.0 },
        { "Self-Oscillation Edge", "dBFS peak of the echoes of 2 s of full-scale noise over 20 s",
          [] {
              PresetProcessor p ("Self-Oscillation Edge");
              auto input = p.noise (samplesOf (2000.0), 3, 2, 1.0f);
              // Lengthening the channels appends zeros: 2 s of noise, then 20 s in which the
              // feedback runs by itself.
              for (auto& ch : input)
                  ch.resize ((size_t) samplesOf (22000.0));
              float peak = 0.0f;
              // A sample that is not finite counts as 1e9, or 180 dBFS, and so breaks the upper
              // limit. Without this std::max would pass over a NaN and keep the old peak.
              for (const auto& ch : p.wet (input))
                  for (auto v : ch)
                      peak = std::max (peak, std::isfinite (v) ? std::abs (v) : 1e9f);
              return 20.0 * std::log10 (peak);
          },
          -40.0, -6.0 },
        { "Self-Oscillation Edge", "Hz wide, the band of one pass within 3 dB",
          [] {
              const auto [low, high] = firstPassSpectrum ("Self-Oscillation Edge").band();
              return high - low;
          },
          500.0, 2700.0 },
        { "Pitch-Glide Toy", "ms to the echo of a click",
          [] {
              PresetProcessor p ("Pitch-Glide Toy");
              return echoMs (p.wetOfAClick (0.5f, 200.0)[0], 60.0);
          },
          59.5, 61.5 },
        { "Pitch-Glide Toy", "semitones the echoes of a sine fall while time glides from 60 to 120 ms",
          [] {
              PresetProcessor p ("Pitch-Glide Toy");
              // Takes the position to start from, so the second stretch continues the wave where
              // the first ended and no jump in the input blurs the spectrum.
              const auto sine = [&] (int from, int samples) {
                  auto x = PresetProcessor::silence (samples);
                  for (int i = 0; i < samples; ++i)
                      x[0][(size_t) i] = x[1][(size_t) i] =
                          0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (from + i) / rate);
                  return x;
              };
              // Fills the tape with a second of sine at the old delay, so there is something to
              // bend as soon as the time changes.
              p.run (sine (0, samplesOf (1000.0)));
              p.set (orvex::paramId::time, 120.0f);
              // Records the first 8192 samples after the change, 171 ms in which the tape is still
              // gliding.
              const auto wet = p.wet (sine (samplesOf (1000.0), 8192))[0];
              std::vector<float> frame (size_t { 2 } * 8192);
              std::copy_n (wet.begin(), 8192, frame.begin());
              // The Hann window fades the frame's ends, as a gliding tone doesn't fit a whole
              // number of periods and would smear over the bins.
              juce::dsp::WindowingFunction<float> (8192, juce::dsp::WindowingFunction<float>::hann)
                  .multiplyWithWindowingTable (frame.data(), 8192);
              juce::dsp::FFT (13).performFrequencyOnlyForwardTransform (frame.data());
              const auto peak = std::max_element (frame.begin() + 1, frame.begin() + 4096) - frame.begin();
              // The minus sign makes a fall positive. A peak in bin 140 is about 820 Hz, which
              // gives 3.4 semitones below the 1 kHz input.
              return -12.0 * std::log2 ((double) peak * rate / 8192 / 1000.0);
          },
          1.0, 12.0 },
        { "Eighth Sync", "ms to the echo of a click at 120 BPM",
          [] {
              PresetProcessor p ("Eighth Sync");
              // A quarter note at 120 BPM lasts 500 ms, so an eighth is 250 ms, and the dotted
              // eighth of the next entry is half as long again, 375 ms.
              return echoMs (p.wetOfAClick (0.5f, 600.0)[0], 250.0);
          },
          249.5, 251.5 },
        { "Dotted Eighth Sync", "ms to the echo of a click at 120 BPM",
          [] {
              PresetProcessor p ("Dotted Eighth Sync");
              return echoMs (p.wetOfAClick (0.5f, 800.0)[0], 375.0);
          },
          374.5, 376.5 },
        { "Telephone", "Hz, lowest edge of the band of one pass within 3 dB",
          [] { return firstPassSpectrum ("Telephone").band().first; }, 500.0, 1000.0 },
        { "Telephone", "Hz, highest edge of the band of one pass within 3 dB",
          [] { return firstPassSpectrum ("Telephone").band().second; }, 1500.0, 2600.0 },
        { "Wide Ambience", "ms to the echo of a click",
          [] {
              PresetProcessor p ("Wide Ambience");
              return echoMs (p.wetOfAClick (0.5f, 1800.0)[0], 1100.0);
          },
          1099.0, 1125.0 },
        { "Wide Ambience", "dB per repeat, echoes 1 to 3", [] { return decayPerRepeatDb ("Wide Ambience", 1, 3); },
          -16.0, -10.0 },
        { "Wide Ambience", "correlation of the two sides' echoes of the same noise",
          [] { return channelCorrelation ("Wide Ambience"); }, -1.0, 0.9 },
        { "Warm Tape Echo", "ms to the echo of a click",
          [] {
              PresetProcessor p ("Warm Tape Echo");
              return echoMs (p.wetOfAClick (0.5f, 800.0)[0], 420.0);
          },
          419.0, 422.0 },
        { "Warm Tape Echo", "dB per repeat, echoes 1 to 4", [] { return decayPerRepeatDb ("Warm Tape Echo", 1, 4); },
          -7.0, -4.0 },
        { "Warm Tape Echo", "dB of one pass at 10 kHz against its loudest frequency",
          [] { return firstPassSpectrum ("Warm Tape Echo").relativeDb (10000.0); }, -100.0, -9.0 },
    };
    return all;
}

class FactoryPresetSound : public ::testing::TestWithParam<Promise>
{
};
} // namespace

TEST_P (FactoryPresetSound, MeasuresAsItsNamePromises)
{
    const auto& promise = GetParam();
    // Measured once and then used for the printout and both limits, since a figure can take many
    // seconds of audio. A NaN fails both comparisons.
    const auto figure = promise.figure();
    std::cout << "[ preset ] " << promise.preset << ": " << juce::String (figure, 2) << ' ' << promise.measure << '\n';
    EXPECT_GE (figure, promise.lowest) << promise.measure;
    EXPECT_LE (figure, promise.highest) << promise.measure;
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPresetSound, ::testing::ValuesIn (promises()),
                          [] (const ::testing::TestParamInfo<Promise>& param) {
                              // GoogleTest allows letters, digits and underscores in these names,
                              // so spaces and hyphens are dropped. The index keeps several rows of
                              // one preset apart, as in Slapback_0 and Slapback_1.
                              return juce::String (param.param.preset)
                                         .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                         .toStdString()
                                     + "_" + std::to_string (param.index);
                          });

TEST (FactoryPresets, EachLoadsAsItsParametersAndNamesAreFoundInAnyCase)
{
    for (const auto& preset : orvex::factory::presets)
    {
        ProcessorHarness h;
        const auto* found = orvex::factory::find (juce::String (preset.name).toUpperCase());
        // Compares addresses: `find` has to return the table's own entry and not a preset that
        // merely looks the same.
        ASSERT_EQ (found, &preset);
        ASSERT_TRUE (orvex::factory::apply (h.processor, *found).wasOk());
        // The preset's values stand in the same order as the parameter ids. The tolerance is 1e-4
        // up to a value of 1 and relative above it, so 1100 may be off by 0.11.
        for (size_t i = 0; i < orvex::paramId::all.size(); ++i)
            EXPECT_NEAR (h.get (orvex::paramId::all[i]), preset.values[i], 1e-4 * std::max (1.0, preset.values[i]))
                << preset.name << ' ' << orvex::paramId::all[i];
    }
    EXPECT_EQ (orvex::factory::find ("no such preset"), nullptr);
}
