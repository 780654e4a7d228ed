// libFuzzer target: any byte block handed to the state loader is either accepted or leaves
// every parameter as it was, and never crashes.

#include <cstdint>
#include <cstdlib>

#include "processor/DelaysAudioProcessor.h"

namespace
{
std::vector<float> values (DelaysAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run and never destroyed: the fuzzer ends with exit(), when JUCE's own
    // statics may already be gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new DelaysAudioProcessor();
    juce::ignoreUnused (juce);
    auto& processor = *instance;

    const auto before = values (processor);
    const auto accepted = processor.loadState (data, (int) size).wasOk();
    if (! accepted && values (processor) != before)
        std::abort();
    return 0;
}
