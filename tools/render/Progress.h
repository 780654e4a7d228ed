#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace orvex::render
{
// The progress line on the error output: a bar that fills to 100 % over the input, then the
// tail as a phase of its own (a bar towards --tail, or the seconds written so far).
class Progress
{
public:
    Progress (bool show, juce::int64 inputFrames, std::optional<juce::int64> tailFrames, double sampleRate);
    ~Progress();

    void update (juce::int64 framesDone);

private:
    void drawBar (const char* label, int percent);

    bool enabled;
    juce::int64 inputFrames;
    std::optional<juce::int64> tailFrames;
    double sampleRate;
    int shownPercent = -1;
    juce::int64 shownTailTenths = -1;
    bool inTail = false, drawn = false;
};
} // namespace orvex::render
