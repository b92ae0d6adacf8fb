/*
 * The tests place icons by centre and half size and ask them about single points. An icon maps a
 * point to unit coordinates from -1 to 1 across its rectangle; the pixel icon goes on to pick a
 * row and column and read the colour there. It therefore needs both a buffer and a rectangle with
 * an area before it can answer.
 */
#include "VireoYMR/Core/Render/PixelIcon2D.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Vireo;

namespace {

// 2 × 2 pixels, rows top to bottom: red, green / blue, transparent.
const uint8_t kRgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};

TEST(Icon2D, SizeAndLocalCoordinates)
{
    Icon2D icon;
    EXPECT_EQ(icon.GetOpacity(), 1.0);
    icon.SetSize(10, 4);
    EXPECT_EQ(icon.GetRect().halfWidth, 5.0);
    EXPECT_EQ(icon.GetRect().halfHeight, 2.0);
    EXPECT_EQ(icon.GetWidth(), 10.0);
    EXPECT_EQ(icon.GetHeight(), 4.0);
    icon.SetCenter(100, 50);
    icon.MoveBy({10, -10});
    // After the move the centre is (110, 40), so the point lies (105 - 110) / 5 = -1 and (42 - 40)
    // / 2 = 1 from it.
    const Point2D u = icon.ToUnit({105, 42});
    EXPECT_DOUBLE_EQ(u.x, -1.0);
    EXPECT_DOUBLE_EQ(u.y, 1.0);
    icon.SetOpacity(-0.5);
    EXPECT_EQ(icon.GetOpacity(), 0.0) << "never below 0";
}

TEST(PixelIcon2D, ColourUnderAPointRowZeroAlongTheMaximumY)
{
    PixelIcon2D icon(2, 2, kRgba, 0);
    icon.SetRect(10, 10, 10, 10); // 0..20 on both axes
    // Each pixel covers 10 × 10 units, and row 0 lies at y from 10 to 20. The edges are half open,
    // so neighbouring pixels do not both claim a point.
    struct Case
    {
        const char* name;
        Point2D p;
        bool hit;
        double r, g, b;
    } cases[] = {
        {"minimum x, maximum y side: row 0, column 0", {0, 19.9}, true, 1, 0, 0},
        {"row 0, column 1", {15, 15}, true, 0, 1, 0},
        {"row 1, column 0", {5, 5}, true, 0, 0, 1},
        {"transparent pixel", {15, 5}, false},
        {"maximum x is outside", {20, 15}, false},
        {"minimum y is outside", {5, 0}, false},
        {"left of the icon", {-1, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double rgb[3] = {-1, -1, -1};
        ASSERT_EQ(icon.ColorAt(c.p, rgb), c.hit);
        if (c.hit) {
            EXPECT_DOUBLE_EQ(rgb[0], c.r);
            EXPECT_DOUBLE_EQ(rgb[1], c.g);
            EXPECT_DOUBLE_EQ(rgb[2], c.b);
        }
    }

    // The same bytes are read in the other channel order, so the first pixel turns from red to
    // blue.
    PixelIcon2D bgra(2, 2, kRgba, PixelIcon2D::kFormatBgra);
    bgra.SetRect(10, 10, 10, 10);
    double rgb[3];
    ASSERT_TRUE(bgra.ColorAt({0, 19.9}, rgb));
    EXPECT_EQ(rgb[0], 0.0);
    EXPECT_EQ(rgb[2], 1.0) << "the first byte is blue";
}

TEST(PixelIcon2D, NoBufferOrNoAreaAnswersNothing)
{
    double rgb[3];
    // A width of 0 leaves the icon without pixels even though a buffer was passed in.
    PixelIcon2D none(0, 2, kRgba, 0);
    none.SetRect(10, 10, 10, 10);
    EXPECT_EQ(none.GetPixels(), nullptr);
    EXPECT_FALSE(none.ColorAt({5, 5}, rgb));
    PixelIcon2D null(2, 2, nullptr, 0);
    null.SetRect(10, 10, 10, 10);
    EXPECT_FALSE(null.ColorAt({5, 5}, rgb));
    PixelIcon2D flat(2, 2, kRgba, 0); // its rectangle is still empty
    EXPECT_FALSE(flat.ColorAt({0, 0}, rgb));
}

} // namespace
