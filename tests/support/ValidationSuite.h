#pragma once

// Orvex put through what a strict host does to a plug-in: every sample rate and block size a
// host may use (fixed, varying, empty, larger than prepared), every parameter automated on the
// audio thread and from other threads, states saved and restored at any point, preparation and
// release in any order the plug-in API allows, the editor opened and closed while audio runs,
// loud and non-finite input. The suite needs only JUCE's plug-in classes: each executable that
// includes it (once) names its targets, the built plug-ins loaded through JUCE's hosting
// classes or the processor itself, and instantiates `Validation` with them.

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace validation
{
// Runs the message loop for about `milliseconds`: timers fire, posted messages arrive.
inline void pumpMessages (int milliseconds)
{
    for (int i = 0; i < milliseconds; ++i)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    }
}

constexpr double sampleRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
constexpr int blockSizes[] = {1, 2, 3, 64, 511, 512, 513, 4096, 4097};

// Orvex's parameters in index order.
enum Param
{
    wet,
    dry,
    repeat,
    time,
    beats,
    sync,
    function,
    hpfCutOff,
    fbDistortionPreGain,
    fbFilterBypass,
    lpfCutOff,
    model,
    mod,
    numParams
};
constexpr const char* parameterIds[numParams] = {"wet",
                                                 "dry",
                                                 "repeat",
                                                 "time",
                                                 "beats",
                                                 "sync",
                                                 "function",
                                                 "hpfCutOff",
                                                 "fbDistortionPreGain",
                                                 "fbFilterBypass",
                                                 "lpfCutOff",
                                                 "model",
                                                 "mod"};

using Parameters = std::array<juce::AudioProcessorParameter*, numParams>;

// The loudest output that noise of peak 0.5 may give under any settings: the distortion's output
// is at most 1 (its post gain is the inverse of its pre gain), the high-pass filter after it
// overshoots by less than 2.5 times, the chorus adds its line (at most 1.11 times its input, with
// its feedback of 0.1) to the input, and the dry input adds 0.5: about 5.8. A filter or a loop
// that runs away goes far beyond it.
constexpr float loudestUnderAutomation = 8.0f;

// Normalised positions of the settings the cases use. `time` runs from 53 to 2300 ms in whole
// milliseconds; the choices have two (`function`) and three (`model`) entries.
inline float timeMs (int ms) { return (float)(ms - 53) / (float)(2300 - 53); }
constexpr float normal = 0.0f, reversed = 1.0f;
constexpr float chorus = 0.0f, vibrato = 0.5f, noAfterEffect = 1.0f;

// One way of running Orvex, and what its plug-in API lets a host do with it.
struct Target
{
    std::string name;
    // A new instance with the default stereo layout (null, with a failure reported, if none).
    std::function<std::shared_ptr<juce::AudioProcessor>()> create;
    // Its thirteen parameters in Orvex's order (fewer if some are missing).
    std::function<std::vector<juce::AudioProcessorParameter*> (juce::AudioProcessor&)> parametersOf;
    // What a host calls to prepare it (the wrapper's hosting classes, or the host's own pair of
    // calls for the processor itself).
    std::function<void (juce::AudioProcessor&, double, int)> prepare;
    // While alive, the JUCE assertions that the plug-in's wrapper raises on not-a-number input
    // are tolerated (null where the wrapper raises none).
    std::function<std::shared_ptr<void>()> tolerateNotANumberInput;

    bool blocksLargerThanPrepared; // the plug-in API lets a host exceed the prepared block size
    bool processAfterRelease;      // the plug-in API lets a host call process while released
    bool monoLayout;               // the format can offer the mono-to-mono layout
    bool editorNeedsDisplay;       // the editor only exists on a desktop (a display is needed)
    // Why the host's reset() cannot bring back a fresh instance's sound (empty when it can).
    std::string resetLimitation;
};

inline std::ostream& operator<< (std::ostream& out, const Target& target) { return out << target.name; }

// A steady host tempo, as a host's transport gives it.
struct SteadyTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeInSamples (0);
        info.setTimeInSeconds (0.0);
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }
};

// A test signal, the same sample for sample however the host cuts it into blocks.
struct Signal
{
    enum class Shape
    {
        silence,
        noise,
        square,
        sine,
        click // one sample of `level` at `clickAt`
    };

    Shape shape = Shape::noise;
    float level = 0.5f;
    double frequency = 440.0;
    double sampleRate = 48000.0;
    int seed = 1;
    long long clickAt = 0;
    // Bursts of non-finite samples: every `burstEvery` samples, `burstLength` of them; the bursts
    // take turns at NaN in both channels, +inf in the first, -inf in the second, and a mix.
    long long burstEvery = 0;
    int burstLength = 0;

    long long position = 0;

    // Back to the first sample (and the first value of the noise).
    void restart()
    {
        position = 0;
        random = juce::Random (seed);
    }

    void fill (juce::AudioBuffer<float>& block)
    {
        const auto channels = block.getNumChannels();
        for (int i = 0; i < block.getNumSamples(); ++i, ++position)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, sample (ch));
    }

private:
    float sample (int ch)
    {
        if (burstEvery > 0 && position >= burstEvery && position % burstEvery < burstLength)
        {
            constexpr auto inf = std::numeric_limits<float>::infinity();
            constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
            switch ((position / burstEvery) % 4)
            {
            case 0:
                return nan;
            case 1:
                return ch == 0 ? inf : noise();
            case 2:
                return ch == 1 ? -inf : noise();
            default:
                return (position + ch) % 2 == 0 ? nan : (ch == 0 ? inf : -inf);
            }
        }
        const auto t = (double)position / sampleRate;
        switch (shape)
        {
        case Shape::silence:
            return 0.0f;
        case Shape::noise:
            return noise();
        case Shape::square:
            return std::fmod (t * frequency, 1.0) < 0.5 ? level : -level;
        case Shape::sine:
            return level * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * t);
        case Shape::click:
            return position == clickAt ? level : 0.0f;
        }
        return 0.0f;
    }

    float noise() { return level * (2.0f * random.nextFloat() - 1.0f); }

    juce::Random random{1};
};

inline Signal noiseAt (float level, int seed)
{
    Signal s;
    s.shape = Signal::Shape::noise;
    s.level = level;
    s.seed = seed;
    s.restart();
    return s;
}

// What came out: how many samples were not finite (and where the first one was), and the
// largest magnitude of the finite ones.
struct OutputStats
{
    long long samples = 0, nonFinite = 0, firstNonFinite = -1;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                const auto x = block.getSample (ch, i);
                if (!std::isfinite (x))
                {
                    if (nonFinite++ == 0)
                        firstNonFinite = samples + i;
                }
                else
                    peak = std::max (peak, std::abs (x));
            }
        samples += block.getNumSamples();
    }
};

inline std::ostream& operator<< (std::ostream& out, const OutputStats& stats)
{
    return out << stats.samples << " samples, " << stats.nonFinite << " not finite (first at " << stats.firstNonFinite
               << "), peak " << stats.peak;
}

// Feeds an instance block by block, as a host's audio callback does.
class Feeder
{
public:
    Feeder (juce::AudioProcessor& p, int numChannels)
        : processor (p), channels (numChannels), buffer (numChannels, 4097)
    {
    }

    // Processes the next `n` samples of the signal; returns the processed block.
    const juce::AudioBuffer<float>& process (Signal& signal, int n)
    {
        if (n > buffer.getNumSamples())
            buffer.setSize (channels, n);
        block = juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, n);
        signal.fill (block);
        processor.processBlock (block, midi);
        midi.clear();
        return block;
    }

    // Processes `total` samples in blocks of `blockSize`, gathering what comes out.
    OutputStats run (Signal& signal, long long total, int blockSize, std::vector<float>* keep = nullptr)
    {
        OutputStats stats;
        for (long long done = 0; done < total;)
        {
            const auto n = (int)std::min<long long> (blockSize, total - done);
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

private:
    juce::AudioProcessor& processor;
    int channels;
    juce::AudioBuffer<float> buffer, block;
    juce::MidiBuffer midi;
};

// Block lengths as a host that changes them from block to block chooses them: any of the
// usual sizes, an empty block now and then, and (where the API allows it) sizes above the
// prepared one.
struct VaryingBlocks
{
    juce::Random random;
    int prepared;
    bool largerAllowed;

    int next()
    {
        if (random.nextInt (12) == 0)
            return 0;
        for (;;)
            if (const auto n = blockSizes[random.nextInt ((int)std::size (blockSizes))]; largerAllowed || n <= prepared)
                return n;
    }
};

// Random normalised values, the ends of the range among them.
struct Automation
{
    juce::Random random;

    float next()
    {
        const auto r = random.nextInt (10);
        return r == 0 ? 0.0f : r == 1 ? 1.0f : random.nextFloat();
    }

    void everyParameter (const Parameters& parameters)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (next());
    }
};

// Settings by normalised position.
inline void set (const Parameters& parameters, std::initializer_list<std::pair<Param, float>> settings)
{
    for (const auto& [param, value] : settings)
        parameters[(size_t)param]->setValueNotifyingHost (value);
}

// The settings under which the wet path is a plain echo: a single repeat, no colour.
inline void plainEcho (const Parameters& parameters, int ms)
{
    set (parameters, {{wet, 1.0f},
                      {dry, 0.0f},
                      {repeat, 0.0f},
                      {time, timeMs (ms)},
                      {sync, 0.0f},
                      {function, normal},
                      {hpfCutOff, 0.0f},
                      {fbDistortionPreGain, 0.0f},
                      {lpfCutOff, 1.0f},
                      {model, noAfterEffect}});
}

// Where the echo of a click lands: runs `settle` samples of silence (the tape's speed glides to
// its setting over its first blocks), then a click, and returns the sample after the click at
// which the output peaks (-1 when nothing comes out) and that peak.
struct Echo
{
    long long lag = -1;
    float peak = 0.0f;
    bool finite = true;
};

inline Echo echoOfAClick (juce::AudioProcessor& processor, int channels, double rate, int blockSize, int ms)
{
    Feeder feeder (processor, channels);
    Signal silence;
    silence.shape = Signal::Shape::silence;
    const auto settle = std::max<long long> (60LL * blockSize, (long long)(0.2 * rate));
    feeder.run (silence, settle, blockSize);

    Signal click;
    click.shape = Signal::Shape::click;
    click.level = 1.0f;
    click.clickAt = 0;
    const auto expected = (long long)std::lround (rate * ms / 1000.0);
    const auto length = expected + (long long)(0.05 * rate);

    Echo echo;
    for (long long done = 0; done < length;)
    {
        const auto n = (int)std::min<long long> (blockSize, length - done);
        const auto& out = feeder.process (click, n);
        for (int i = 0; i < n; ++i)
        {
            const auto x = out.getSample (0, i);
            echo.finite = echo.finite && std::isfinite (x);
            if (std::abs (x) > echo.peak)
            {
                echo.peak = std::abs (x);
                echo.lag = done + i;
            }
        }
        done += n;
    }
    return echo;
}

// A state saved from an instance, and the instance's parameters.
inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int)state.getSize());
}

// How a host brings an instance back to silence before it plays from a restored state.
enum class Restart
{
    releaseThenPrepare,
    reset
};

class Validation : public ::testing::TestWithParam<Target>
{
protected:
    std::shared_ptr<juce::AudioProcessor> create()
    {
        auto instance = GetParam().create();
        if (instance != nullptr)
            instance->setPlayHead (&tempo);
        return instance;
    }

    Parameters parametersOf (juce::AudioProcessor& instance)
    {
        const auto found = GetParam().parametersOf (instance);
        EXPECT_EQ ((int)found.size(), (int)numParams);
        Parameters parameters{};
        if (found.size() == numParams)
            std::copy (found.begin(), found.end(), parameters.begin());
        return parameters;
    }

    void prepare (juce::AudioProcessor& instance, double rate, int blockSize)
    {
        GetParam().prepare (instance, rate, blockSize);
    }

    // Plays `input` from the state with the given block lengths after the host's restart.
    std::vector<float> replay (juce::AudioProcessor& instance, Restart restart, const juce::MemoryBlock& state,
                               const Signal& input, const std::vector<int>& blocks)
    {
        if (restart == Restart::releaseThenPrepare)
        {
            instance.releaseResources();
            prepare (instance, replayRate, replayBlock);
        }
        else
            instance.reset();
        restoreState (instance, state);
        return play (instance, input, blocks);
    }

    std::vector<float> play (juce::AudioProcessor& instance, const Signal& input, const std::vector<int>& blocks)
    {
        auto signal = input;
        signal.restart();
        Feeder feeder (instance, 2);
        std::vector<float> out;
        for (const auto n : blocks)
            if (n == 0)
                feeder.process (signal, 0);
            else
                feeder.run (signal, n, n, &out);
        return out;
    }

    void replaysBitForBitAfter (Restart restart);

    static constexpr double replayRate = 44100.0;
    static constexpr int replayBlock = 512;

    SteadyTempo tempo;
};

// Where two renderings first differ (-1 when they are the same bit for bit).
inline long long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (long long)std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long long)i;
    return -1;
}

TEST_P (Validation, EveryBlockSizeAtEveryRateGivesFiniteOutputUnderAutomation)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    Automation automation{juce::Random (7)};

    for (const auto rate : sampleRates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            prepare (*instance, rate, blockSize);
            Feeder feeder (*instance, 2);
            auto input = noiseAt (0.5f, blockSize);
            OutputStats stats;
            for (long long done = 0; done < std::max (8LL * blockSize, 8192LL); done += blockSize)
            {
                automation.everyParameter (parameters);
                stats.add (feeder.process (input, blockSize));
            }
            EXPECT_EQ (stats.nonFinite, 0) << stats;
            EXPECT_LT (stats.peak, loudestUnderAutomation) << stats;
            instance->releaseResources();
        }
}

TEST_P (Validation, BlockSizesVaryingFromBlockToBlockWithEmptyAndOversizedBlocksGiveFiniteOutput)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    Automation automation{juce::Random (11)};

    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        prepare (*instance, rate, 512);
        VaryingBlocks blocks{juce::Random ((juce::int64)rate), 512, GetParam().blocksLargerThanPrepared};
        Feeder feeder (*instance, 2);
        auto input = noiseAt (0.5f, 3);
        OutputStats stats;
        for (int b = 0; b < 300; ++b)
        {
            automation.everyParameter (parameters);
            stats.add (feeder.process (input, blocks.next()));
        }
        EXPECT_EQ (stats.nonFinite, 0) << stats;
        EXPECT_LT (stats.peak, loudestUnderAutomation) << stats;
        instance->releaseResources();
    }
}

// However the host cuts the audio into blocks (up to the prepared size), the sound is the same:
// with the longest delay the tape runs at its own speed from the start, so nothing in Orvex
// depends on where a block ends. (Reversed it does: the chunk edges move with the blocks.)
TEST_P (Validation, SoundDoesNotDependOnWhereBlocksEnd)
{
    struct Case
    {
        const char* name;
        float function, model;
    };
    const Case cases[] = {
        {"Plain", normal, noAfterEffect}, {"ThroughTheChorus", normal, chorus}, {"ThroughTheVibrato", normal, vibrato}};
    constexpr auto rate = 48000.0;
    constexpr int prepared = 4097;
    const auto length = (long long)(2.6 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<float>> outputs;
        for (const auto pattern : {512, 1, 0})
        {
            const auto instance = create();
            ASSERT_NE (instance, nullptr);
            const auto parameters = parametersOf (*instance);
            ASSERT_NE (parameters[0], nullptr);
            set (parameters, {{time, 1.0f},
                              {repeat, 0.7f},
                              {dry, 0.5f},
                              {function, c.function},
                              {model, c.model},
                              {mod, 0.6f},
                              {lpfCutOff, 0.8f},
                              {hpfCutOff, 0.2f}});
            prepare (*instance, rate, prepared);
            auto input = noiseAt (0.5f, 5);
            Feeder feeder (*instance, 2);
            std::vector<float> out;
            VaryingBlocks varying{juce::Random (17), prepared, false};
            for (long long done = 0; done < length;)
            {
                const auto n = (int)std::min<long long> (pattern > 0 ? pattern : varying.next(), length - done);
                if (n == 0)
                    feeder.process (input, 0);
                else
                    feeder.run (input, n, n, &out);
                done += n;
            }
            outputs.push_back (std::move (out));
        }
        EXPECT_EQ (firstDifference (outputs[0], outputs[1]), -1) << "blocks of 512 against blocks of 1";
        EXPECT_EQ (firstDifference (outputs[0], outputs[2]), -1) << "blocks of 512 against varying blocks";
    }
}

// The click comes back after the set time at every rate, whatever preparations and releases came
// before, in any order the plug-in API allows.
TEST_P (Validation, PrepareAndReleaseInAnyOrderLeaveAWorkingEcho)
{
    enum Op
    {
        prepareOp,
        releaseOp,
        processOp,
        emptyBlockOp,
        echoOp
    };
    struct Step
    {
        Op op;
        double rate = 0.0;
        int block = 0;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool needsProcessAfterRelease = false;
    };
    const std::vector<Case> cases{
        {"ReleaseBeforeTheFirstPreparation", {{releaseOp}, {prepareOp, 48000, 512}, {echoOp, 48000, 512}}},
        {"ReleaseTwice",
         {{prepareOp, 44100, 512},
          {processOp},
          {releaseOp},
          {releaseOp},
          {prepareOp, 44100, 512},
          {echoOp, 44100, 512}}},
        {"EmptyBlockFirst", {{prepareOp, 48000, 64}, {emptyBlockOp}, {echoOp, 48000, 64}}},
        {"PrepareTwiceWithoutRelease",
         {{prepareOp, 48000, 512}, {processOp}, {prepareOp, 96000, 1024}, {echoOp, 96000, 1024}}},
        {"PrepareTwiceWithTheSameSettings", {{prepareOp, 48000, 512}, {prepareOp, 48000, 512}, {echoOp, 48000, 512}}},
        {"EveryRateInTurn",
         {{prepareOp, 22050, 512},
          {echoOp, 22050, 512},
          {releaseOp},
          {prepareOp, 192000, 4096},
          {echoOp, 192000, 4096},
          {releaseOp},
          {prepareOp, 44100, 3},
          {echoOp, 44100, 3},
          {releaseOp},
          {prepareOp, 88200, 4097},
          {echoOp, 88200, 4097},
          {releaseOp},
          {prepareOp, 96000, 513},
          {echoOp, 96000, 513},
          {releaseOp},
          {prepareOp, 48000, 1},
          {echoOp, 48000, 1}}},
        {"ProcessAfterRelease",
         {{prepareOp, 48000, 512},
          {processOp},
          {releaseOp},
          {processOp},
          {emptyBlockOp},
          {prepareOp, 48000, 512},
          {echoOp, 48000, 512}},
         true},
    };
    constexpr int echoMs = 100;

    for (const auto& c : cases)
    {
        if (c.needsProcessAfterRelease && !GetParam().processAfterRelease)
            continue;
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        plainEcho (parameters, echoMs);
        Feeder feeder (*instance, 2);
        auto input = noiseAt (0.5f, 9);

        for (const auto& step : c.steps)
            switch (step.op)
            {
            case prepareOp:
                prepare (*instance, step.rate, step.block);
                break;
            case releaseOp:
                instance->releaseResources();
                break;
            case emptyBlockOp:
                feeder.process (input, 0);
                break;
            case processOp:
            {
                const auto stats = feeder.run (input, 4096, 256);
                EXPECT_EQ (stats.nonFinite, 0) << stats;
                break;
            }
            case echoOp:
            {
                SCOPED_TRACE (testing::Message() << step.rate << " Hz, blocks of " << step.block);
                const auto echo = echoOfAClick (*instance, 2, step.rate, step.block, echoMs);
                EXPECT_TRUE (echo.finite);
                EXPECT_GT (echo.peak, 0.2f);
                EXPECT_NEAR ((double)echo.lag, step.rate * echoMs / 1000.0, 2.0);
                break;
            }
            }
    }
}

// After release and a new preparation the instance starts from silence: none of the loud audio
// played before it is heard again, in the echoes or in the after-effect.
TEST_P (Validation, NothingPlayedBeforeReleaseAndPrepareIsHeardAfterIt)
{
    struct Case
    {
        const char* name;
        float function, model;
    };
    const Case cases[] = {{"Plain", normal, noAfterEffect},
                          {"ThroughTheChorus", normal, chorus},
                          {"ThroughTheVibrato", normal, vibrato},
                          {"ReversedThroughTheChorus", reversed, chorus}};
    constexpr auto rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        set (parameters, {{time, timeMs (200)}, {repeat, 0.9f}, {function, c.function}, {model, c.model}, {mod, 0.5f}});
        prepare (*instance, rate, 512);
        Feeder feeder (*instance, 2);
        auto loud = noiseAt (1.0f, 127);
        feeder.run (loud, (long long)rate, 512);

        instance->releaseResources();
        prepare (*instance, rate, 512);
        Signal silence;
        silence.shape = Signal::Shape::silence;
        const auto stats = feeder.run (silence, (long long)rate, 512);
        EXPECT_EQ (stats.peak, 0.0f) << stats;
        EXPECT_EQ (stats.nonFinite, 0) << stats;
    }
}

TEST_P (Validation, MonoToMonoEchoesAndStaysFiniteUnderAutomation)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const juce::AudioProcessor::BusesLayout mono{{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}};
    if (!GetParam().monoLayout)
    {
        // The format's ports are fixed: the host is refused and the plug-in stays stereo.
        EXPECT_FALSE (instance->setBusesLayout (mono));
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
        return;
    }
    ASSERT_TRUE (instance->setBusesLayout (mono));
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);

    for (const auto rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        plainEcho (parameters, 100);
        prepare (*instance, rate, 512);
        ASSERT_EQ (instance->getTotalNumInputChannels(), 1);
        ASSERT_EQ (instance->getTotalNumOutputChannels(), 1);
        const auto echo = echoOfAClick (*instance, 1, rate, 512, 100);
        EXPECT_GT (echo.peak, 0.2f);
        EXPECT_NEAR ((double)echo.lag, rate / 10.0, 2.0);

        Automation automation{juce::Random (23)};
        VaryingBlocks blocks{juce::Random (29), 512, GetParam().blocksLargerThanPrepared};
        Feeder feeder (*instance, 1);
        auto input = noiseAt (0.5f, 31);
        OutputStats stats;
        for (int b = 0; b < 200; ++b)
        {
            automation.everyParameter (parameters);
            stats.add (feeder.process (input, blocks.next()));
        }
        EXPECT_EQ (stats.nonFinite, 0) << stats;
        EXPECT_LT (stats.peak, loudestUnderAutomation) << stats;
        instance->releaseResources();
    }
}

// Parameters changed on the audio thread between blocks, from two other threads at the same
// time, and states saved and restored on the message thread while the audio runs.
TEST_P (Validation, AutomationFromOtherThreadsAndStateChangesWhileAudioRunsGiveFiniteOutput)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 48000.0, 512);

    std::atomic<bool> audioDone{false};
    OutputStats stats;
    std::thread audio (
        [&]
        {
            Automation automation{juce::Random (37)};
            VaryingBlocks blocks{juce::Random (41), 512, false};
            Feeder feeder (*instance, 2);
            auto input = noiseAt (0.5f, 43);
            for (int b = 0; b < 3000; ++b)
            {
                if (b % 3 == 0)
                    automation.everyParameter (parameters);
                stats.add (feeder.process (input, blocks.next()));
            }
            audioDone = true;
        });
    std::vector<std::thread> others;
    for (int t = 0; t < 2; ++t)
        others.emplace_back (
            [&, t]
            {
                Automation automation{juce::Random (47 + t)};
                while (!audioDone)
                {
                    automation.everyParameter (parameters);
                    std::this_thread::yield();
                }
            });

    std::vector<juce::MemoryBlock> states;
    juce::Random random (53);
    while (!audioDone)
    {
        if (states.empty() || random.nextBool())
            states.push_back (saveState (*instance));
        else
            restoreState (*instance, states[(size_t)random.nextInt ((int)states.size())]);
        pumpMessages (2);
    }
    audio.join();
    for (auto& t : others)
        t.join();

    EXPECT_EQ (stats.nonFinite, 0) << stats;
    EXPECT_LT (stats.peak, loudestUnderAutomation) << stats;
    EXPECT_GT (states.size(), 1u);
}

// States saved at random points while the parameters move every block; each is restored at a
// random later point, and the plug-in keeps going.
TEST_P (Validation, StatesSavedAndRestoredAtRandomPointsKeepTheOutputFinite)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 96000.0, 512);

    Automation automation{juce::Random (59)};
    VaryingBlocks blocks{juce::Random (61), 512, GetParam().blocksLargerThanPrepared};
    Feeder feeder (*instance, 2);
    auto input = noiseAt (0.5f, 67);
    std::vector<juce::MemoryBlock> states;
    juce::Random random (71);
    OutputStats stats;
    int restored = 0;
    for (int b = 0; b < 1500; ++b)
    {
        automation.everyParameter (parameters);
        if (random.nextInt (20) == 0)
            states.push_back (saveState (*instance));
        if (!states.empty() && random.nextInt (25) == 0)
        {
            restoreState (*instance, states[(size_t)random.nextInt ((int)states.size())]);
            ++restored;
        }
        stats.add (feeder.process (input, blocks.next()));
    }
    EXPECT_EQ (stats.nonFinite, 0) << stats;
    EXPECT_LT (stats.peak, loudestUnderAutomation) << stats;
    EXPECT_GT (restored, 10);
}

// Played from a saved state, after the host's restart, the same input gives the same output bit
// for bit, again later, and in a fresh instance given the same state.
inline void Validation::replaysBitForBitAfter (Restart restart)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, replayRate, replayBlock);

    Automation automation{juce::Random (73)};
    VaryingBlocks varying{juce::Random (79), replayBlock, false};
    std::vector<int> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back (varying.next());
    auto replayInput = noiseAt (0.5f, 83);
    replayInput.shape = Signal::Shape::noise;

    juce::Random random (89);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (testing::Message() << "state " << round);
        // Play with moving parameters up to a random point, and save there.
        Feeder feeder (*instance, 2);
        auto input = noiseAt (0.5f, 97 + round);
        for (int b = 0, n = 20 + random.nextInt (200); b < n; ++b)
        {
            automation.everyParameter (parameters);
            feeder.process (input, varying.next());
        }
        const auto state = saveState (*instance);

        const auto first = replay (*instance, restart, state, replayInput, blocks);
        for (int b = 0; b < 100; ++b)
        {
            automation.everyParameter (parameters);
            feeder.process (input, varying.next());
        }
        const auto second = replay (*instance, restart, state, replayInput, blocks);
        EXPECT_EQ (firstDifference (first, second), -1) << "restored twice in the same instance";

        const auto fresh = create();
        ASSERT_NE (fresh, nullptr);
        prepare (*fresh, replayRate, replayBlock);
        restoreState (*fresh, state);
        EXPECT_EQ (firstDifference (first, play (*fresh, replayInput, blocks)), -1) << "against a fresh instance";
    }
}

TEST_P (Validation, ReleasePrepareAndRestoreReplaysBitForBit) { replaysBitForBitAfter (Restart::releaseThenPrepare); }

TEST_P (Validation, ResetAndRestoreReplaysBitForBit)
{
    if (!GetParam().resetLimitation.empty())
        GTEST_SKIP() << GetParam().resetLimitation;
    replaysBitForBitAfter (Restart::reset);
}

// A full-scale input for 30 s with every repeat fed back at full level, no drive and the
// filters wide open: the wet path never goes beyond one plus the input's peak.
TEST_P (Validation, FullFeedbackStaysWithinOnePlusTheInputPeak)
{
    struct Case
    {
        const char* name;
        Signal::Shape shape;
        double frequency;
        int ms;
        float function;
    };
    const Case cases[] = {
        {"NoiseShortRepeats", Signal::Shape::noise, 0.0, 53, normal},
        {"LowSquare", Signal::Shape::square, 30.0, 300, normal},
        {"SineLongRepeats", Signal::Shape::sine, 997.0, 2300, normal},
        {"SquareReversed", Signal::Shape::square, 220.0, 400, reversed},
        {"NoiseReversed", Signal::Shape::noise, 0.0, 53, reversed},
    };
    constexpr auto rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        set (parameters, {{repeat, 1.0f},
                          {fbDistortionPreGain, 0.0f},
                          {hpfCutOff, 0.0f},
                          {lpfCutOff, 1.0f},
                          {model, noAfterEffect},
                          {dry, 0.0f},
                          {wet, 1.0f},
                          {time, timeMs (c.ms)},
                          {function, c.function}});
        prepare (*instance, rate, 512);
        Signal input;
        input.shape = c.shape;
        input.level = 1.0f;
        input.frequency = c.frequency;
        input.sampleRate = rate;
        input.seed = 101;
        input.restart();
        Feeder feeder (*instance, 2);
        const auto stats = feeder.run (input, (long long)(30 * rate), 512);
        RecordProperty (std::string (c.name) + "Peak", juce::String (stats.peak).toStdString());
        EXPECT_EQ (stats.nonFinite, 0) << stats;
        EXPECT_LE (stats.peak, 1.0f + input.level) << stats;
    }
}

// NaN and infinite samples in the input, in bursts of one sample to whole blocks: what comes out
// stays finite, and the echo works again once the input is clean.
TEST_P (Validation, NonFiniteInputBurstsLeaveTheOutputFinite)
{
    struct Case
    {
        const char* name;
        long long burstEvery;
        int burstLength;
        int blockSize;
        float function, model;
        bool automate;
    };
    const Case cases[] = {
        {"SingleSamples", 997, 1, 512, normal, noAfterEffect, false},
        {"WholeBlocksThroughTheChorus", 4096, 512, 512, normal, chorus, false},
        {"ShortBurstsReversedThroughTheVibrato", 3001, 7, 64, reversed, vibrato, false},
        {"BurstsUnderAutomation", 2000, 33, 513, normal, noAfterEffect, true},
    };
    constexpr auto rate = 48000.0;
    const auto tolerance = GetParam().tolerateNotANumberInput ? GetParam().tolerateNotANumberInput() : nullptr;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        set (parameters, {{time, timeMs (120)}, {repeat, 0.8f}, {function, c.function}, {model, c.model}});
        prepare (*instance, rate, c.blockSize);

        auto input = noiseAt (0.5f, 103);
        input.burstEvery = c.burstEvery;
        input.burstLength = c.burstLength;
        Automation automation{juce::Random (107)};
        Feeder feeder (*instance, 2);
        OutputStats stats;
        for (long long done = 0; done < (long long)(2 * rate); done += c.blockSize)
        {
            if (c.automate)
                automation.everyParameter (parameters);
            stats.add (feeder.process (input, c.blockSize));
        }
        EXPECT_EQ (stats.nonFinite, 0) << stats;

        plainEcho (parameters, 100);
        const auto echo = echoOfAClick (*instance, 2, rate, c.blockSize, 100);
        EXPECT_TRUE (echo.finite);
        EXPECT_GT (echo.peak, 0.2f);
        EXPECT_NEAR ((double)echo.lag, rate / 10.0, 2.0);
    }
}

// The editor opened and closed again and again while the audio thread processes with moving
// parameters.
TEST_P (Validation, EditorOpensAndClosesRepeatedlyWhileAudioRuns)
{
    const auto onDesktop = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (GetParam().editorNeedsDisplay && !onDesktop)
        GTEST_SKIP() << "needs an X display; ctest runs it through tests/host/with_display.sh";

    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 48000.0, 512);

    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    OutputStats stats;
    std::thread audio (
        [&]
        {
            Automation automation{juce::Random (109)};
            Feeder feeder (*instance, 2);
            auto input = noiseAt (0.5f, 113);
            while (!stop)
            {
                automation.everyParameter (parameters);
                stats.add (feeder.process (input, 512));
                ++processed;
            }
        });

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (testing::Message() << "opening " << round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        if (onDesktop)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
        // Let the displays' timers run against the live audio.
        pumpMessages (150);
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pumpMessages (20);
    }
    stop = true;
    audio.join();

    // (How loud automation may make it is the automation tests' concern.)
    EXPECT_GT (processed.load(), 0);
    EXPECT_EQ (stats.nonFinite, 0) << stats;
}
} // namespace validation
