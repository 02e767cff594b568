#pragma once

// Where the parts of a 128-pixel tile lie and how each one is drawn. The tile widget keeps
// the still parts in a picture and draws the moving ones (bar, chart picture, pie and bars)
// over it; the functions here draw one part each, into any painter.

#include "dashboard/sensorframe.h"

#include <QFont>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <optional>
#include <vector>

class QPainter;

namespace gaugeloft {

// Tile fonts: the desktop's sans-serif (the tile's own face does not exist here).
QFont TileTitleFont();      // 16-pixel character height
QFont TileSubtitleFont();   // 13 pixels
QFont TileMinMaxFont();     // 9 pixels, bold
QFont TileChartTitleFont(); // 13 pixels, bold
// The value label's font at `points`; the main window measures value texts with it.
QFont TileValueFont(int points);

struct TileLayout {
    QRect Body;        // 126 x 126 at (2, 2), with a 1-pixel border
    QRect Title;
    QRect Subtitle;
    QRect Value;       // empty while hidden
    QRect Details;     // empty while hidden
    QRect DetailsInner;  // inside the 3-pixel margin
    QRect DownArrow, MinText, MaxText, UpArrow;
    QRect Progress;
    QRect ChartArea;   // the history picture
    QRect Chart;       // pie or bars with their title
    QRect ChartTitle;
    QRect ChartPlot;
};

TileLayout LayoutTile(const TSensorFrame& tile);

// Still parts.
void PaintTileFrame(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
// A raised alarm: a frame inside the body's edge in the alarm colour, over everything.
void PaintTileAlarmFrame(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileTitle(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileSubtitle(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileValue(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
// Details background, the minimum-maximum row, the chart's background and title.
void PaintTileDetails(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);

// Where a pie lies in its plot, with a pixel around it for the shaded edge: when only its
// slices moved, nothing else in the plot changes.
QRect PieArea(const QRect& plot);
// The part of a pie's square whose pixels differ between two sets of slices of the same
// colours: around the sectors between each slice's old and new start, and the quarters where
// the arcs of the slices meeting there were cut.
QRegion PieChangedArea(const std::vector<SeriesValue>& was, const std::vector<SeriesValue>& is, const QRect& plot);

// The pixels in exactly one of two rectangles (QRegion's xored), made without region
// arithmetic for a bar that grew or shrank at one end.
QRegion PixelsInOne(const QRect& a, const QRect& b);

// One bar of a bars chart: the remaining part above the filled part (empty when not drawn).
struct BarPlacement {
    QRectF Remaining, Filled;
    TColor RemainingColor = 0, FilledColor = 0;
};
void PlaceBars(const std::vector<SeriesValue>& filled, const std::vector<SeriesValue>& remaining,
    const QRect& plot, std::vector<BarPlacement>& out);

// Moving parts.
void PaintTileProgress(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileChartArea(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileChartPlot(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
// The plot in two layers (PaintTileChartPlot clips to the plot and paints both): the background
// with a pie's whole circle, which stays while the slices move, and the slices or bars over it.
void PaintTileChartBase(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
void PaintTileChartMarks(QPainter& painter, const TSensorFrame& tile, const TileLayout& layout);
// The colour of a pie's whole circle; none when no pie is drawn.
std::optional<TColor> PieCircleColor(const TSensorFrame& tile);

// All parts, in order (for pictures of a tile without a widget).
void PaintTile(QPainter& painter, const TSensorFrame& tile);

// The blue arrow beside the minimum (down) or the maximum (up), centred in `cell`.
void PaintTileArrow(QPainter& painter, const QRect& cell, bool up);

} // namespace gaugeloft
