/*
 * Paints a set of outlines with FlatPathPicture and with juce::Graphics and requires the same
 * colour at each pixel. One painter and one image serve all the cases in turn, so sizes shrink and
 * grow between them and anything left over from an earlier picture would show as a difference.
 */
#include <gtest/gtest.h>

#include <functional>

#include "monitoring/FlatPathPicture.h"
#include "monitoring/ScopeComponent.h"

namespace
{
const juce::Colour background { 0xff4b5458 };
const juce::Colour envelope { ScopeComponent::envelopeColour };

// The picture as JUCE paints it: the background filled, then the path.
juce::Image paintedByJuce (int width, int height, const juce::Path& path)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (background);
    g.fillRect (juce::Rectangle<float> ((float) width, (float) height));
    g.setColour (envelope);
    g.fillPath (path);
    return image;
}

// The scope's outline of `columns` ranges drawn from a seeded signal of the given peak level.
juce::Path envelopeOf (int columns, int width, int height, double peak, int seed)
{
    // The fixed seed gives the same outline in each run, so a failing case can be repeated.
    juce::Random random (seed);
    std::vector<ScopeComponent::ColumnRange> ranges ((size_t) columns);
    for (auto& range : ranges)
    {
        // Peak 1.6 gives values past ±1, which lie outside the picture's height; peak 0 gives a
        // flat band.
        const auto a = (random.nextDouble() * 2.0 - 1.0) * peak, b = (random.nextDouble() * 2.0 - 1.0) * peak;
        range = { std::min (a, b), std::max (a, b) };
    }
    return ScopeComponent::makeEnvelopePath (ranges, 0, 0, width, height);
}
} // namespace

TEST (FlatPathPicture, PaintsOutlinesPixelForPixelAsJuceFillsThem)
{
    // Corners are visited in the order 0, 2, 4, 1, 3, so the edges cross and the middle is wound
    // twice.
    juce::Path star; // overlapping windings, partly outside the picture
    for (int k = 0; k < 5; ++k)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) (k * 2 % 5) / 5.0f;
        const juce::Point<float> p (60.0f + 70.0f * std::sin (angle), 35.0f - 70.0f * std::cos (angle));
        k == 0 ? star.startNewSubPath (p) : star.lineTo (p);
    }
    star.closeSubPath();
    juce::Path outside;
    // All of it lies left of x = 0, yet its rows cross the picture's, so its edges are met without
    // any pixel being covered.
    outside.addTriangle (-50.0f, -10.0f, -5.0f, 20.0f, -30.0f, 60.0f);

    struct Case
    {
        const char* what;
        int width, height;
        juce::Path path;
    };
    const Case cases[] {
        { "the scope at 1500 x 750", 992, 54, envelopeOf (992, 992, 54, 0.7, 1) },
        { "the scope at 500 x 250", 326, 14, envelopeOf (326, 326, 14, 0.7, 2) },
        { "a signal beyond full scale", 400, 30, envelopeOf (400, 400, 30, 1.6, 3) },
        { "silence", 300, 20, envelopeOf (300, 300, 20, 0.0, 4) },
        { "few columns, shallow and steep edges", 200, 120, envelopeOf (5, 200, 120, 0.9, 5) },
        { "fewer pixels than columns would need", 3, 40, envelopeOf (3, 3, 40, 0.5, 6) },
        { "a star", 120, 70, star },
        { "a triangle outside the picture", 50, 50, outside },
    };

    FlatPathPicture painter;
    juce::Image picture;
    for (const auto& c : cases)
    {
        painter.paint (picture, c.width, c.height, background, c.path, envelope);
        const auto expected = paintedByJuce (c.width, c.height, c.path);
        ASSERT_EQ (picture.getBounds(), expected.getBounds()) << c.what;

        // Counted rather than expected one by one, so a broken case reports one number instead of
        // thousands of failures.
        int different = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                different += picture.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (different, 0) << c.what;
    }
}
