#pragma once

// What the fuzz targets check after an input: a JUCE assertion stops the run, as a crash does,
// and so does any parameter left not a finite number in its range.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// Part of JUCE's message loop, declared in its Linux sources only.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace orvex::fuzz
{
// The targets run without a display: JUCE opens display :0 when none is named, and a display
// that happens to be there (a live test's) would then decide when a run ends. Made before JUCE.
struct Headless
{
    Headless() { ::setenv ("DISPLAY", ":65535", 1); }
};

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// JUCE reports an assertion through the current logger: while an input is handled that is
// fatal, so the fuzzer keeps the input. (JUCE's own statics assert as the process exits, after
// the last input: that is not the input's doing.)
struct FatalAssertions : juce::Logger
{
    FatalAssertions() { juce::Logger::setCurrentLogger (this); }
    ~FatalAssertions() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (handlingAnInput && message.startsWith ("JUCE Assertion failure"))
            fail ("a JUCE assertion fired");
    }

    static inline bool handlingAnInput = false;
};

// Marks the handling of one input.
struct HandlingAnInput
{
    HandlingAnInput() { FatalAssertions::handlingAnInput = true; }
    ~HandlingAnInput() { FatalAssertions::handlingAnInput = false; }
    HandlingAnInput (const HandlingAnInput&) = delete;
    HandlingAnInput& operator= (const HandlingAnInput&) = delete;
};

// Runs what is waiting on the message queue (the controls follow their parameters through it).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

inline std::vector<float> normalisedValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Every parameter is a finite number in its range, as hosts and the controls see it.
inline void checkParameters (juce::AudioProcessor& processor)
{
    for (auto* base : processor.getParameters())
    {
        const auto normalised = base->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("a parameter's normalised value is not a finite number from 0 to 1");
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (base);
        const auto value = ranged->convertFrom0to1 (normalised);
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("a parameter's value is not a finite number in its range");
    }
}
} // namespace orvex::fuzz
