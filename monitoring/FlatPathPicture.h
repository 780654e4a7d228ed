#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

// Paints a path of straight lines filled in one colour over a background of one colour, pixel
// for pixel as juce::Graphics paints it at the picture's origin (the background filled, then
// fillPath: the same edge table of sub-pixel steps, non-zero winding and coverage levels), but
// quicker for long outlines running left and right such as the scope's: their crossings of a
// row come nearly in order, so a row needs no full sort, and over a known background every
// coverage level stands for one pixel value, worked out once per picture.
class FlatPathPicture
{
public:
    // Redraws the picture (an opaque RGB image, made width x height when it is not).
    void paint (juce::Image& picture, int width, int height, juce::Colour background, const juce::Path& path,
                juce::Colour fill);

private:
    struct Edge
    {
        int x;     // in 1/256 pixel
        int level; // winding, then coverage from here on (0 to 255)
        bool operator< (const Edge& other) const noexcept { return x < other.x; }
    };

    // A row's crossings by edges running right and by edges running left, each kept apart so
    // that an outline traced left and right gives two nearly sorted lists.
    struct Row
    {
        std::vector<Edge> rightward, leftward;
    };

    void addLine (float x1, float y1, float x2, float y2, int width, int height);
    void fillRow (juce::PixelRGB* pixels, Row& row);

    std::vector<Row> rows;
    std::vector<Edge> edges;
    juce::PixelRGB pixelAt[256] {}, runAt[256] {}, fullPixel, backgroundPixel;
    juce::uint32 tableBackground = 0, tableFill = 0;
    bool tablesValid = false;
};
