/*
 * Tests the pictures that TreeIconImage returns for a slot number and a pixel ratio, reading them
 * pixel by pixel and needing no widget. The used slots must give images of the right size that are
 * neither blank nor filled, and no two may be equal. The two sensor icons may differ only within
 * the box, and slots without a picture must give a null image.
 */
#include "sensors/hardwaretree.h"
#include "ui/tree/treeicons.h"

#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

// Slot 8 is left out on purpose: it is a gap with no picture, which UnusedSlotsAreNull checks.
const int kUsedSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};

// Counts pixels that are both dark and nearly opaque, so faint edge pixels are not taken for part
// of the tick.
int DarkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.lightness() < 80)
                ++count;
        }
    }
    return count;
}

TEST(TreeIcons, UsedSlotsHavePictures)
{
    for (int slot : kUsedSlots) {
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " ratio " << ratio);
            const QImage image = TreeIconImage(slot, ratio);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(16, 16) * ratio);
            EXPECT_EQ(image.devicePixelRatio(), ratio);
            int opaque = 0, clear = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const int alpha = qAlpha(image.pixel(x, y));
                    opaque += alpha > 0;
                    clear += alpha == 0;
                }
            }
            // More than an eighth must be drawn: over 32 of 256 pixels at ratio 1, over 128 of
            // 1024 at ratio 2.
            EXPECT_GT(opaque, image.width() * image.height() / 8);
            EXPECT_GT(clear, 0);
        }
    }
}

TEST(TreeIcons, SlotsDiffer)
{
    for (int a : kUsedSlots) {
        for (int b : kUsedSlots) {
            if (a < b) {
                EXPECT_NE(TreeIconImage(a), TreeIconImage(b)) << a << " vs " << b;
            }
        }
    }
}

TEST(TreeIcons, TickOnlyInsideTheBox)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage empty = TreeIconImage(kSensorIcon, ratio);
        const QImage ticked = TreeIconImage(kSensorOnDashboardIcon, ratio);
        // The box is given in device pixels, as pixel() and copy() use them: 2 to 13 each way at
        // ratio 1, 4 to 27 at ratio 2.
        const QRect inside(QPoint(2, 2) * ratio, QSize(12, 12) * ratio);
        for (int y = 0; y < empty.height(); ++y) {
            for (int x = 0; x < empty.width(); ++x) {
                if (!inside.contains(x, y)) {
                    EXPECT_EQ(empty.pixel(x, y), ticked.pixel(x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(DarkPixels(empty.copy(inside)), 0);
        // The limit grows with the area: more than 8 dark pixels at ratio 1 and more than 32 at
        // ratio 2.
        EXPECT_GT(DarkPixels(ticked.copy(inside)), 8 * ratio * ratio);
    }
}

TEST(TreeIcons, UnusedSlotsAreNull)
{
    for (int slot : {-1, 8, 14, 100})
        EXPECT_TRUE(TreeIconImage(slot).isNull()) << slot;
    EXPECT_FALSE(HasTreeIcon(8));
}

} // namespace
} // namespace gaugeloft
