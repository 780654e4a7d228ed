/*
 * Draws the tape as a min/max outline, rebuilt only when its data or the component's size changes.
 * A refresh fetches column ranges, compares them with the last ones, turns them into a path and
 * asks for a repaint of the part that differs; paint then renders the path into a cached picture
 * and draws that. The flag pictureIsCurrent links the two: a new path or size clears it, and the
 * next paint at one pixel per point sets it again.
 */
#include "monitoring/ScopeComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/TapeLoop.h"
#include "monitoring/DisplayBackground.h"

ScopeComponent::ScopeComponent() { setOpaque (true); }

// Destroying the refresh member does not run its out-of-view callback, so the detach has to happen
// here.
ScopeComponent::~ScopeComponent() { attach (false); }

void ScopeComponent::setSource (const TapeLoop* tape)
{
    // Detaches from the old tape while source still points to it. The new one is attached even
    // before the scope is first seen; comeIntoView then finds it attached and skips no refresh.
    attach (false);
    source = tape;
    attach (true);
}

void ScopeComponent::attach (bool on)
{
    if (source == nullptr || on == attached)
        return;
    if (on)
        source->attachDisplay();
    else
        source->detachDisplay();
    attached = on;
}

void ScopeComponent::comeIntoView()
{
    if (source != nullptr && ! attached)
    {
        attach (true);
        // DisplayRefresh refreshes right after this callback; that refresh uses up the flag, and
        // the next one, a clock tick later, reads the tape.
        skipNextRefresh = true;
    }
}

void ScopeComponent::resized()
{
    // The next tick rebuilds the envelope for the new size; until then the old one is drawn.
    pictureIsCurrent = false;
}

void ScopeComponent::timerCallback()
{
    if (source == nullptr)
        return;
    if (std::exchange (skipNextRefresh, false))
        return;

    source->computeForwardColumnRanges (getWidth(), freshColumns);

    // A tape that did not change (silence) leaves the picture as it is: nothing to build or paint.
    const auto unchanged =
        freshColumns.size() == columns.size()
        && (columns.empty()
            || std::memcmp (freshColumns.data(), columns.data(), columns.size() * sizeof (ColumnRange)) == 0);
    // A change of height alone can leave the ranges equal, yet the path must be rebuilt for it.
    if (unchanged && waveformArea == getLocalBounds())
        return;

    // Must come before the swap, while columns still holds the ranges of the last path.
    const auto changed = waveformArea == getLocalBounds() ? changedArea (columns, freshColumns, getWidth(), getHeight())
                                                          : getLocalBounds();
    std::swap (columns, freshColumns);
    waveformArea = getLocalBounds();
    makeEnvelopePath (columns, 0, 0, getWidth(), getHeight(), waveform);
    pictureIsCurrent = false;
    repaint (changed);
}

juce::Rectangle<int> ScopeComponent::changedArea (const std::vector<ColumnRange>& before,
                                                  const std::vector<ColumnRange>& after, int width, int height)
{
    if (before.size() != after.size() || after.size() < 2)
        return { width, height };

    const auto n = (int) after.size();
    auto first = 0;
    while (first < n && before[(size_t) first] == after[(size_t) first])
        ++first;
    if (first == n)
        return {};
    auto last = n - 1;
    // Needs no lower bound: column first differs, so the loop stops there at the latest.
    while (before[(size_t) last] == after[(size_t) last])
        --last;

    // A column's point moves the outline's edges to its neighbours' points, and their edge
    // pixels are blended: one pixel more on each side.
    const auto dx = (double) width / (double) (n - 1);
    // With width 200 and 101 columns dx is 2; if only column 10 changed, its neighbours lie at 18
    // and 22, and the area runs from 17 to 23.
    const auto left = (int) std::floor (std::max (0, first - 1) * dx) - 1;
    const auto right = (int) std::ceil (std::min (n - 1, last + 1) * dx) + 1;
    return juce::Rectangle<int> (left, 0, right - left, height).getIntersection ({ width, height });
}

void ScopeComponent::paint (juce::Graphics& g)
{
    // The picture holds one pixel per point, so at another scale it would be stretched; the path
    // is then filled directly.
    const auto onePixelPerPoint = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (source == nullptr || getWidth() <= 0 || getHeight() <= 0 || ! onePixelPerPoint)
    {
        paintDisplayBackground (*this, g);
        if (source != nullptr)
        {
            g.setColour (juce::Colour (envelopeColour));
            g.fillPath (waveform);
        }
        return;
    }

    // The same pixels, drawn once per new envelope (the background is the displays' one colour).
    if (! pictureIsCurrent)
    {
        picturePainter.paint (picture, getWidth(), getHeight(),
                              juce::Colour (FLBasedLookAndFeel::displayBackgroundColour), waveform,
                              juce::Colour (envelopeColour));
        pictureIsCurrent = true;
    }
    g.drawImageAt (picture, 0, 0);
}

//==============================================================================
std::vector<ScopeComponent::ColumnRange> ScopeComponent::computeColumnRanges (const juce::AudioBuffer<double>& buffer,
                                                                              int channel, int numColumns)
{
    std::vector<ColumnRange> ranges;
    computeColumnRanges (buffer, channel, numColumns, ranges);
    return ranges;
}

void ScopeComponent::computeColumnRanges (const juce::AudioBuffer<double>& buffer, int channel, int numColumns,
                                          std::vector<ColumnRange>& ranges)
{
    ranges.clear();

    const auto numSamples = buffer.getNumSamples();
    const auto numRanges = std::min (numColumns, numSamples);
    if (numRanges <= 0 || channel < 0 || channel >= buffer.getNumChannels())
        return;

    // Rounded down, and at least 1 since numRanges never exceeds numSamples: 1000 samples in 300
    // columns give 3 each, and the last 100 are not read.
    const auto perColumn = numSamples / numRanges;
    const auto* samples = buffer.getReadPointer (channel);
    ranges.resize ((size_t) numRanges);

    for (auto& range : ranges)
    {
        const auto [lowest, highest] = std::minmax_element (samples, samples + perColumn);
        range = { *lowest, *highest };
        samples += perColumn;
    }
}

juce::Path ScopeComponent::makeEnvelopePath (const std::vector<ColumnRange>& ranges, int x, int y, int width,
                                             int height)
{
    juce::Path path;
    makeEnvelopePath (ranges, x, y, width, height, path);
    return path;
}

void ScopeComponent::makeEnvelopePath (const std::vector<ColumnRange>& ranges, int x, int y, int width, int height,
                                       juce::Path& path)
{
    path.clear();

    const auto numRanges = (int) ranges.size();
    // The columns are spread over numRanges - 1 gaps; a single column has no width to span.
    if (numRanges < 2)
        return;

    const auto dx = (float) width / (float) (numRanges - 1);
    const auto mid = (float) height * 0.5f;
    const auto x0 = (float) x;
    const auto y0 = (float) y;
    const auto columnX = [&] (int j) { return x0 + (float) j * dx; };

    // A value of -1 lands at the top, 0 in the middle and 1 at the bottom: with height 100 and y
    // 0, 0.5 gives 50 * 0.5 + 50 = 75.
    path.startNewSubPath (columnX (0), mid * (float) ranges[0].maximum + mid + y0);
    for (int j = 1; j < numRanges; ++j)
        path.lineTo (columnX (j), mid * (float) ranges[(size_t) j].maximum + mid + y0);

    // Back from the second-to-last column: the last column's minimum is not a point.
    for (int j = numRanges - 2; j >= 0; --j)
        path.lineTo (columnX (j), mid * (float) ranges[(size_t) j].minimum + mid - 1.0f + y0);

    path.closeSubPath();
}
