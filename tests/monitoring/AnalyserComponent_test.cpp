#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "editor/FLBasedLookAndFeel.h"
#include "monitoring/AnalyserComponent.h"
#include "support/AllocationCounter.h"

namespace
{
constexpr int frame = AnalyserComponent::frameSize;
const juce::Colour background { 0xff4b5458 };

// Level of a full-scale sine exactly on a bin: half the frame's reference level, −6.02 dB.
const float fullScaleSineLevel = 1.0f + 20.0f * std::log10 (0.5f) / 100.0f;

std::vector<float> sineOnBin (int bin, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> samples ((size_t) numSamples);
    // A whole number of periods fits one frame, so the tone is centred on its bin. The product
    // runs from left to right in double, which keeps bin * n from overflowing as an int. Bin 0
    // gives nothing but zeros.
    for (int n = 0; n < numSamples; ++n)
        samples[(size_t) n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * n / frame);
    return samples;
}

// Hands the samples to the analyser as the audio thread would, in blocks of the given size.
void feed (AnalyserComponent& analyser, const std::vector<float>& samples, int blockSize = 512, int channel = 0)
{
    juce::AudioBuffer<float> block (channel + 1, blockSize);
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, samples.size() - start);
        // The last block may be shorter: 4097 samples in blocks of 512 end with a block of one.
        // The buffer shrinks without a new allocation.
        block.setSize (channel + 1, n, false, false, true);
        block.clear();
        block.copyFrom (channel, 0, samples.data() + start, n);
        analyser.onSpiedBuffer (block);
    }
}

bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (AnalyserBands, EachBandReadsOneBinOnASkewedScale)
{
    // The spacing grows with the band: the first 16 steps cover 114 bins, the last 15 cover 1156 −
    // 495 = 661.
    const std::pair<int, int> rows[] { { 0, 0 }, { 1, 6 }, { 16, 114 }, { 32, 265 }, { 48, 495 }, { 63, 1156 } };
    for (auto [band, bin] : rows)
        EXPECT_EQ (AnalyserComponent::binForBand (band), bin) << "band " << band;
}

TEST (AnalyserLevels, AFullScaleToneOnABandsBinGivesThatBandMinusSixDecibels)
{
    // Band 0 is left out because a sine on bin 0 is silence; the constant further down covers it.
    for (int band : { 1, 16, 32, 48, 63 })
    {
        AnalyserComponent analyser;
        feed (analyser, sineOnBin (AnalyserComponent::binForBand (band), frame + 1));
        analyser.timerCallback();

        // 20 · log10(0.5) is −6.02 dB and one unit of level spans 100 dB, so the expected level is
        // 1 − 0.0602 = 0.94.
        EXPECT_NEAR (analyser.getLevel (band), fullScaleSineLevel, 0.002f) << "band " << band;
        for (int other = 0; other < AnalyserComponent::numBands; ++other)
        {
            if (other != band)
            {
                EXPECT_LT (analyser.getLevel (other), 0.5f) << "band " << band << ", other " << other;
            }
        }
    }

    // Bin 0 holds the whole of a constant: half scale reads like a full-scale tone.
    AnalyserComponent analyser;
    feed (analyser, std::vector<float> (frame + 1, 0.5f));
    analyser.timerCallback();
    EXPECT_NEAR (analyser.getLevel (0), fullScaleSineLevel, 0.002f);
}

TEST (AnalyserLevels, SilenceAfterAToneBringsEveryLevelToZero)
{
    AnalyserComponent analyser;
    auto samples = sineOnBin (114, frame);
    samples.resize (2 * frame + 1, 0.0f);

    // The tone fills the frame and the first zero after it passes it on. That zero already counts
    // towards the next frame, so the 4096 samples left are enough: 4095 complete it and one passes
    // it on.
    feed (analyser, std::vector<float> (samples.begin(), samples.begin() + frame + 1));
    analyser.timerCallback();
    ASSERT_GT (analyser.getLevel (16), 0.9f);

    feed (analyser, std::vector<float> (samples.begin() + frame + 1, samples.end()));
    analyser.timerCallback();
    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        EXPECT_EQ (analyser.getLevel (band), 0.0f) << band;
}

TEST (AnalyserHandOver, AFramePassesOnlyWhenTheSampleAfterItArrives)
{
    // One sample at a time, blocks that do not divide the frame (4096 = 4 · 1000 + 96) and a whole
    // frame at once: the sample count decides the hand-over, not the block edges.
    for (int blockSize : { 1, 1000, frame })
    {
        AnalyserComponent analyser;
        feed (analyser, std::vector<float> (frame, 0.5f), blockSize);
        analyser.timerCallback();
        EXPECT_EQ (analyser.getLevel (0), 0.0f) << "block size " << blockSize;

        feed (analyser, { 0.5f });
        analyser.timerCallback();
        EXPECT_NEAR (analyser.getLevel (0), fullScaleSineLevel, 0.002f) << "block size " << blockSize;
    }
}

TEST (AnalyserHandOver, CollectionsCompletedWhileAFrameIsPendingAreDropped)
{
    AnalyserComponent analyser;
    const auto tone = sineOnBin (114, 2 * frame); // whole periods per frame: one steady tone

    feed (analyser, std::vector<float> (frame, 0.5f));
    // The tone's first sample hands the constant over; its 4097th finds that frame still
    // pending and drops the first tone collection; a second one completes.
    feed (analyser, tone);
    analyser.timerCallback();
    EXPECT_NEAR (analyser.getLevel (0), fullScaleSineLevel, 0.002f);
    EXPECT_LT (analyser.getLevel (16), 0.5f);

    analyser.timerCallback();
    EXPECT_LT (analyser.getLevel (16), 0.5f) << "a complete collection waits for its next sample";

    // Of the 8192 tone samples the second 4096 form the collection still waiting; now that the
    // timer has taken the pending frame, this sample can hand it over.
    feed (analyser, { 0.0f });
    analyser.timerCallback();
    EXPECT_GT (analyser.getLevel (16), 0.9f);
    EXPECT_LT (analyser.getLevel (0), 0.5f);
}

TEST (AnalyserHandOver, OnlyTheFirstChannelIsAnalysedAndBlocksWithoutChannelsAreIgnored)
{
    AnalyserComponent analyser;
    // The tone is on channel 1 and channel 0 is silent, so a frame does pass, but a silent one.
    feed (analyser, sineOnBin (114, frame + 1), 512, 1);
    analyser.onSpiedBuffer (juce::AudioBuffer<float>());
    analyser.timerCallback();

    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        EXPECT_EQ (analyser.getLevel (band), 0.0f) << band;
}

TEST (AnalyserHandOver, CollectingAndHandingOverAllocateNothing)
{
    AnalyserComponent analyser;
    juce::AudioBuffer<float> block (2, 1000);
    block.clear();

    // Counting starts after the analyser and the block have allocated their own storage. No timer
    // tick comes in between the blocks, so the first frame stays pending and a later full
    // collection meets it.
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 10; ++i) // two hand-overs and a dropped collection
        analyser.onSpiedBuffer (block);

    EXPECT_EQ (allocations.count(), 0u);
}

//==============================================================================
namespace
{
// An analyser 1000 × 100 with both cut-off dials over 10…20000 Hz.
struct AnalyserDisplay
{
    AnalyserDisplay (double highPass, double lowPass)
    {
        // Ranges come first: a JUCE slider starts with 0 to 10 and clamps, so 1000 set earlier
        // would be kept as 10.
        for (auto* dial : { &highPassDial, &lowPassDial })
            dial->setRange (10.0, 20000.0);
        highPassDial.setValue (highPass, juce::dontSendNotification);
        lowPassDial.setValue (lowPass, juce::dontSendNotification);
        analyser.setLookAndFeel (&lookAndFeel);
        // Takes the low-pass dial first, the reverse of this constructor's order; both are
        // sliders, so the compiler would not notice a swap.
        analyser.setFilterDials (&lowPassDial, &highPassDial);
        analyser.setSize (1000, 100);
    }

    ~AnalyserDisplay() { analyser.setLookAndFeel (nullptr); }

    juce::Image render() { return analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f); }

    // The column of the row whose colour comes closest to the target.
    static int closestColumn (const juce::Image& image, int row, juce::Colour target)
    {
        int best = 0;
        for (int x = 1; x < image.getWidth(); ++x)
            if (colourDistance (image.getPixelAt (x, row), target)
                < colourDistance (image.getPixelAt (best, row), target))
                best = x;
        return best;
    }

    FLBasedLookAndFeel lookAndFeel;
    juce::Slider highPassDial, lowPassDial;
    AnalyserComponent analyser;
};
} // namespace

TEST (AnalyserPaint, GridHasMajorLinesAtDecadesAndMinorLinesFromFourToNineTenths)
{
    AnalyserDisplay display (10.0, 20000.0);
    const auto image = display.render();

    // x = 1000 · log10(f − 9) / log10(19990), truncated.
    const int majors[] { 455, 696, 929 }; // 100, 1000, 10000 Hz
    // For 40 Hz, log10(31) / log10(19990) = 1.4914 / 4.3008 puts the line at 346.8, drawn in
    // column 346.
    const int minors[] {
        346, 374, 397, 415, 430, 443, 602, 625, 644, 660, 673, 685, 837, 859, 878, 893, 907, 919
    }; // 40…90, 400…900, 4000…9000 Hz
    const auto row = 50;
    for (auto x : majors)
        EXPECT_TRUE (isNear (image.getPixelAt (x, row), juce::Colour (0xff808080), 2)) << x;
    for (auto x : minors)
        EXPECT_TRUE (isNear (image.getPixelAt (x, row), juce::Colour (0xff5b5b5b), 2)) << x;

    // Columns 0 and 999 carry the filter outlines and are skipped. 3 major and 18 minor lines make
    // 21, so a line two pixels wide would fail too.
    int linesDrawn = 0;
    for (int x = 1; x < 999; ++x)
        linesDrawn += isNear (image.getPixelAt (x, row), background, 2) ? 0 : 1;
    EXPECT_EQ (linesDrawn, 21) << "nothing at 20 and 30 Hz, 200 and 300 Hz…";

    // 10 Hz is the left edge, where the high-pass outline rises at its lowest cut-off; the
    // low-pass outline at its highest cut-off falls along the right edge.
    const auto left = image.getPixelAt (0, row), right = image.getPixelAt (999, row);
    // The background's blue is 13 above its red (88 and 75), so red leading by more than 15 has to
    // come from the outline's colour, even when blended.
    EXPECT_GT (left.getRed(), left.getBlue() + 15) << left.toDisplayString (true);
    EXPECT_GT (right.getGreen(), right.getRed() + 15) << right.toDisplayString (true);
}

TEST (AnalyserPaint, FilterOutlinesTurnAtTheirCutOffs)
{
    // Both at 1000 Hz: corners at x 696.6 on the top edge. The high-pass outline rises from
    // the bottom-left corner, the low-pass one falls to the bottom-right corner.
    AnalyserDisplay display (1000.0, 1000.0);
    const auto image = display.render();
    const juce::Colour highPass (0xffb8860b), lowPass (0xff7bb621);
    // The cut-off's place on the grid's scale: 1000 · log10(991) / log10(19990) = 1000 · 2.9961 /
    // 4.3008.
    const auto corner = 696.63f;
    const auto row = 30;
    const auto rowCentre = 30.5f;

    const auto hpX = AnalyserDisplay::closestColumn (image, row, highPass);
    // The outline runs straight from (0, 100) to (696.63, 0), so at y 30.5 it is at 696.63 · 0.695
    // = 484.2; the low-pass one below is at 696.63 + 303.37 · 0.305 = 789.2.
    EXPECT_NEAR (hpX, corner * (1.0f - rowCentre / 100.0f), 2.0f);
    EXPECT_LT (colourDistance (image.getPixelAt (hpX, row), highPass), 40);

    const auto lpX = AnalyserDisplay::closestColumn (image, row, lowPass);
    EXPECT_NEAR (lpX, corner + (1000.0f - corner) * rowCentre / 100.0f, 2.0f);
    EXPECT_LT (colourDistance (image.getPixelAt (lpX, row), lowPass), 40);
}

TEST (AnalyserPaint, AToneDrawsABarAtItsBandUpToItsLevel)
{
    AnalyserDisplay display (10.0, 20000.0);
    feed (display.analyser, sineOnBin (114, frame + 1));
    display.analyser.timerCallback();
    const auto image = display.render();

    // Band 16 of 64 stands at 1000 · log10(16) / log10(63) = 669.2; its bar reaches y 6.
    const juce::Colour bar (0xff808080);
    // The bar has the same grey as the major grid lines, but the nearest grid lines are at 660 and
    // 673, so column 669 shows the bar.
    EXPECT_TRUE (isNear (image.getPixelAt (669, 50), bar, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (669, 90), bar, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (669, 3), background, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (600, 90), background, 2)) << "no other bar";
    const auto peak = image.getPixelAt (669, 6);
    // Brightness is the largest channel over 255: 0.35 for the background and 0.50 for the bar, so
    // passing 0.6 takes something lighter than both.
    EXPECT_GT (peak.getBrightness(), 0.6f) << "the white level line" << peak.toDisplayString (true);
}

TEST (AnalyserPaint, KeepsTheDisplayBackgroundUnderAnyLookAndFeel)
{
    AnalyserComponent analyser; // the framework's own look and feel
    analyser.setSize (100, 50);
    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);

    EXPECT_TRUE (isNear (image.getPixelAt (50, 25), background, 0));
    EXPECT_TRUE (isNear (image.getPixelAt (99, 0), background, 0));
}

TEST (AnalyserPaint, TwoPixelsWideOrLessDrawsOnlyTheBackground)
{
    for (int width : { 1, 2 })
    {
        AnalyserDisplay display (1000.0, 1000.0);
        feed (display.analyser, std::vector<float> (frame + 1, 0.5f));
        display.analyser.timerCallback();
        display.analyser.setSize (width, 50);
        const auto image = display.render();

        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_TRUE (isNear (image.getPixelAt (x, y), background, 0)) << width << ": " << x << ", " << y;
    }
}

//==============================================================================
namespace
{
// Stands in for the screen's cache of the analyser, counting requests to repaint all of it.
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (int& counter) : count (counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        // False tells JUCE that the request ends here, so it goes on to no parent or window.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return false;
    }
    void releaseResources() override {}
    int& count;
};
} // namespace

TEST (AnalyserPaint, TurningACutOffDialRepaintsAtOnceAndOtherControlsDoNot)
{
    juce::Slider lowPass, highPass, other;
    AnalyserComponent analyser;
    analyser.setFilterDials (&lowPass, &highPass);
    other.addListener (&analyser);
    analyser.setSize (100, 50);
    analyser.setVisible (true);
    int repaints = 0;
    // The component takes ownership. The counter is installed after sizing and showing, whose own
    // repaints would count; JUCE drops repaints of a hidden component, so the analyser has to be
    // visible.
    analyser.setCachedComponentImage (new RepaintCounter (repaints));

    struct Case
    {
        juce::Slider* dial;
        int expectedRepaints;
    };
    for (const auto& c : { Case { &lowPass, 1 }, Case { &highPass, 1 }, Case { &other, 0 } })
    {
        repaints = 0;
        // The sliders keep JUCE's 0 to 10 range, so adding 1 is a real change, and the synchronous
        // notification reaches the analyser before the count is read.
        c.dial->setValue (c.dial->getValue() + 1.0, juce::sendNotificationSync);
        EXPECT_EQ (repaints, c.expectedRepaints);
    }

    other.removeListener (&analyser);
    analyser.setCachedComponentImage (nullptr);
}

//==============================================================================
namespace
{
// Stands in for the screen's cache of the analyser, keeping the area it was asked to repaint.
struct RepaintedArea : juce::CachedComponentImage
{
    explicit RepaintedArea (juce::Rectangle<int>& areaAskedFor) : area (areaAskedFor) {}
    void paint (juce::Graphics&) override {}
    // A request for the whole component is stored as a square of 1048576 pixels, far wider than
    // the display's 1000, so it fails the width check below.
    bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 20, 1 << 20 }); }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        area = area.isEmpty() ? r : area.getUnion (r);
        return false;
    }
    void releaseResources() override {}
    juce::Rectangle<int>& area;
};

AnalyserComponent::Levels levelsOf (const AnalyserComponent& analyser)
{
    AnalyserComponent::Levels levels {};
    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        levels[(size_t) band] = analyser.getLevel (band);
    return levels;
}
} // namespace

// Each step plays a frame into the analyser: the area it asks to repaint holds every pixel that the
// frame changed, and no more than the bars that moved (none for a frame that changes nothing).
TEST (AnalyserPaint, ANewFrameRepaintsTheBarsThatMovedAndEveryPixelThatChanged)
{
    const auto silence = std::vector<float> (frame + 1, 0.0f);
    struct Step
    {
        const char* what;
        std::vector<float> samples;
        bool repaints;
        // Upper bound on the repainted width: 1000 is the whole display. The quiet tone's band 50
        // stands at 1000 · log10(50) / log10(63) = 944, and 300 leaves room for its neighbours.
        int widest; // pixels
    };
    // Each step's 4097 samples pass one frame on and leave one sample more over than the step
    // before, so later frames begin with a few samples of the previous step.
    const Step steps[] = {
        { "a tone on band 16's bin", sineOnBin (AnalyserComponent::binForBand (16), frame + 1, 0.5f), true, 1000 },
        { "the same tone again", sineOnBin (AnalyserComponent::binForBand (16), frame + 1, 0.5f), false, 0 },
        { "silence", silence, true, 1000 },
        { "silence again", silence, false, 0 },
        { "a quiet tone on band 50's bin", sineOnBin (AnalyserComponent::binForBand (50), frame + 1, 0.01f), true,
          300 },
    };

    AnalyserDisplay display (100.0, 5000.0);
    display.analyser.setVisible (true);
    for (const auto& step : steps)
    {
        const auto before = display.render();
        const auto levelsBefore = levelsOf (display.analyser);
        feed (display.analyser, step.samples);
        juce::Rectangle<int> asked;
        display.analyser.setCachedComponentImage (new RepaintedArea (asked));
        asked = {};
        display.analyser.timerCallback();
        display.analyser.setCachedComponentImage (nullptr);
        const auto after = display.render();

        EXPECT_EQ (asked, AnalyserComponent::changedArea (levelsBefore, levelsOf (display.analyser), 1000, 100))
            << step.what;
        EXPECT_EQ (! asked.isEmpty(), step.repaints) << step.what;
        EXPECT_LE (asked.getWidth(), step.widest) << step.what;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 1000; ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    // A one-way check: the area may hold unchanged pixels, but a changed one
                    // outside it would stay stale on screen.
                    ASSERT_TRUE (asked.contains (x, y)) << step.what << ": " << x << ", " << y;
                }
    }
}
