/*
 * Divides a tile into rectangles and paints its parts into them with QPainter. LayoutTile turns
 * the visibility flags and the details height of a TSensorFrame into a TileLayout, and the
 * painting functions take both; a label, bar or chart whose rectangle is empty is skipped. Order
 * matters: the frame fills the body beneath the labels, and the details background lies under the
 * bar, the chart picture and the plot. Pies go through PieBoundaries and bars through PlaceBars,
 * both for drawing and for finding changed pixels, so the two agree on where the edges are.
 */
#include "ui/tiles/tilepainter.h"

#include "dashboard/tilewatch.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace gaugeloft {
namespace {

constexpr int kTitleHeight = 19;
constexpr int kSubtitleHeight = 16;
constexpr int kDetailsMargin = 3;
constexpr int kArrowWidth = 13;
constexpr int kMinMaxWidth = 46;
constexpr int kChartMargin = 4;
// The share of its slot that a bar fills; the rest is the gap to its neighbours.
constexpr double kBarWidth = 0.85;
const QColor kArrowBlue(0x1E, 0x6E, 0xE6);

// The size is in pixels, not points, to match the fixed label heights above.
QFont SansFont(int pixels, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// One line of text, centred or aligned, cut with an ellipsis when it does not fit.
void DrawLine(QPainter& p, const QRect& rect, const QString& text, const QFont& font,
    TColor color, Qt::Alignment align)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    // Font and pen stay set on the painter afterwards, so a caller that needs its own must save
    // them.
    p.setFont(font);
    p.setPen(ToQColor(color));
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

QFont TileTitleFont()
{
    // Built at the first call and then shared. QFontDatabase needs the application object, so that
    // call must come after it exists.
    static const QFont font = SansFont(16, false);
    return font;
}

QFont TileSubtitleFont()
{
    static const QFont font = SansFont(13, false);
    return font;
}

QFont TileMinMaxFont()
{
    static const QFont font = SansFont(9, true);
    return font;
}

QFont TileChartTitleFont()
{
    static const QFont font = SansFont(13, true);
    return font;
}

// Made at each call because the size varies from tile to tile; it is in points, unlike the other
// fonts.
QFont TileValueFont(int points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // Qt refuses a point size of zero or less, so such a value becomes 1.
    font.setPointSize(std::max(points, 1));
    return font;
}

// Cuts the parts from the body one after another, each leaving less for the next. With a tile of
// 128 pixels, title and subtitle shown and a details height of 28, the title takes rows 3 to 21,
// the subtitle 22 to 37, the details 99 to 126 and the value what is left, 38 to 98. A hidden part
// keeps its default, empty rectangle.
TileLayout LayoutTile(const TSensorFrame& tile)
{
    TileLayout l;
    l.Body = QRect(2, 2, TSensorFrame::kSize - 2, TSensorFrame::kSize - 2);
    // labels stack from the top, the details area sits at the bottom, the value takes the rest
    QRect free = l.Body.adjusted(1, 1, -1, -1);
    if (tile.Title.Visible) {
        l.Title = QRect(free.left(), free.top(), free.width(), kTitleHeight);
        // QRect's bottom() is the last row inside the rectangle, hence the 1 added or taken off
        // here and below.
        free.setTop(l.Title.bottom() + 1);
    }
    if (tile.Subtitle.Visible) {
        l.Subtitle = QRect(free.left(), free.top(), free.width(), kSubtitleHeight);
        free.setTop(l.Subtitle.bottom() + 1);
    }
    if (tile.DetailsVisible && tile.DetailsHeight > 0) {
        // The details get at most what the labels left, so too large a height squeezes out the
        // value and does not run over the labels.
        const int height = std::min(tile.DetailsHeight, std::max(free.height(), 0));
        l.Details = QRect(free.left(), free.bottom() - height + 1, free.width(), height);
        free.setBottom(l.Details.top() - 1);
        l.DetailsInner = l.Details.adjusted(kDetailsMargin, kDetailsMargin, -kDetailsMargin,
            -kDetailsMargin);
    }
    if (tile.Value.Visible && free.height() > 0)
        l.Value = free;

    const QRect& in = l.DetailsInner;
    // Details 6 pixels high or less have nothing inside their margins; the rectangles below then
    // stay empty.
    if (in.isValid()) {
        l.DownArrow = QRect(in.left(), in.top(), kArrowWidth, in.height());
        // The row is filled exactly: with the inside at columns 6 to 123, the down arrow takes 6
        // to 18, the minimum 19 to 64, the maximum 65 to 110 and the up arrow 111 to 123.
        l.MinText = QRect(l.DownArrow.right() + 1, in.top(), kMinMaxWidth, in.height());
        l.UpArrow = QRect(in.right() - kArrowWidth + 1, in.top(), kArrowWidth, in.height());
        l.MaxText = QRect(l.UpArrow.left() - kMinMaxWidth, in.top(), kMinMaxWidth, in.height());
        // These three share one place; the tile's visibility flags decide what is drawn there.
        l.Progress = in;
        l.ChartArea = in;
        l.Chart = in;
        // The height follows the font found on the desktop, so a low details area can leave the
        // plot empty; PaintTileChartPlot tests for that.
        const int titleHeight = QFontMetrics(TileChartTitleFont()).height() + 2;
        l.ChartTitle = QRect(in.left(), in.top() + 1, in.width(), titleHeight);
        l.ChartPlot = QRect(QPoint(in.left() + kChartMargin, l.ChartTitle.bottom() + 3),
            QPoint(in.right() - kChartMargin, in.bottom() - kChartMargin));
    }
    return l;
}

// The strip takes the top rows and left columns, the body all the rest. Together they cover the
// whole tile, which the widget's opaque painting relies on.
void PaintTileFrame(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    const QColor strip = ToQColor(tile.StripColor);
    p.fillRect(QRect(0, 0, TSensorFrame::kSize, l.Body.top()), strip);
    p.fillRect(QRect(0, 0, l.Body.left(), TSensorFrame::kSize), strip);
    p.fillRect(l.Body, ToQColor(tile.BodyColor));
}

void PaintTileAlarmFrame(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    constexpr int kWidth = 3;
    p.save();
    // Lifted until restore(), so that a clip set by the caller does not cut the frame.
    p.setClipping(false);
    p.setPen(QPen(ToQColor(AlarmFrameColor(tile.BodyColor)), kWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width is taken off each side: a body from 2 to 128
    // gives a path from 3.5 to 126.5, and the line stays inside the body.
    p.drawRect(QRectF(l.Body).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
    p.restore();
}

void PaintTileTitle(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (l.Title.isEmpty())
        return;
    // Filled even when the text is empty, which wipes the old text when this part alone is
    // redrawn.
    p.fillRect(l.Title, ToQColor(tile.Title.Background));
    DrawLine(p, l.Title.adjusted(1, 0, -1, 0), tile.Title.Text, TileTitleFont(), tile.Title.Color,
        Qt::AlignHCenter);
}

void PaintTileSubtitle(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (l.Subtitle.isEmpty())
        return;
    p.fillRect(l.Subtitle, ToQColor(tile.Subtitle.Background));
    DrawLine(p, l.Subtitle.adjusted(1, 0, -1, 0), tile.Subtitle.Text, TileSubtitleFont(),
        tile.Subtitle.Color, Qt::AlignHCenter);
}

void PaintTileValue(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (l.Value.isEmpty())
        return;
    p.fillRect(l.Value, ToQColor(tile.Value.Background));
    // the model fits the font to the width; whatever is still too wide is cut at the edges
    p.save();
    // Intersected, not replaced, so a clip the caller has set still holds.
    p.setClipRect(l.Value, Qt::IntersectClip);
    p.setFont(TileValueFont(tile.ValueFontPoints));
    p.setPen(ToQColor(tile.Value.Color));
    // TextDontClip leaves the cutting to the clip above. The text stays centred, so one that is
    // too long loses the same amount at both ends.
    p.drawText(l.Value, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, tile.Value.Text);
    p.restore();
}

void PaintTileArrow(QPainter& p, const QRect& cell, bool up)
{
    // a 7-pixel head over a 3-pixel shaft, 9 pixels tall
    const QPointF c = QRectF(cell).center();
    // Turns the outline over: the tip lies at s * 4.5, below the centre for down and above it for
    // up.
    const double s = up ? -1.0 : 1.0;
    const QPolygonF arrow {
        {c.x() - 1.5, c.y() - s * 4.5}, {c.x() + 1.5, c.y() - s * 4.5},
        {c.x() + 1.5, c.y() + s * 0.5}, {c.x() + 3.5, c.y() + s * 0.5},
        {c.x(), c.y() + s * 4.5}, {c.x() - 3.5, c.y() + s * 0.5},
        {c.x() - 1.5, c.y() + s * 0.5},
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowBlue);
    p.drawPolygon(arrow);
    p.restore();
}

void PaintTileDetails(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (l.Details.isEmpty())
        return;
    // Covers the whole details area, the moving parts included, so those have to be drawn after
    // it.
    p.fillRect(l.Details, ToQColor(tile.DetailsColor));
    if (tile.MinText.Visible)
        DrawLine(p, l.MinText, tile.MinText.Text, TileMinMaxFont(), tile.MinText.Color,
            Qt::AlignLeft);
    if (tile.MaxText.Visible)
        DrawLine(p, l.MaxText, tile.MaxText.Text, TileMinMaxFont(), tile.MaxText.Color,
            Qt::AlignRight);
    if (tile.ArrowsVisible) {
        if (tile.MinText.Visible)
            PaintTileArrow(p, l.DownArrow, false);
        if (tile.MaxText.Visible)
            PaintTileArrow(p, l.UpArrow, true);
    }
    // The chart covers the whole inside, so a minimum-maximum row shown together with it would lie
    // beneath it.
    if (tile.ChartVisible && !l.Chart.isEmpty()) {
        p.fillRect(l.Chart, ToQColor(tile.ChartBackColor));
        DrawLine(p, l.ChartTitle, tile.ChartTitle, TileChartTitleFont(), tile.ChartTitleColor,
            Qt::AlignHCenter);
    }
}

void PaintTileProgress(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (tile.ProgressVisible && !l.Progress.isEmpty())
        tile.ProgressBar1.Paint(p, l.Progress);
}

void PaintTileChartArea(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (!tile.ChartAreaVisible || l.ChartArea.isEmpty() || !tile.ChartBitmap
        || tile.ChartBitmap->isNull())
        return;
    p.save();
    p.setClipRect(l.ChartArea, Qt::IntersectClip);
    // Drawn unscaled from the top left corner; what reaches past the area is cut by the clip.
    p.drawImage(l.ChartArea.topLeft(), *tile.ChartBitmap);
    p.restore();
}

namespace {

// The largest circle that fits, centred. The integer division keeps its square on whole pixels: a
// plot of 110 by 61 gives a diameter of 61 and a left offset of 24.
QRectF PieCircle(const QRect& plot)
{
    const int diameter = std::min(plot.width(), plot.height());
    return QRectF(plot.left() + (plot.width() - diameter) / 2, plot.top() + (plot.height() - diameter) / 2,
        diameter, diameter);
}

constexpr int kFullCircle = 360 * 16;  // QPainter's angles are in 1/16 degree
// QPainter counts counter-clockwise from the right-hand side, so from the left the slices first
// run down through the bottom.
constexpr int kPieStart = 180 * 16;    // the first slice starts at the left

// Where each slice after the first starts, in 1/16 degree from the pie's start (the first
// slice lies under the whole circle): false when there is nothing to draw.
bool PieBoundaries(const std::vector<SeriesValue>& slices, std::vector<int>& out)
{
    out.clear();
    double total = 0.0;
    // Negative values count as nothing, here and in the running sum below.
    for (const SeriesValue& s : slices)
        total += std::max(s.Value, 0.0);
    if (slices.empty() || total <= 0.0)
        return false;
    // The running sum is rounded, not the single slice, so neighbours meet without gaps. Values 1,
    // 1 and 2 give 1440 and 2880, then 5760 as the end.
    double before = std::max(slices.front().Value, 0.0);
    for (size_t i = 1; i < slices.size(); ++i) {
        out.push_back(int(std::lround(before / total * kFullCircle)));
        before += std::max(slices[i].Value, 0.0);
    }
    // The end of the last slice. Slice i thus runs from out[i - 1] to out[i], and a drawn pie has
    // as many entries as slices.
    out.push_back(kFullCircle);
    return true;
}

// A pie is the whole circle in the first slice's colour with the other slices over it.
void PaintPieCircle(QPainter& p, const std::vector<SeriesValue>& slices, const QRect& plot)
{
    thread_local std::vector<int> bounds;
    if (!PieBoundaries(slices, bounds))
        return;
    p.setBrush(ToQColor(slices.front().Color));
    p.drawEllipse(PieCircle(plot));
}

void PaintPieSlices(QPainter& p, const std::vector<SeriesValue>& slices, const QRect& plot)
{
    thread_local std::vector<int> bounds;
    if (!PieBoundaries(slices, bounds))
        return;
    const QRectF circle = PieCircle(plot);
    for (size_t i = 1; i < slices.size(); ++i) {
        const int from = bounds[i - 1];
        const int to = bounds[i];
        // A slice without value, or too small to round to a sixteenth of a degree, has no width.
        if (to <= from)
            continue;
        p.setBrush(ToQColor(slices[i].Color));
        // Values 0 and 5 give one slice from 0 to 5760; as an ellipse it has the same outline as
        // the circle beneath it.
        if (to - from >= kFullCircle)
            p.drawEllipse(circle);
        else
            p.drawPie(circle, kPieStart + from, to - from);
    }
}

// The square around the part of a pie between two angles (1/16 degree from its start) and
// its centre.
QRect SectorArea(const QRectF& circle, int from, int to)
{
    if (from > to)
        std::swap(from, to);
    const QPointF centre = circle.center();
    const double radius = circle.width() / 2;
    const auto at = [&](int angle) {
        const double radians = double(kPieStart + angle) / 16.0 * M_PI / 180.0;
        // Screen rows grow downwards, hence the minus on the sine.
        return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
    };
    QPolygonF points {centre, at(from), at(to)};
    // the circle's leftmost, lowest, rightmost and highest points when the sector holds them
    for (int axis = 0; axis < 8; ++axis) {
        // The steps run from -2880 to 7200, which covers the 0 to 5760 that can occur. Between
        // 1000 and 2000 lies 1440, the bottom of the circle, which the two ends alone would miss.
        const int angle = axis * 90 * 16 - kPieStart;
        if (angle > from && angle < to)
            points << at(angle);
    }
    return points.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The quarter of the circle's square that holds an angle (1/16 degree from the pie's start).
// A slice's arc is drawn by quarters; the quarter where it starts or ends is cut at that
// angle, so its edge pixels there may differ when the angle moves.
QRect QuarterArea(const QRectF& circle, int angle)
{
    // Angle 0 gives 2880 / 1440 = 2, the lower left quarter; 1440 gives 3, the lower right.
    const int quarter = ((kPieStart + angle) / (90 * 16)) % 4;  // 0: upper right, counter-clockwise
    const QPointF centre = circle.center();
    const bool right = quarter == 0 || quarter == 3;
    const bool upper = quarter < 2;
    const QRectF box(right ? centre.x() : circle.left(), upper ? circle.top() : centre.y(), circle.width() / 2,
        circle.height() / 2);
    return box.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void PaintBars(QPainter& p, const std::vector<SeriesValue>& filled,
    const std::vector<SeriesValue>& remaining, TColor frame, const QRect& plot)
{
    // the back wall's frame, then one bar per position, the filled part at the bottom
    p.setPen(ToQColor(frame));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one past the rectangle's size, so this keeps it on the plot's
    // last row and column.
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    p.setPen(Qt::NoPen);
    thread_local std::vector<BarPlacement> bars;
    PlaceBars(filled, remaining, plot, bars);
    for (const BarPlacement& bar : bars) {
        if (!bar.Remaining.isEmpty())
            p.fillRect(bar.Remaining, ToQColor(bar.RemainingColor));
        if (!bar.Filled.isEmpty())
            p.fillRect(bar.Filled, ToQColor(bar.FilledColor));
    }
}

} // namespace

QRect PieArea(const QRect& plot)
{
    return PieCircle(plot).toAlignedRect().adjusted(-1, -1, 1, 1) & plot;
}

// Compares the slice boundaries pair by pair. It looks at the values alone, so the caller must
// have checked that the colours match.
QRegion PieChangedArea(const std::vector<SeriesValue>& was, const std::vector<SeriesValue>& is, const QRect& plot)
{
    thread_local std::vector<int> wasBounds, isBounds;
    const bool wasDrawn = PieBoundaries(was, wasBounds);
    const bool isDrawn = PieBoundaries(is, isBounds);
    if (!wasDrawn && !isDrawn)
        return {};
    const QRect square = PieArea(plot);
    if (!wasDrawn || !isDrawn || wasBounds.size() != isBounds.size())
        return square;
    const QRectF circle = PieCircle(plot);
    QRegion changed;
    for (size_t k = 0; k < isBounds.size(); ++k) {
        if (wasBounds[k] == isBounds[k])
            continue;
        // Values 1, 1, 2 turning into 1, 2, 1 move one boundary from 2880 to 4320: the sector is
        // the upper right quarter, and the quarters added are the upper right and the upper left.
        changed += SectorArea(circle, wasBounds[k], isBounds[k]) & square;
        changed += QuarterArea(circle, wasBounds[k]) & square;
        changed += QuarterArea(circle, isBounds[k]) & square;
    }
    return changed;
}

QRegion PixelsInOne(const QRect& a, const QRect& b)
{
    // With one of them empty, the whole of the other differs; with both empty, the result is empty
    // too.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? QRegion(b) : QRegion(a);
    if (a == b)
        return {};
    const bool sameColumns = a.left() == b.left() && a.right() == b.right();
    const bool sameRows = a.top() == b.top() && a.bottom() == b.bottom();
    // Only the rows past the shorter one's end differ: rows 10 to 40 against 10 to 50 give 41 to
    // 50. The next three cases do the same for the other ends.
    if (sameColumns && a.top() == b.top())
        return QRect(QPoint(a.left(), std::min(a.bottom(), b.bottom()) + 1),
            QPoint(a.right(), std::max(a.bottom(), b.bottom())));
    if (sameColumns && a.bottom() == b.bottom())
        return QRect(QPoint(a.left(), std::min(a.top(), b.top())),
            QPoint(a.right(), std::max(a.top(), b.top()) - 1));
    if (sameRows && a.left() == b.left())
        return QRect(QPoint(std::min(a.right(), b.right()) + 1, a.top()),
            QPoint(std::max(a.right(), b.right()), a.bottom()));
    if (sameRows && a.right() == b.right())
        return QRect(QPoint(std::min(a.left(), b.left()), a.top()),
            QPoint(std::max(a.left(), b.left()) - 1, a.bottom()));
    return QRegion(a).xored(QRegion(b));
}

void PlaceBars(const std::vector<SeriesValue>& filled, const std::vector<SeriesValue>& remaining,
    const QRect& plot, std::vector<BarPlacement>& out)
{
    out.clear();
    const size_t count = std::max(filled.size(), remaining.size());
    if (count == 0)
        return;
    const QRectF inside = QRectF(plot).adjusted(1, 1, -1, -1);
    const double slot = inside.width() / double(count);
    // Four positions in 108 pixels give slots of 27 and bars of round(22.95) = 23, each starting 2
    // pixels into its slot.
    const double width = std::max(1.0, std::round(slot * kBarWidth));
    for (size_t i = 0; i < count; ++i) {
        const double f = i < filled.size() ? std::max(filled[i].Value, 0.0) : 0.0;
        const double r = i < remaining.size() ? std::max(remaining[i].Value, 0.0) : 0.0;
        // A position without value gets no entry, so an index in `out` need not be the position.
        if (f + r <= 0.0)
            continue;
        const double left = std::round(inside.left() + slot * double(i) + (slot - width) / 2);
        // Rounded, so both parts meet at one sharp edge: 3 filled and 1 remaining over 40 rows put
        // it 30 rows above the bottom.
        const double split = std::round(inside.bottom() - inside.height() * f / (f + r));
        BarPlacement& bar = out.emplace_back();
        if (r > 0.0 && i < remaining.size()) {
            bar.Remaining = QRectF(left, inside.top(), width, split - inside.top());
            bar.RemainingColor = remaining[i].Color;
        }
        if (f > 0.0 && i < filled.size()) {
            bar.Filled = QRectF(left, split, width, inside.bottom() - split);
            bar.FilledColor = filled[i].Color;
        }
    }
}

void PaintTileChartBase(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    p.fillRect(l.ChartPlot, ToQColor(tile.ChartBackColor));
    if (!tile.PieActive)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    PaintPieCircle(p, tile.Series1, l.ChartPlot);
    // Left off, whatever it was before; the pen stays changed as well.
    p.setRenderHint(QPainter::Antialiasing, false);
}

void PaintTileChartMarks(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (tile.PieActive) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        PaintPieSlices(p, tile.Series1, l.ChartPlot);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    if (tile.BarsActive)
        PaintBars(p, tile.Series2, tile.Series3, tile.ChartFrameColor, l.ChartPlot);
}

// Asks PieBoundaries, as PaintPieCircle does, so a colour comes back just when a circle would be
// drawn.
std::optional<TColor> PieCircleColor(const TSensorFrame& tile)
{
    thread_local std::vector<int> bounds;
    if (!tile.PieActive || !PieBoundaries(tile.Series1, bounds))
        return std::nullopt;
    return tile.Series1.front().Color;
}

void PaintTileChartPlot(QPainter& p, const TSensorFrame& tile, const TileLayout& l)
{
    if (!tile.ChartVisible || l.ChartPlot.isEmpty())
        return;
    p.save();
    p.setClipRect(l.ChartPlot, Qt::IntersectClip);
    // The base goes first, since its fill would cover the slices or bars.
    PaintTileChartBase(p, tile, l);
    PaintTileChartMarks(p, tile, l);
    p.restore();
}

void PaintTile(QPainter& p, const TSensorFrame& tile)
{
    const TileLayout l = LayoutTile(tile);
    PaintTileFrame(p, tile, l);
    PaintTileTitle(p, tile, l);
    PaintTileSubtitle(p, tile, l);
    PaintTileValue(p, tile, l);
    PaintTileDetails(p, tile, l);
    PaintTileProgress(p, tile, l);
    PaintTileChartArea(p, tile, l);
    PaintTileChartPlot(p, tile, l);
}

} // namespace gaugeloft
