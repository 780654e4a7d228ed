#include "monitoring/FlatPathPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// What follows repeats, step for step, how JUCE 7's software renderer fills a path (EdgeTable's
// constructor, sanitiseLevels and iterate, with the SolidColour filler); the scope's pixel tests,
// and the test comparing this picture with JUCE's own for many outlines, hold it to that.

namespace
{
constexpr int scale = 256;

template <typename Edge>
void sortNearlySorted (std::vector<Edge>& edges)
{
    // An insertion sort costs little on nearly sorted crossings; past a budget, sort outright.
    auto moves = 0;
    const auto budget = 8 * (int) edges.size();
    for (size_t i = 1; i < edges.size(); ++i)
    {
        const auto edge = edges[i];
        auto j = i;
        for (; j > 0 && edge < edges[j - 1]; --j)
            edges[j] = edges[j - 1];
        edges[j] = edge;
        moves += (int) (i - j);
        if (moves > budget)
        {
            std::sort (edges.begin(), edges.end());
            return;
        }
    }
}

// jlimit (1, 256, 256 / n), the sub-pixel step of an edge n - 1 pixels wide per row, without a
// division per edge.
constexpr auto stepSizes = [] {
    std::array<int, 257> sizes {};
    for (int n = 1; n <= 256; ++n)
        sizes[(size_t) n] = std::max (1, 256 / n);
    return sizes;
}();

inline int stepSizeFor (int n) noexcept { return n >= 1 && n <= 256 ? stepSizes[(size_t) n] : 1; }

// n pixels of one value. A three-byte pixel filled one at a time costs a store per pixel; long
// runs go out sixteen pixels (three 16-byte stores) at a time.
inline void fillPixels (juce::PixelRGB* pixels, int n, juce::PixelRGB value) noexcept
{
    static_assert (sizeof (juce::PixelRGB) == 3);
    constexpr int chunk = 16;
    if (n >= chunk)
    {
        juce::PixelRGB pattern[chunk];
        std::fill (pattern, pattern + chunk, value);
        do
        {
            std::memcpy (static_cast<void*> (pixels), pattern, sizeof (pattern));
            pixels += chunk;
            n -= chunk;
        } while (n >= chunk);
    }
    std::fill (pixels, pixels + n, value);
}
} // namespace

void FlatPathPicture::paint (juce::Image& picture, int width, int height, juce::Colour background,
                             const juce::Path& path, juce::Colour fill)
{
    jassert (background.isOpaque());
    if (! picture.isValid() || picture.getFormat() != juce::Image::RGB || picture.getWidth() != width
        || picture.getHeight() != height)
        picture = juce::Image (juce::Image::RGB, std::max (1, width), std::max (1, height), false);

    // The pixel each coverage level leaves over the background, as the filler blends it: single
    // pixels with the level as extra alpha, runs with the colour's alpha scaled first. Worked out
    // again only when the colours change.
    const auto base = background.getPixelARGB();
    const auto colour = fill.getPixelARGB();
    if (! tablesValid || base.getNativeARGB() != tableBackground || colour.getNativeARGB() != tableFill)
    {
        for (int level = 0; level < 256; ++level)
        {
            auto single = base;
            single.blend (colour, (juce::uint32) level);
            pixelAt[level].set (single);

            auto scaled = colour;
            scaled.multiplyAlpha (level);
            auto run = base;
            if (scaled.getAlpha() >= 0xff)
                run.set (scaled);
            else
                run.blend (scaled);
            runAt[level].set (run);
        }
        auto full = base;
        full.blend (colour);
        fullPixel.set (full);
        backgroundPixel.set (base);
        tableBackground = base.getNativeARGB();
        tableFill = colour.getNativeARGB();
        tablesValid = true;
    }

    rows.resize ((size_t) height);
    for (auto& row : rows)
    {
        row.rightward.clear();
        row.leftward.clear();
    }

    // Nothing is filled when the outline lies wholly outside the picture.
    if (path.getBounds().getSmallestIntegerContainer().intersects (juce::Rectangle<int> (width, height)))
    {
        float startX = 0.0f, startY = 0.0f, lastX = 0.0f, lastY = 0.0f;
        for (juce::Path::Iterator element (path); element.next();)
        {
            using Element = juce::Path::Iterator::PathElementType;
            switch (element.elementType)
            {
            case Element::startNewSubPath:
                startX = lastX = element.x1;
                startY = lastY = element.y1;
                break;
            case Element::lineTo:
                addLine (lastX, lastY, element.x1, element.y1, width, height);
                lastX = element.x1;
                lastY = element.y1;
                break;
            case Element::closePath:
                if (lastX != startX || lastY != startY)
                    addLine (lastX, lastY, startX, startY, width, height);
                lastX = startX;
                lastY = startY;
                break;
            case Element::quadraticTo:
            case Element::cubicTo:
                jassertfalse; // straight lines only
                break;
            }
        }
    }

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (y));
        fillPixels (row, width, backgroundPixel);
        fillRow (row, rows[(size_t) y]);
    }
}

// One edge of the outline, cut into steps of at most a row (shorter for shallow edges), each
// leaving its winding at the x where it crosses the middle of its step.
void FlatPathPicture::addLine (float x1, float y1, float x2, float y2, int width, int height)
{
    auto top = juce::roundToInt (y1 * 256.0f);
    auto bottom = juce::roundToInt (y2 * 256.0f);
    if (top == bottom)
        return;

    const auto startY = top;
    auto direction = -1;
    if (top > bottom)
    {
        std::swap (top, bottom);
        direction = 1;
    }
    top = std::max (top, 0);
    bottom = std::min (bottom, scale * height);
    if (top >= bottom)
        return;

    const double startX = 256.0f * x1;
    const double multiplier = (x2 - x1) / (y2 - y1);
    const auto stepSize = stepSizeFor (1 + (int) std::abs (multiplier));
    const auto rightLimit = scale * width;
    auto Row::* list = x2 >= x1 ? &Row::rightward : &Row::leftward;

    do
    {
        const auto step = std::min ({ stepSize, bottom - top, 256 - (top & 255) });
        auto x = juce::roundToInt (startX + multiplier * ((top + (step >> 1)) - startY));
        x = juce::jlimit (0, rightLimit - 1, x);
        (rows[(size_t) (top >> 8)].*list).push_back ({ x, direction * step });
        top += step;
    } while (top < bottom);
}

void FlatPathPicture::fillRow (juce::PixelRGB* row, Row& crossings)
{
    if (crossings.rightward.empty() && crossings.leftward.empty())
        return;

    // The crossings in x order: edges traced leftward come right to left.
    sortNearlySorted (crossings.rightward);
    std::reverse (crossings.leftward.begin(), crossings.leftward.end());
    sortNearlySorted (crossings.leftward);
    edges.resize (crossings.rightward.size() + crossings.leftward.size());
    std::merge (crossings.rightward.begin(), crossings.rightward.end(), crossings.leftward.begin(),
                crossings.leftward.end(), edges.begin());

    // Windings summed along the row into coverage levels, edges at the same x merged.
    auto merged = edges.begin();
    auto winding = 0;
    for (auto edge = edges.begin(); edge != edges.end();)
    {
        const auto x = edge->x;
        for (; edge != edges.end() && edge->x == x; ++edge)
            winding += edge->level;
        *merged++ = { x, std::abs (winding) >= scale ? 255 : std::abs (winding) };
    }
    edges.erase (merged, edges.end());
    edges.back().level = 0;

    const auto plot = [&] (int x, int level) { row[x] = level >= 255 ? fullPixel : pixelAt[level]; };

    // Pixels partly covered take the share of each level within them; whole pixels between
    // two edges take the level.
    auto x = edges.front().x;
    auto accumulated = 0;
    for (auto edge = edges.begin(); edge + 1 != edges.end(); ++edge)
    {
        const auto level = edge->level;
        const auto endX = (edge + 1)->x;
        const auto endOfRun = endX / scale;

        if (endOfRun == x / scale)
        {
            accumulated += (endX - x) * level;
        }
        else
        {
            accumulated += (0x100 - (x & 0xff)) * level;
            accumulated /= scale;
            x /= scale;
            if (accumulated > 0)
                plot (x, accumulated);

            if (level > 0)
            {
                ++x;
                if (endOfRun > x)
                    fillPixels (row + x, endOfRun - x, runAt[level]);
            }
            accumulated = (endX & 0xff) * level;
        }
        x = endX;
    }

    accumulated /= scale;
    if (accumulated > 0)
        plot (x / scale, accumulated);
}
