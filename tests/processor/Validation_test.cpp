// The validation suite against the processor itself, driven as a host drives it.

#include "processor/DelaysAudioProcessor.h"
#include "validation/Validation.h"

namespace
{
validation::Target inProcess()
{
    validation::Target target;
    target.name = "InProcess";
    target.create = [] { return std::make_shared<DelaysAudioProcessor>(); };
    target.parametersOf = [] (juce::AudioProcessor& processor) {
        std::vector<juce::AudioProcessorParameter*> found;
        auto& tree = static_cast<DelaysAudioProcessor&> (processor).getValueTreeState();
        for (const auto* id : validation::parameterIds)
            if (auto* p = tree.getParameter (id))
                found.push_back (p);
        return found;
    };
    // A host tells the processor its rate and block size, then prepares it.
    target.prepare = [] (juce::AudioProcessor& processor, double rate, int blockSize) {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    };
    target.blocksLargerThanPrepared = true;
    target.processAfterRelease = true;
    target.monoLayout = true;
    target.editorNeedsDisplay = false;
    target.hostSendsAnyNormalisedValue = true;
    return target;
}
} // namespace

using validation::Validation;

INSTANTIATE_TEST_SUITE_P (Orvex, Validation, ::testing::Values (inProcess()),
                          [] (const auto& testInfo) { return testInfo.param.name; });
