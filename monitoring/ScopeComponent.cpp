#include "monitoring/ScopeComponent.h"

#include <algorithm>

#include "dsp/TapeLoop.h"
#include "monitoring/DisplayBackground.h"

ScopeComponent::ScopeComponent()
{
    startTimer (timerPeriodMs);
    setOpaque (true);
}

ScopeComponent::~ScopeComponent() { stopTimer(); }

void ScopeComponent::setSource (const TapeLoop* tape) { source = tape; }

void ScopeComponent::resized()
{
    // The next tick rebuilds the envelope for the new size.
}

void ScopeComponent::timerCallback()
{
    if (source == nullptr)
        return;

    // Rotated at the head, so the snapshot starts with the oldest slot; memory is reused
    // while the track keeps its size, and an unprepared tape gives an empty snapshot.
    source->copyForwardTrackFromHead (snapshot);

    const auto width = getWidth();
    if (snapshot.getNumChannels() > 0 && snapshot.getNumSamples() > 0 && width > 0)
    {
        computeColumnRanges (snapshot, 0, width, columns);
        makeEnvelopePath (columns, 0, 0, width, getHeight(), waveform);
    }

    repaint();
}

void ScopeComponent::paint (juce::Graphics& g)
{
    paintDisplayBackground (*this, g);

    if (source == nullptr || snapshot.getNumChannels() == 0)
        return;

    g.setColour (juce::Colour (envelopeColour));
    g.fillPath (waveform);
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

    const auto perColumn = numSamples / numRanges;
    const auto* samples = buffer.getReadPointer (channel);
    ranges.resize ((size_t)numRanges);

    for (auto& range : ranges)
    {
        const auto [lowest, highest] = std::minmax_element (samples, samples + perColumn);
        range = {*lowest, *highest};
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

    const auto numRanges = (int)ranges.size();
    // The columns are spread over numRanges - 1 gaps; a single column has no width to span.
    if (numRanges < 2)
        return;

    const auto dx = (float)width / (float)(numRanges - 1);
    const auto mid = (float)height * 0.5f;
    const auto x0 = (float)x;
    const auto y0 = (float)y;
    const auto columnX = [&] (int j) { return x0 + (float)j * dx; };

    path.startNewSubPath (columnX (0), mid * (float)ranges[0].maximum + mid + y0);
    for (int j = 1; j < numRanges; ++j)
        path.lineTo (columnX (j), mid * (float)ranges[(size_t)j].maximum + mid + y0);

    // Back from the second-to-last column: the last column's minimum is not a point.
    for (int j = numRanges - 2; j >= 0; --j)
        path.lineTo (columnX (j), mid * (float)ranges[(size_t)j].minimum + mid - 1.0f + y0);

    path.closeSubPath();
}
