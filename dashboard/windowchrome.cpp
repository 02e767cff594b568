/*
 * Computes window rectangles and edges in pixels. The functions keep no state and touch no window:
 * the caller passes in the present geometry and applies the result. The three Bounds functions
 * resize by the exact size of what was shown, hidden or moved, while SnapToWorkArea and
 * FitIntoArea place a window against a screen area.
 */
#include "dashboard/windowchrome.h"

#include <algorithm>

#include <cstdlib>

namespace gaugeloft {

TitleStripVisibility TitleStripRule(int c, int t, int s, int m, int w)
{
    // The tests are strict, so an exact fit already hides. With c 100, t 60, s 70 and m 50, a
    // strip of 281 shows everything, 280 drops the separators and 160 leaves only the clock.
    return {c + t + s + m < w, c + t < w};
}

QRect BoundsAfterTreeToggle(const QRect& window, int treeWidth, int splitterWidth, bool nowVisible)
{
    // setLeft keeps the right edge and changes the width: with d 204, a window at 300 that is 800
    // wide becomes one at 96 that is 1004 wide.
    const int d = treeWidth + splitterWidth;
    QRect bounds = window;
    if (nowVisible)
        bounds.setLeft(window.left() - d);
    else
        bounds.setLeft(window.left() + d);
    return bounds;
}

QRect BoundsAfterTitleToggle(const QRect& window, int stripHeight, bool nowVisible)
{
    QRect bounds = window;
    bounds.setHeight(window.height() + (nowVisible ? stripHeight : -stripHeight));
    return bounds;
}

QRect BoundsAfterSplitterMove(const QRect& window, int newTreeWidth, int savedTreeWidth)
{
    QRect bounds = window;
    bounds.setWidth(window.width() + newTreeWidth - savedTreeWidth);
    return bounds;
}

QPoint SnapToWorkArea(const QRect& frame, const QRect& workArea, int distance)
{
    QPoint topLeft = frame.topLeft();
    const auto near = [distance](int a, int b) { return std::abs(a - b) <= distance; };
    // QRect's right and bottom are the last pixel inside; compare the edges past it
    const int frameRight = frame.left() + frame.width();
    const int frameBottom = frame.top() + frame.height();
    const int areaRight = workArea.left() + workArea.width();
    const int areaBottom = workArea.top() + workArea.height();
    // The left edge wins when both are near, and likewise the top. The axes are settled
    // separately, so a frame can snap into a corner.
    if (near(frame.left(), workArea.left()))
        topLeft.setX(workArea.left());
    else if (near(frameRight, areaRight))
        topLeft.setX(areaRight - frame.width());
    if (near(frame.top(), workArea.top()))
        topLeft.setY(workArea.top());
    else if (near(frameBottom, areaBottom))
        topLeft.setY(areaBottom - frame.height());
    return topLeft;
}

QRect FitIntoArea(const QRect& window, const QRect& area, const QSize& least)
{
    // `least` wins over the area, so the result can be larger than it; the left and top edges are
    // then aligned and the rest hangs over on the right or bottom.
    const int width = std::max(std::min(window.width(), area.width()), least.width());
    const int height = std::max(std::min(window.height(), area.height()), least.height());
    // past the right or bottom edge: back in; then past the left or top edge: back in
    const int left = std::max(std::min(window.left(), area.left() + area.width() - width), area.left());
    const int top = std::max(std::min(window.top(), area.top() + area.height() - height), area.top());
    return QRect(left, top, width, height);
}

Qt::Edges SizingEdgesAt(const QSize& windowSize, const QPoint& position, int frameWidth)
{
    if (frameWidth <= 0)
        return {};
    const int x = position.x();
    const int y = position.y();
    const int w = windowSize.width();
    const int h = windowSize.height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {};
    const bool left = x < frameWidth;
    const bool right = x >= w - frameWidth;
    const bool top = y < frameWidth;
    const bool bottom = y >= h - frameWidth;
    if (!left && !right && !top && !bottom)
        return {};
    // corners reach further along the edges, so they are easy to hit on a thin frame
    const int corner = 4 * frameWidth;
    // With a frame of 4 the corner reach is 16: a press at (10, 2) lies in the top frame and grabs
    // top and left, one at (200, 2) in a 400 wide window only the top. Left and top are tested
    // first, so they win where the reaches overlap in a small window.
    Qt::Edges edges;
    const bool alongTopOrBottom = top || bottom;
    const bool alongLeftOrRight = left || right;
    if (left || (alongTopOrBottom && x < corner))
        edges |= Qt::LeftEdge;
    else if (right || (alongTopOrBottom && x >= w - corner))
        edges |= Qt::RightEdge;
    if (top || (alongLeftOrRight && y < corner))
        edges |= Qt::TopEdge;
    else if (bottom || (alongLeftOrRight && y >= h - corner))
        edges |= Qt::BottomEdge;
    return edges;
}

} // namespace gaugeloft
