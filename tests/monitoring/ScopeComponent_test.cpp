/*
 * Checks the scope from its calculations up to its pixels. The static functions are tested on
 * their own first: samples become one range per column, ranges become a closed outline, and two
 * sets of ranges give the area to repaint. The later tests record noise or silence on a delay's
 * tape, hand the tape to a scope and call its timer callback directly, so no message loop is
 * needed. Columns, outline and a rendered snapshot are then read back; they reflect the tape as it
 * stood at that tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/DelayWithFeedback.h"
#include "editor/FLBasedLookAndFeel.h"
#include "monitoring/ScopeComponent.h"
#include "support/BlockRunner.h"

namespace
{
using Range = ScopeComponent::ColumnRange;
using Delay = DelayWithFeedback<float, 2300>;
const juce::Colour background { 0xff4b5458 };

// The first channel sets the length, so the list must not be empty and no other channel may be
// longer.
juce::AudioBuffer<double> bufferOf (std::initializer_list<std::vector<double>> channels)
{
    juce::AudioBuffer<double> buffer ((int) channels.size(), (int) channels.begin()->size());
    int ch = 0;
    for (const auto& samples : channels)
        std::copy (samples.begin(), samples.end(), buffer.getWritePointer (ch++));
    return buffer;
}

// Curve elements would be skipped, and closing adds no point: a path that returns to its start by
// closePath lists that start once.
std::vector<juce::Point<float>> verticesOf (const juce::Path& path, bool& closed)
{
    std::vector<juce::Point<float>> points;
    closed = false;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
        closed = closed || it.elementType == juce::Path::Iterator::closePath;
    }
    return points;
}

void prepare (Delay& delay, double sampleRate, int channels = 2, int blockSize = 64)
{
    delay.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
}

// Filled channel by channel from one seeded generator, so a given seed and shape repeat exactly
// and the channels differ from each other.
std::vector<std::vector<float>> noise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) samples));
    for (auto& channel : signal)
        for (auto& s : channel)
            s = random.nextFloat() * 2.0f - 1.0f;
    return signal;
}

bool isBackground (juce::Colour c) { return c == background; }

// Compares the four edges rather than width and height, so a failure tells which side is off.
void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const juce::String& what = {})
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0e-3f) << what;
}

// A scope of the given size in the editor's look and feel (or the framework's).
struct ScopeDisplay
{
    ScopeDisplay (int width, int height, bool editorLook = true)
    {
        if (editorLook)
            scope.setLookAndFeel (&lookAndFeel);
        scope.setSize (width, height);
    }

    ~ScopeDisplay() { scope.setLookAndFeel (nullptr); }

    // Scale 1 makes one image pixel of each component pixel, so the tests can address rows and
    // columns directly.
    juce::Image render() { return scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f); }

    // Declared before the scope and therefore destroyed after it, as the scope refers to it.
    FLBasedLookAndFeel lookAndFeel;
    ScopeComponent scope;
};
} // namespace

TEST (ScopeColumns, EachColumnKeepsTheExtremesOfItsSamplesAndTheNewestRemainderIsLeftOut)
{
    // The 9s in the second channel exceed every expected value, so a single one of them read by
    // mistake would show.
    const auto buffer = bufferOf ({ { 0.0, 0.5, -0.5, 1.0, 0.2, 0.3, -1.0, 0.9, 0.1, 0.7 },
                                    { 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0 } });
    struct Case
    {
        int columns;
        std::vector<std::pair<double, double>> expected;
    };
    // With 4 columns each takes 10 / 4 = 2 samples, and 0.1 and 0.7 drop out. Asking for 25
    // columns of 10 samples gives 10 ranges, not 25.
    const Case cases[] {
        { 3, { { -0.5, 0.5 }, { 0.2, 1.0 }, { -1.0, 0.9 } } }, // 3 samples each; 0.7 is not shown
        { 4, { { 0.0, 0.5 }, { -0.5, 1.0 }, { 0.2, 0.3 }, { -1.0, 0.9 } } },
        { 25,
          { { 0.0, 0.0 },
            { 0.5, 0.5 },
            { -0.5, -0.5 },
            { 1.0, 1.0 },
            { 0.2, 0.2 },
            { 0.3, 0.3 },
            { -1.0, -1.0 },
            { 0.9, 0.9 },
            { 0.1, 0.1 },
            { 0.7, 0.7 } } }, // one per sample
        { 0, {} },
    };

    for (const auto& c : cases)
    {
        const auto ranges = ScopeComponent::computeColumnRanges (buffer, 0, c.columns);
        std::vector<std::pair<double, double>> actual;
        actual.reserve (ranges.size());
        for (const auto& r : ranges)
            actual.emplace_back (r.minimum, r.maximum);
        // Exact equality is right here, since a range holds samples picked from the buffer and
        // nothing computed from them.
        EXPECT_EQ (actual, c.expected) << c.columns << " columns";
    }
}

TEST (ScopeColumns, TheTapeGivesBitForBitTheRangesOfItsCopyFromTheHead)
{
    Delay delay;
    prepare (delay, 48000.0);
    delay.setDelaySamples (12345.5f); // a fractional tape speed: the head stops between slots
    const auto length = delay.getTape().getLength();

    std::vector<Range> fromTape;
    juce::AudioBuffer<double> copy;
    // The head at slot 0 of a silent tape, then wherever stretches of noise of different lengths leave it.
    for (int stretch = 0; stretch < 4; ++stretch)
    {
        // Stretch 0 has no samples and leaves the head at its start; the others add 6208, 12416
        // and 18624 samples to what is already recorded.
        runBlocks (delay, noise (2, 64 * 97 * stretch, stretch), 64);
        delay.getTape().copyForwardTrackFromHead (copy);
        // The counts cover none, a few, ordinary widths, and the step from just under one column
        // per slot to more columns than slots.
        for (int columns : { 0, 1, 2, 3, 7, 992, 1500, length - 1, length, length + 5 })
        {
            // The same vector is reused, so ranges from the previous count must be replaced, down
            // to none for 0 columns.
            delay.getTape().computeForwardColumnRanges (columns, fromTape);
            const auto expected = ScopeComponent::computeColumnRanges (copy, 0, columns);
            // Has to stop the test on a mismatch, because the comparison below reads
            // expected.size() ranges from both vectors.
            ASSERT_EQ (fromTape.size(), expected.size()) << columns << " columns";
            // Comparing bytes also tells 0.0 from −0.0, which == would not. Empty results are left
            // out because their data() may be null, which memcmp does not accept.
            EXPECT_TRUE (expected.empty()
                         || std::memcmp (fromTape.data(), expected.data(), expected.size() * sizeof (Range)) == 0)
                << columns << " columns, head at " << delay.getTape().getHeadPosition();
        }
    }
}

TEST (ScopeEnvelope, RunsOutAlongTheMaximaAndBackAlongTheMinimaOnePixelHigher)
{
    // Three columns over 100 pixels stand 100 / 2 = 50 apart. For the first, the maximum gives 20
    // · 0.5 + 40 = 50 and the minimum 20 · −0.5 + 40 = 30, drawn one pixel higher at 29.
    const std::vector<Range> ranges { { -0.5, 0.5 }, { -0.25, 0.25 }, { -1.0, 0.75 } };
    bool closed = false;
    const auto points = verticesOf (ScopeComponent::makeEnvelopePath (ranges, 10, 20, 100, 40), closed);

    // Columns 50 pixels apart from x 10; y = 20 · v + 20 + 20, positive values downward. The
    // return trip starts at the second-to-last column: the last minimum (−1) is no point.
    const std::vector<juce::Point<float>> expected { { 10, 50 }, { 60, 45 }, { 110, 55 }, { 60, 34 }, { 10, 29 } };
    EXPECT_EQ (points, expected);
    EXPECT_TRUE (closed);
}

TEST (ScopeEnvelope, AFlatTrackDrawsAOnePixelBandAtItsLevel)
{
    struct Case
    {
        double level;
        float top, bottom;
    };
    // 100 × 40: silence at mid-height, +1 on the bottom edge, −1 just above the top edge.
    for (const auto& c : { Case { 0.0, 19, 20 }, Case { 1.0, 39, 40 }, Case { -1.0, -1, 0 } })
    {
        // Equal samples make each minimum the same as its maximum, so the band's height comes
        // entirely from the one pixel by which the way back is raised.
        const auto track = bufferOf ({ std::vector<double> (1000, c.level) });
        const auto path =
            ScopeComponent::makeEnvelopePath (ScopeComponent::computeColumnRanges (track, 0, 100), 0, 0, 100, 40);
        expectNear (path.getBounds(), { 0.0f, c.top, 100.0f, c.bottom - c.top }, juce::String (c.level));
    }
}

// A single range has neither a second maximum to run to nor a second-to-last minimum to come back
// by.
TEST (ScopeEnvelope, FewerThanTwoColumnsGiveNoOutline)
{
    for (const auto& ranges : { std::vector<Range> {}, std::vector<Range> { { -0.5, 0.5 } } })
        EXPECT_TRUE (ScopeComponent::makeEnvelopePath (ranges, 0, 0, 1, 40).isEmpty()) << ranges.size();
}

//==============================================================================
TEST (ScopeTick, ColumnsStartAtTheSlotUnderTheHeadAndKeepEverySlot)
{
    Delay delay;
    prepare (delay, 1000.0);
    delay.setDelaySamples (700.0f); // a fractional tape speed, so the head leaves whole slots
    runBlocks (delay, noise (2, 64 * 60, 1), 64);

    const auto& tape = delay.getTape();
    const auto head = tape.getHeadPosition();
    // With a whole head position the test would not show that the fraction is dropped when the
    // first slot is chosen.
    ASSERT_NE (head, std::floor (head));

    // As wide as the tape is long: one slot per column.
    const auto& track = tape.getForwardTrack();
    const auto n = track.getNumSamples();
    ScopeDisplay display (n, 40);
    display.scope.setSource (&tape);
    display.scope.timerCallback();

    const auto& columns = display.scope.getColumns();
    const auto p = (int) head;
    ASSERT_EQ (columns.size(), (size_t) n);
    for (int k = 0; k < n; ++k)
    {
        // The tape is a loop: once p + k reaches n, the columns go on from slot 0.
        const auto slot = track.getSample (0, (p + k) % n);
        ASSERT_EQ (columns[(size_t) k], (Range { slot, slot })) << k;
    }
}

TEST (ScopeTick, AtAShortDelayTheScopeShowsEverySlotTheHeadRecorded)
{
    // 23 slots a sample: the tape keeps a lap of lines rather than drawing every slot, until a
    // display is attached.
    Delay delay;
    prepare (delay, 1000.0);
    delay.setDelaySamples (100.0f);
    runBlocks (delay, noise (2, 64 * 60, 3), 64);

    const auto& tape = delay.getTape();
    const auto n = tape.getLength();
    ScopeDisplay display (n, 40);
    display.scope.setSource (&tape);
    // At 23 slots a sample these 64 samples pass over 1472 of the 2300 slots, less than a lap, so
    // the remaining columns must show what was recorded before the scope was attached.
    runBlocks (delay, noise (2, 64, 4), 64);
    display.scope.timerCallback();

    const auto p = (int) tape.getHeadPosition();
    const auto& track = tape.getForwardTrack();
    const auto& columns = display.scope.getColumns();
    ASSERT_EQ (columns.size(), (size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const auto slot = track.getSample (0, (p + k) % n);
        ASSERT_EQ (columns[(size_t) k], (Range { slot, slot })) << k;
    }
}

TEST (ScopeTick, FewerSlotsThanPixelsGiveOneColumnPerSlotAcrossTheWholeWidth)
{
    Delay delay;
    prepare (delay, 100.0); // 230 slots
    runBlocks (delay, noise (2, 640, 2), 64);

    ScopeDisplay display (500, 40);
    display.scope.setSource (&delay.getTape());
    display.scope.timerCallback();

    bool closed = false;
    const auto points = verticesOf (display.scope.getWaveform(), closed);
    // 230 maxima on the way out and 229 minima on the way back, as the last minimum is no point.
    EXPECT_EQ (points.size(), (size_t) (230 + 229));
    EXPECT_NEAR (display.scope.getWaveform().getBounds().getX(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (display.scope.getWaveform().getBounds().getRight(), 500.0f, 1.0e-3f);
}

TEST (ScopeDisplay, SilenceShowsABandOnePixelHighAtMidHeight)
{
    Delay delay;
    prepare (delay, 1000.0);

    ScopeDisplay display (200, 40);
    display.scope.setSource (&delay.getTape());
    display.scope.timerCallback();
    const auto image = display.render();

    // Half-transparent white over the background, except where the outline turns back at the
    // right end: from the last maximum straight to the second-to-last minimum.
    const auto band = background.overlaidWith (juce::Colour (ScopeComponent::envelopeColour));
    // Allows a little rounding in the blending: red and blue together may be off by 4.
    const auto isBand = [&] (juce::Colour c) {
        return std::abs (c.getRed() - band.getRed()) + std::abs (c.getBlue() - band.getBlue()) <= 4;
    };
    for (int x = 0; x < 200; ++x)
    {
        EXPECT_TRUE (isBackground (image.getPixelAt (x, 18))) << x;
        EXPECT_TRUE (isBackground (image.getPixelAt (x, 20))) << x;
        // The 200 columns stand 200 / 199 ≈ 1.005 pixels apart, which puts the second-to-last at
        // about x = 198.99. The slanted end starts inside pixel 198, so that pixel is not checked
        // for the band colour.
        if (x < 198)
        {
            EXPECT_TRUE (isBand (image.getPixelAt (x, 19))) << x;
        }
    }
    EXPECT_FALSE (isBackground (image.getPixelAt (199, 19)));
    EXPECT_FALSE (isBand (image.getPixelAt (199, 19)));
}

TEST (ScopeDisplay, OnlyTheFirstChannelIsDrawn)
{
    Delay delay;
    prepare (delay, 1000.0);
    auto input = noise (2, 64 * 40, 3);
    std::fill (input[0].begin(), input[0].end(), 0.0f);
    runBlocks (delay, input, 64);

    ScopeDisplay display (200, 40);
    display.scope.setSource (&delay.getTape());
    display.scope.timerCallback();

    const auto& track = delay.getTape().getForwardTrack();
    // Makes sure the second channel did reach the tape; otherwise a flat outline would prove
    // nothing.
    ASSERT_GT (track.getMagnitude (1, 0, track.getNumSamples()), 0.1);
    expectNear (display.scope.getWaveform().getBounds(), { 0.0f, 19.0f, 200.0f, 1.0f });
}

TEST (ScopeDisplay, ShowsOnlyTheBackgroundWithoutAPreparedTapeOrWithASingleColumn)
{
    struct Case
    {
        const char* what;
        bool hasSource, prepared;
        int width;
        bool editorLook;
    };
    // A scope one pixel wide gets one column and so no outline, even with a prepared tape. The
    // framework look cases require the same background colour as the editor's.
    const Case cases[] {
        { "no source", false, false, 60, true },
        { "unprepared tape", true, false, 60, true },
        { "unprepared tape, framework look", true, false, 60, false },
        { "one pixel wide", true, true, 1, true },
        { "prepared tape, framework look", true, true, 60, false },
    };

    for (const auto& c : cases)
    {
        // Declared before the display, so the tape outlives the scope that points to it.
        Delay delay;
        if (c.prepared)
            prepare (delay, 1000.0);

        ScopeDisplay display (c.width, 30, c.editorLook);
        if (c.hasSource)
            display.scope.setSource (&delay.getTape());
        display.scope.timerCallback();
        const auto image = display.render();

        // The prepared tape with a normal width draws its silence band at row 14 and nothing else.
        const auto bandRow = c.prepared && c.width > 1 ? 14 : -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < c.width; ++x)
                if (y != bandRow)
                {
                    ASSERT_TRUE (isBackground (image.getPixelAt (x, y))) << c.what << ": " << x << ", " << y;
                }
        if (bandRow >= 0)
        {
            EXPECT_FALSE (isBackground (image.getPixelAt (30, bandRow))) << c.what;
        }
    }
}

// Between two refreshes the scope repaints the columns whose ranges changed, with their
// neighbours' edges: every pixel that differs lies in that area, and it is no wider than needed.
TEST (ScopeDisplay, RepaintsOnlyTheColumnsThatChanged)
{
    constexpr int width = 200, height = 40, columns = 200;
    // Draws the whole outline afresh on the opaque background, to give the full picture that a
    // partial repaint has to match.
    const auto render = [&] (const std::vector<Range>& ranges) {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.setColour (juce::Colour (ScopeComponent::envelopeColour));
        g.fillPath (ScopeComponent::makeEnvelopePath (ranges, 0, 0, width, height));
        return image;
    };
    const std::vector<Range> flat (columns, Range { -0.1, 0.1 });
    const auto changedAt = [&] (std::initializer_list<int> at) {
        auto ranges = flat;
        for (auto j : at)
            ranges[(size_t) j] = { -0.9, 0.7 };
        return ranges;
    };

    struct Case
    {
        const char* what;
        std::vector<Range> after;
        int widest;
    };
    // Column 100 shares edges with columns 99 and 101, which touch pixels 99 to 101; the limit of
    // 5 leaves one spare pixel on each side. At either end there is one neighbour, so 2 pixels and
    // a limit of 4. Columns 50 and 60 share one rectangle, pixels 49 to 61 plus the spare two.
    const Case cases[] = {
        { "nothing changed", flat, 0 },
        { "one column in the middle", changedAt ({ 100 }), 5 },
        { "the first column", changedAt ({ 0 }), 4 },
        { "the last column", changedAt ({ columns - 1 }), 4 },
        { "two columns apart", changedAt ({ 50, 60 }), 15 },
    };
    for (const auto& c : cases)
    {
        const auto area = ScopeComponent::changedArea (flat, c.after, width, height);
        // This bounds the area from above, while the pixel comparison below bounds it from
        // beneath: repainting everything fails here, repainting too little fails there.
        EXPECT_LE (area.getWidth(), c.widest) << c.what;
        EXPECT_TRUE (area.isEmpty() || area.getHeight() == height) << c.what;
        const auto before = render (flat), after = render (c.after);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ASSERT_TRUE (area.contains (x, y)) << c.what << ": " << x << ", " << y;
                }
    }

    // A different number of columns (a new width) is a new picture.
    EXPECT_EQ (ScopeComponent::changedArea (flat, std::vector<Range> (columns / 2), width, height),
               juce::Rectangle<int> (width, height));
}
