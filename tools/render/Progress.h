#pragma once

#include <juce_core/juce_core.h>

namespace orvex::render
{
// The progress line on the error output: a bar that fills to 100 % over the input, then the
// tail as a phase of its own (a bar towards --tail, or the seconds written so far and the limit).
class Progress
{
public:
    // tailFrames: the tail's length, or its limit when it ends where the echoes have faded.
    Progress (bool show, juce::int64 inputFrames, juce::int64 tailFrames, bool tailEndsWhenQuiet, double sampleRate);
    ~Progress();

    void update (juce::int64 framesDone);
    // Ends the line, so that what is printed next starts a line of its own.
    void finish();

private:
    void drawBar (const char* label, int percent);

    bool enabled;
    juce::int64 inputFrames;
    juce::int64 tailFrames;
    bool tailEndsWhenQuiet;
    double sampleRate;
    int shownPercent = -1;
    juce::int64 shownTailTenths = -1;
    bool inTail = false, drawn = false;
};
} // namespace orvex::render
