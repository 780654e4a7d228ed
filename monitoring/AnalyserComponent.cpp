#include "monitoring/AnalyserComponent.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "monitoring/DisplayBackground.h"

namespace
{
constexpr float minimumDb = -100.0f;
// 20·log10(4096): the level of a full-scale frame in the unscaled transform.
constexpr float frameReferenceDb = 72.2472f;
constexpr float bandSkew = 0.2f;

const juce::Colour gridMajorColour { 0xff808080 };
const juce::Colour gridMinorColour = gridMajorColour.darker (0.4f);
const juce::Colour barColour { 0xff808080 };
const juce::Colour levelLineColour { 0xffffffff };
const juce::Colour highPassColour { 0xffb8860b };

const juce::PathStrokeType outlineStroke { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
} // namespace

namespace
{
std::vector<int> bandBins()
{
    std::vector<int> bins;
    bins.reserve (AnalyserComponent::numBands);
    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        bins.push_back (AnalyserComponent::binForBand (band));
    return bins;
}
} // namespace

AnalyserComponent::AnalyserComponent() : transform (frameSize, bandBins()) { setOpaque (true); }

AnalyserComponent::~AnalyserComponent()
{
    // Before anything else goes: the audio thread must not call into a half-destroyed analyser.
    detachFromSpiedBuffer();
}

void AnalyserComponent::setFilterDials (juce::Slider* lowPass, juce::Slider* highPass)
{
    lowPassDial = lowPass;
    highPassDial = highPass;
    lowPassDial->addListener (this);
    highPassDial->addListener (this);
}

//==============================================================================
void AnalyserComponent::onSpiedBuffer (const juce::AudioBuffer<float>& block)
{
    if (block.getNumChannels() == 0)
        return;

    const auto* samples = block.getReadPointer (0);
    const auto numSamples = block.getNumSamples();

    for (int i = 0; i < numSamples;)
    {
        if (collectIndex == frameSize)
        {
            // Acquire pairs with the message thread's release once it is done with the frame.
            if (! frameReady.load (std::memory_order_acquire))
            {
                std::copy (collectBuffer.begin(), collectBuffer.end(), frameBuffer.begin());
                frameReady.store (true, std::memory_order_release);
            }
            // Otherwise the message thread is behind: this collection is dropped.
            collectIndex = 0;
        }

        const auto count = std::min (numSamples - i, frameSize - collectIndex);
        std::copy (samples + i, samples + i + count, collectBuffer.begin() + collectIndex);
        collectIndex += count;
        i += count;
    }
}

//==============================================================================
void AnalyserComponent::dropPendingFrame()
{
    // A frame left pending while the analyser was out of view is old: hand the slot back for a
    // fresh one.
    frameReady.store (false, std::memory_order_release);
}

void AnalyserComponent::timerCallback()
{
    if (! frameReady.load (std::memory_order_acquire))
        return;

    const auto before = levels;
    computeLevels();
    frameReady.store (false, std::memory_order_release);
    // Only the bars that moved, with the level line beside them; unchanged levels (silence) leave
    // the picture as it is.
    repaint (changedArea (before, levels, getWidth(), getHeight()));
}

juce::Rectangle<int> AnalyserComponent::changedArea (const Levels& before, const Levels& after, int width, int height)
{
    if (width <= 2)
        return before == after ? juce::Rectangle<int>() : juce::Rectangle<int> (width, height);

    const auto numBars = std::min (width, numBands);
    const auto groupSize = numBands / numBars;
    const auto w = (float) width;
    const auto h = (float) height;
    const auto axis = std::log10 ((float) (numBars - 1));
    const auto barTop = [&] (const Levels& l, int bar) {
        auto value = 0.0f;
        for (int band = bar * groupSize; band < (bar + 1) * groupSize; ++band)
            value = std::max (value, l[(size_t) band]);
        return h * (1.0f - value);
    };
    // Where the level line passes bar j (the bars themselves stand at these positions, truncated).
    const auto lineX = [&] (int bar) { return bar <= 0 ? 0.0f : w * std::log10 ((float) bar) / axis; };

    std::optional<juce::Rectangle<float>> area;
    for (int bar = 0; bar < numBars; ++bar)
    {
        if (barTop (before, bar) == barTop (after, bar))
            continue;
        // The bar and the level line's two edges to its neighbours' tops, old and new.
        const auto from = std::max (0, bar - 1), to = std::min (numBars - 1, bar + 1);
        auto top = h;
        for (int j = from; j <= to; ++j)
            top = std::min ({ top, barTop (before, j), barTop (after, j) });
        // The line's mitered joints reach up to three times its width past a point (JUCE's miter
        // limit), and its edge pixels are blended: five pixels more all round.
        const auto part = juce::Rectangle<float>::leftTopRightBottom (lineX (from), top, lineX (to), h).expanded (5.0f);
        area = area.has_value() ? area->getUnion (part) : part;
    }
    if (! area.has_value())
        return {};
    return area->getSmallestIntegerContainer().getIntersection ({ width, height });
}

int AnalyserComponent::binForBand (int band) noexcept
{
    const auto skew = 1.0f - std::exp (std::log (1.0f - (float) band / (float) numBands) * bandSkew);
    return juce::jlimit (0, frameSize / 2, (int) (skew * (float) frameSize * 0.5f));
}

void AnalyserComponent::computeLevels()
{
    window.multiplyWithWindowingTable (frameBuffer.data(), (size_t) frameSize);
    // Each band shows one bin of the unscaled transform: only those bins' magnitudes are worked out.
    transform.compute (frameBuffer.data(), magnitudes.data());

    for (int band = 0; band < numBands; ++band)
    {
        const auto magnitude = magnitudes[(size_t) band];
        const auto db = magnitude > 0.0f ? std::max (minimumDb, 20.0f * std::log10 (magnitude)) : minimumDb;
        const auto x = juce::jlimit (minimumDb, 0.0f, db - frameReferenceDb);
        const auto level = (x - minimumDb) / -minimumDb;
        levels[(size_t) band] = level;
    }
}

//==============================================================================
void AnalyserComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr && (slider == lowPassDial || slider == highPassDial))
        repaint();
}

float AnalyserComponent::frequencyToX (double f, double lo, double hi, float width) noexcept
{
    hi = std::max (hi, lo);
    return (float) (width * std::log10 (f - lo + 1.0) / std::log10 (hi - lo));
}

void AnalyserComponent::paint (juce::Graphics& g)
{
    paintDisplayBackground (*this, g);

    const auto width = getWidth();
    const auto height = getHeight();

    // Bars are spread over log10(bars - 1): at two pixels or fewer there is no axis to draw on.
    if (width <= 2)
        return;

    drawFrequencyGrid (g, width, height);
    drawSpectrum (g, width, height);
    drawHighPassCurve (g, width, height);
    drawLowPassCurve (g, width, height);
}

void AnalyserComponent::drawFrequencyGrid (juce::Graphics& g, int width, int height) const
{
    if (lowPassDial == nullptr || highPassDial == nullptr || height == 0)
        return;

    const auto lo = std::min (lowPassDial->getMinimum(), highPassDial->getMinimum());
    const auto hi = std::min (std::max (lowPassDial->getMaximum(), lowPassDial->getMinimum()),
                              std::max (highPassDial->getMaximum(), highPassDial->getMinimum()));

    // Decades start at lo: without a positive lo they would never reach hi.
    if (! (hi > lo) || ! (lo > 0.0))
        return;

    const auto drawLine = [&] (double f, juce::Colour colour) {
        g.setColour (colour);
        g.fillRect ((int) frequencyToX (f, lo, hi, (float) width), 0, 1, height);
    };

    // NOLINTNEXTLINE(bugprone-float-loop-counter): steps through the decades by multiplying
    for (auto f = lo; f < hi; f *= 10.0)
    {
        if (f > lo)
            for (int n = 6; n >= 1; --n)
                drawLine (f * (1.0 - n / 10.0), gridMinorColour);

        drawLine (f, gridMajorColour);
    }
}

void AnalyserComponent::drawSpectrum (juce::Graphics& g, int width, int height) const
{
    const auto numBars = std::min (width, numBands);
    const auto groupSize = numBands / numBars;
    const auto w = (float) width;
    const auto h = (float) height;
    const auto axis = std::log10 ((float) (numBars - 1));

    const auto barTop = [&] (int bar) {
        auto value = 0.0f;
        for (int band = bar * groupSize; band < (bar + 1) * groupSize; ++band)
            value = std::max (value, levels[(size_t) band]);
        return h * (1.0f - value);
    };

    g.setColour (barColour);
    for (int bar = 0; bar < numBars; ++bar)
    {
        const auto x = (int) (w * std::log10 ((float) std::max (bar, 1)) / axis);
        const auto y = barTop (bar);
        if (y < h)
            g.fillRect (juce::Rectangle<float> ((float) x, y, 1.0f, h - y));
    }

    juce::Path line;
    line.startNewSubPath (0.0f, barTop (0));
    for (int bar = 1; bar < numBars; ++bar)
        line.lineTo (w * std::log10 ((float) bar) / axis, barTop (bar));

    g.setColour (levelLineColour);
    g.strokePath (line, outlineStroke);
}

void AnalyserComponent::drawHighPassCurve (juce::Graphics& g, int width, int height) const
{
    if (highPassDial == nullptr)
        return;

    const auto w = (float) width;
    const auto corner =
        frequencyToX (highPassDial->getValue(), highPassDial->getMinimum(), highPassDial->getMaximum(), w);

    juce::Path outline;
    outline.startNewSubPath (0.0f, (float) height);
    outline.lineTo (corner, 0.0f);
    outline.lineTo (w, 0.0f);

    g.setColour (highPassColour);
    g.strokePath (outline, outlineStroke);
}

void AnalyserComponent::drawLowPassCurve (juce::Graphics& g, int width, int height) const
{
    if (lowPassDial == nullptr)
        return;

    const auto w = (float) width;
    const auto corner = frequencyToX (lowPassDial->getValue(), lowPassDial->getMinimum(), lowPassDial->getMaximum(), w);

    juce::Path outline;
    outline.startNewSubPath (0.0f, 0.0f);
    outline.lineTo (corner, 0.0f);
    outline.lineTo (w, (float) height);

    g.setColour (findColour (juce::Slider::thumbColourId).darker (0.4f));
    g.strokePath (outline, outlineStroke);
}
