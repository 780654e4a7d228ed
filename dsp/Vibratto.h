#pragma once

#include "dsp/Chorus.h"

namespace kestrune::dsp
{
// The chorus set to vibrato: no fixed delay, a 0.5 ms sweep at 3 Hz and no feedback.
// The processor blends it with the unprocessed signal through depth and input level.
class Vibratto : public juce::dsp::ProcessorBase
{
public:
    Vibratto()
    {
        chorus.setSweep (0.0f, 0.0f, 0.0f);
        chorus.setFeedback (0.0f);
        chorus.setInputLevel (0.0f);
        chorus.setDepth (1.0f);
    }

    ~Vibratto() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        chorus.prepare (spec);
        const auto sr = (float) chorus.getSampleRate();
        chorus.setSweep (sr * 0.0f / 1000.0f, sr * 0.5f / 1000.0f, 3.0f / sr);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override { chorus.process (context); }
    void reset() override { chorus.reset(); }

    void setDepth (float level) noexcept { chorus.setDepth (level); }
    void setInputLevel (float level) noexcept { chorus.setInputLevel (level); }

    // The engine: everything the vibrato does is done by it.
    Chorus chorus;
};
} // namespace kestrune::dsp
