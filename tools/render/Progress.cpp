/*
 * Redraws one line on the error output as frames are reported, and only when the figure shown
 * would change. update() drives the input bar first; once the input is through, it ends that line
 * and moves on to the tail, so the frame counts passed in are expected to grow. finish() or the
 * destructor closes the last line.
 */
#include "Progress.h"

#include <cstdio>
#include <string>

namespace orvex::render
{
Progress::Progress (bool show, juce::int64 input, juce::int64 tail, bool endsWhenQuiet, double rate)
    : enabled (show), inputFrames (input), tailFrames (tail), tailEndsWhenQuiet (endsWhenQuiet), sampleRate (rate)
{
}

Progress::~Progress() { finish(); }

// Clearing `drawn` makes a second call, such as the destructor's, print nothing.
void Progress::finish()
{
    if (enabled && drawn)
        std::fprintf (stderr, "\n");
    drawn = false;
}

void Progress::drawBar (const char* label, int percent)
{
    constexpr int width = 40;
    // Rounds down: 55 % fills 22 of the 40 cells.
    const auto filled = width * percent / 100;
    std::fprintf (stderr, "\r%-6s[%s%s] %3d%%", label, std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), ' ').c_str(), percent);
    std::fflush (stderr);
    drawn = true;
}

void Progress::update (juce::int64 done)
{
    if (! enabled)
        return;

    if (done <= inputFrames || ! inTail)
    {
        // An empty input counts as full, which also avoids dividing by zero.
        const auto percent = inputFrames > 0 ? (int) (100 * std::min (done, inputFrames) / inputFrames) : 100;
        if (percent != shownPercent)
            drawBar ("input", shownPercent = percent);
        if (done < inputFrames)
            return;
        // The input is through: its bar stays, the tail gets a line of its own.
        std::fprintf (stderr, "\n");
        inTail = true;
        // No percentage equals -1, so the tail's 0 % is drawn too.
        shownPercent = -1;
    }

    const auto tailDone = done - inputFrames;
    if (! tailEndsWhenQuiet)
    {
        const auto percent = tailFrames > 0 ? (int) (100 * std::min (tailDone, tailFrames) / tailFrames) : 100;
        if (percent != shownPercent)
            drawBar ("tail", shownPercent = percent);
        return;
    }
    // 66150 frames at 44100 Hz give 15, shown as 1.5 s.
    const auto tenths = (juce::int64) ((double) tailDone / sampleRate * 10.0);
    if (tenths != shownTailTenths)
    {
        shownTailTenths = tenths;
        std::fprintf (stderr, "\rtail  %.1f s (until the echoes fall below -90 dBFS, at most %g s)",
                      (double) tenths / 10.0, (double) tailFrames / sampleRate);
        std::fflush (stderr);
        drawn = true;
    }
}
} // namespace orvex::render
