#include "dashboard/windowchrome.h"

#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

TEST(WindowChrome, TitleStripShowsWhatFits)
{
    // computer 100, clock 60, separators 50 and 40: all four need 250, name and clock 160
    struct Case {
        int width;
        bool separators, computer;
    };
    const Case cases[] = {
        {251, true, true}, {250, false, true}, {161, false, true}, {160, false, false}, {20, false, false},
    };
    for (const Case& c : cases) {
        const TitleStripVisibility v = TitleStripRule(100, 60, 50, 40, c.width);
        EXPECT_EQ(v.Separators, c.separators) << c.width;
        EXPECT_EQ(v.Computer, c.computer) << c.width;
    }
}

TEST(WindowChrome, TreeToggleKeepsTheDashboardInPlace)
{
    const QRect window(300, 200, 788, 445);
    const QRect hidden = BoundsAfterTreeToggle(window, 149, 4, false);
    EXPECT_EQ(hidden, QRect(453, 200, 635, 445));  // 153 px right and narrower
    EXPECT_EQ(hidden.right(), window.right());
    EXPECT_EQ(BoundsAfterTreeToggle(hidden, 149, 4, true), window);
}

TEST(WindowChrome, TitleToggleAndSplitterResizeTheWindow)
{
    const QRect window(10, 20, 788, 445);
    EXPECT_EQ(BoundsAfterTitleToggle(window, 36, false), QRect(10, 20, 788, 409));
    EXPECT_EQ(BoundsAfterTitleToggle(BoundsAfterTitleToggle(window, 36, false), 36, true), window);
    EXPECT_EQ(BoundsAfterSplitterMove(window, 169, 149), QRect(10, 20, 808, 445));
    EXPECT_EQ(BoundsAfterSplitterMove(window, 100, 149), QRect(10, 20, 739, 445));
}

TEST(WindowChrome, SnapsEdgesWithinTenPixels)
{
    const QRect area(0, 0, 1920, 1050);  // a panel below
    struct Case {
        QPoint at;
        QPoint snapped;
    };
    const QSize size(800, 450);
    const Case cases[] = {
        {{10, 10}, {0, 0}},
        {{-10, -7}, {0, 0}},
        {{11, 11}, {11, 11}},
        {{1115, 595}, {1120, 600}},  // right and bottom edges
        {{500, 300}, {500, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapToWorkArea(QRect(c.at, size), area), c.snapped) << c.at.x() << "," << c.at.y();
}

TEST(WindowChrome, AWindowThatDoesNotFitIsMovedAndShrunkIntoTheArea)
{
    const QRect area(0, 0, 2200, 1200);
    const QSize least(300, 200);
    struct Case {
        QRect window;
        QRect fitted;
    };
    const Case cases[] = {
        {{100, 100, 800, 450}, {100, 100, 800, 450}},     // fits: stays
        {{488, 40, 1986, 900}, {214, 40, 1986, 900}},     // past the right edge: moved left
        {{1800, 1000, 800, 450}, {1400, 750, 800, 450}},  // past the right and bottom edges
        {{-50, -20, 800, 450}, {0, 0, 800, 450}},         // past the left and top edges
        {{500, 100, 2400, 1300}, {0, 0, 2200, 1200}},     // larger than the area: shrunk
        {{10, 10, 800, 450}, {10, 10, 800, 450}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitIntoArea(c.window, area, least), c.fitted) << c.window.x() << "," << c.window.y();
    // never below the least size, even on a smaller area
    EXPECT_EQ(FitIntoArea(QRect(50, 50, 800, 450), QRect(0, 0, 250, 150), least), QRect(0, 0, 300, 200));
    // an area that does not start at 0 (a second screen, a panel on the left)
    EXPECT_EQ(FitIntoArea(QRect(2100, 0, 800, 450), QRect(1920, 30, 1280, 994), least), QRect(2100, 30, 800, 450));
    EXPECT_EQ(FitIntoArea(QRect(3000, 0, 800, 450), QRect(1920, 30, 1280, 994), least), QRect(2400, 30, 800, 450));
}

TEST(WindowChrome, SizingFrameEdges)
{
    const QSize size(800, 450);
    struct Case {
        QPoint at;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{400, 200}, {}},
        {{1, 200}, Qt::LeftEdge},
        {{799, 200}, Qt::RightEdge},
        {{400, 0}, Qt::TopEdge},
        {{400, 449}, Qt::BottomEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{10, 1}, Qt::LeftEdge | Qt::TopEdge},   // along the top, near the corner
        {{798, 445}, Qt::RightEdge | Qt::BottomEdge},
        {{1, 440}, Qt::LeftEdge | Qt::BottomEdge},
        {{800, 200}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizingEdgesAt(size, c.at, 4), c.edges) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(SizingEdgesAt(size, {0, 0}, 0), Qt::Edges());  // maximized: no frame
}

} // namespace
} // namespace gaugeloft
