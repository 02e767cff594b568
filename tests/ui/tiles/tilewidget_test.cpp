#include "dashboard/tilelist.h"
#include "support/tilefakes.h"
#include "ui/tiles/tilepainter.h"
#include "ui/tiles/tilewidget.h"

#include "dashboard/tilewatch.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace gaugeloft {
namespace {

using FakeHost = gaugeloft::testing::QuietTileHost;
using FakeView = gaugeloft::testing::QuietTileView;

QImage Render(TileWidget& widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

int CountColor(const QImage& image, const QRect& area, TColor color)
{
    const QRgb wanted = ToQColor(color).rgb();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == wanted;
    return count;
}

class TileWidgetTest : public ::testing::Test {
protected:
    TSensorFrame& NewTile() { return tiles.At(tiles.AddTile(-1)); }
    // A pie or bar tile showing position out of 0..10000.
    TSensorFrame& NewChartTile(int type, int position)
    {
        TSensorFrame& tile = NewTile();
        tile.SetDisplayType(type);
        tile.ProgressBar1.SetMax(10000);
        tile.ProgressBar1.SetMin(0);
        tile.ProgressBar1.SetPosition(position);
        tile.UpdateChartSeries(true);
        return tile;
    }
    // What a live refresh leaves behind, without a tree.
    static void MakeLive(TSensorFrame& tile, const ThemePalette& palette)
    {
        tile.Title.Text = QStringLiteral("CPU Package");
        tile.Subtitle.Text = QStringLiteral("Intel Core i7-8700");
        tile.Value.Text = QStringLiteral("45.3 °C");
        tile.Value.Background = palette.ValueBackColor;
        tile.MinText.Text = QStringLiteral(" 30.0 °C");
        tile.MaxText.Text = QStringLiteral("70.0 °C ");
    }

    FakeHost host;
    FakeView view;
    TTileList tiles {host, view};
    const ThemePalette& palette = PresetPalette(thDark);
};

TEST_F(TileWidgetTest, EmptyTileShowsPlusOnGreen)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    const QImage image = Render(widget);
    const TileLayout layout = LayoutTile(tile);
    ASSERT_FALSE(layout.Value.isEmpty());
    EXPECT_EQ(image.pixel(0, 0), ToQColor(palette.BackColor).rgb());
    EXPECT_EQ(image.pixel(layout.Value.topLeft() + QPoint(2, 2)), QColor(0x00, 0x80, 0x00).rgb());
    const int green = CountColor(image, layout.Value, kEmptyTileGreen);
    const int all = layout.Value.width() * layout.Value.height();
    EXPECT_GT(green, all * 8 / 10);
    EXPECT_GT(all - green, 20);  // the "+"
    EXPECT_GT(CountColor(image, layout.Value, palette.TextColor), 10);
    // nothing the widget paints is left out
    EXPECT_EQ(CountColor(image, image.rect(), RgbColor(0xFF, 0x00, 0xFF)), 0);
}

TEST_F(TileWidgetTest, ProgressBarFollowsItsFilledWidth)
{
    TSensorFrame& tile = NewTile();
    tile.SetDisplayType(dtProgress);
    tile.ProgressBar1.SetMax(100);
    tile.ProgressBar1.SetMin(0);
    tile.ProgressBar1.SetPosition(1);
    TileWidget widget(tile, tiles);
    const QRect bar = LayoutTile(tile).Progress;
    ASSERT_EQ(bar.size(), QSize(118, 13));
    // the smallest part: 3 pixels with the 1-pixel frame, one column of colour
    QImage image = Render(widget);
    EXPECT_EQ(CountColor(image, bar, palette.PenColor), bar.height() - 2);
    EXPECT_EQ(image.pixel(bar.topLeft() + QPoint(1, 1)), ToQColor(palette.PenColor).rgb());

    tile.ProgressBar1.SetPosition(50);
    tile.OnChanged();
    image = Render(widget);
    const int columns = CountColor(image, bar, palette.PenColor) / (bar.height() - 2);
    EXPECT_NEAR(columns, 58, 1);
    EXPECT_EQ(image.pixel(bar.right(), bar.center().y()), ToQColor(palette.PenBackColor).rgb());
}

// Collects the regions the widget repaints.
class PaintLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    std::vector<QRegion> Regions;
};

TEST_F(TileWidgetTest, AnimationRepaintsOnlyTheBar)
{
    TSensorFrame& tile = NewTile();
    tile.SetDisplayType(dtProgress);
    tile.ProgressBar1.SetMax(10000);
    tile.ProgressBar1.SetMin(0);
    TileWidget widget(tile, tiles);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    PaintLog log;
    widget.installEventFilter(&log);
    const QRect bar = LayoutTile(tile).Progress;
    // each step repaints the columns that change colour, and only those
    struct Step {
        int position;
        QRegion repainted;
    };
    const int left = bar.left() + 1, top = bar.top() + 1, height = bar.height() - 2;
    const Step steps[] = {
        {20, QRect(left, top, 1, height)},  // under one pixel of 118: the least bar that shows
        {30, {}},                           // the same pixels
        {5000, QRect(left + 1, top, 56, height)},
        {4000, QRect(left + 45, top, 12, height)},
        {0, QRect(left, top, 45, height)},
    };
    for (const Step& step : steps) {
        log.Regions.clear();
        tile.ProgressBar1.SetPosition(step.position);
        tile.OnChanged();
        QCoreApplication::processEvents();
        if (step.repainted.isEmpty()) {
            EXPECT_TRUE(log.Regions.empty()) << step.position;
        } else {
            ASSERT_EQ(log.Regions.size(), 1u) << step.position;
            EXPECT_EQ(log.Regions[0], step.repainted) << step.position;
        }
        // the window shows what a whole repaint draws
        const QImage shown = widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, Render(widget)) << step.position;
    }
}

// A pie repaints the quarter where its slice edge moved and a bar the rows between its old and
// new top, and the window then shows what a whole repaint draws.
TEST_F(TileWidgetTest, PiesAndBarsRepaintOnlyWhatMoved)
{
    for (const int type : {dtPie, dtBar}) {
        SCOPED_TRACE(type == dtPie ? "pie" : "bar");
        TSensorFrame& tile = NewChartTile(type, 2500);
        TileWidget widget(tile, tiles);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QCoreApplication::processEvents();
        PaintLog log;
        widget.installEventFilter(&log);
        const QRect plot = LayoutTile(tile).ChartPlot;
        const QRect bound = type == dtPie ? PieArea(plot) : plot;
        std::vector<int> positions {2600, 2700, 2700, 9000, 0, 10000};
        for (int i = 1; i <= 40; ++i)  // small and large moves all round
            positions.push_back(i * 2713 % 10001);
        for (const int position : positions) {
            log.Regions.clear();
            const bool moved = position != tile.ProgressBar1.Position();
            tile.ProgressBar1.SetPosition(position);
            tile.UpdateChartSeries(false);
            tile.OnChanged();
            QCoreApplication::processEvents();
            QRegion repainted;
            for (const QRegion& r : log.Regions)
                repainted += r;
            if (!moved) {
                EXPECT_TRUE(repainted.isEmpty()) << position;
            }
            EXPECT_EQ(repainted.subtracted(bound), QRegion()) << position;
            if (type == dtBar && position == 2700) {  // one row of the bar
                EXPECT_LT(repainted.boundingRect().height(), 3);
            }
            if (type == dtPie && position == 2700) {  // a quarter of the pie
                const QRect r = repainted.boundingRect();
                EXPECT_LT(r.width() * r.height(), bound.width() * bound.height() / 3);
            }
            const QImage shown =
                widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(shown, Render(widget)) << position;
        }
    }
}

// A shown pie copies its background and whole circle from a picture it keeps; what it shows
// stays what a fresh paint of the tile shows when the theme's colours change, when the pie
// has nothing to draw, and when it comes back.
TEST_F(TileWidgetTest, APieShowsWhatAFreshPaintShows)
{
    TSensorFrame& tile = NewChartTile(dtPie, 2500);
    TileWidget widget(tile, tiles);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] {
        QImage image(widget.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        PaintTile(painter, tile);
        return image;
    };
    EXPECT_EQ(shown(), fresh());

    const std::function<void()> changes[] = {
        [&] { tile.Recolor(PresetPalette(thLight)); },
        [&] { tile.ProgressBar1.SetPosition(6000); },
        [&] { tile.ProgressBar1.SetMax(0); },  // an empty range: no pie at all
        [&] { tile.ProgressBar1.SetMax(10000); tile.ProgressBar1.SetPosition(7000); },
        [&] { tile.Recolor(PresetPalette(thGray)); },
    };
    int step = 0;
    for (const auto& change : changes) {
        change();
        tile.UpdateChartSeries(false);
        tile.OnChanged();
        EXPECT_EQ(shown(), fresh()) << "change " << step++;
    }
}

TEST(TilePixels, PixelsInOneOfTwoRectanglesAreTheRegionsXor)
{
    const QRect bar(10, 20, 30, 8);
    const std::pair<QRect, QRect> cases[] = {
        {bar, bar},
        {bar, bar.adjusted(0, 0, 12, 0)},   // grew to the right
        {bar, bar.adjusted(0, 0, -29, 0)},  // shrank to one column
        {bar, bar.adjusted(-5, 0, 0, 0)},   // grew to the left
        {bar, bar.adjusted(0, 0, 0, 9)},    // grew down
        {bar, bar.adjusted(0, 3, 0, 0)},    // shrank from the top
        {bar, bar.adjusted(0, 7, 0, 0)},    // one row left
        {bar, bar.adjusted(2, 2, -2, -2)},  // inside, all sides moved
        {bar, bar.adjusted(4, 0, 4, 0)},    // moved sideways
        {bar, bar.adjusted(0, 0, 6, 6)},    // grew right and down
        {bar, bar.translated(100, 0)},      // apart
        {bar, QRect()},
        {QRect(), bar},
        {QRect(), QRect()},
    };
    for (const auto& [a, b] : cases) {
        EXPECT_EQ(PixelsInOne(a, b), QRegion(a).xored(QRegion(b))) << a.x() << "," << a.y() << " "
            << a.width() << "x" << a.height() << " / " << b.x() << "," << b.y() << " " << b.width()
            << "x" << b.height();
        EXPECT_EQ(PixelsInOne(b, a), PixelsInOne(a, b));
    }
}

TEST_F(TileWidgetTest, PieAtAQuarter)
{
    TSensorFrame& tile = NewChartTile(dtPie, 2500);
    ASSERT_EQ(tile.Series1.size(), 2u);
    TileWidget widget(tile, tiles);
    const QImage image = Render(widget);
    const QRect plot = LayoutTile(tile).ChartPlot;
    ASSERT_FALSE(plot.isEmpty());
    const double filled = CountColor(image, plot, palette.PenColor);
    const double remaining = CountColor(image, plot, palette.PenBackColor);
    ASSERT_GT(filled + remaining, 1000);
    EXPECT_NEAR(filled / (filled + remaining), 0.25, 0.03);
    // the first slice starts at the left: the filled quarter is the upper left one
    const int r = std::min(plot.width(), plot.height()) / 4;
    const QPoint c = plot.center();
    EXPECT_EQ(image.pixel(c + QPoint(-r, -r)), ToQColor(palette.PenColor).rgb());
    EXPECT_EQ(image.pixel(c + QPoint(r, r)), ToQColor(palette.PenBackColor).rgb());
}

TEST_F(TileWidgetTest, MenuOfAnEmptyTile)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    widget.PopupMenuAt(QPoint(10, 10));
    QMenu* menu = widget.Menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(tile.BodyColor, palette.HighlightColor);
    QStringList enabled, disabled;
    const auto collect = [&](QMenu* m, auto& self) -> void {
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            (a->isEnabled() ? enabled : disabled) << a->text();
            if (a->menu())
                self(a->menu(), self);
        }
    };
    collect(menu, collect);
    // no tree selection: Replace is off too
    EXPECT_EQ(enabled.join('|'), "&Add|&Remove...|&Type|P&ie|&Bar|I&nsert|&Properties");
    EXPECT_EQ(disabled.join('|'), "&Text|&Progress|&Min-Max|&Chart|&Show Peers|R&eplace|A&larm...|&History...");
    menu->hide();
}

TEST_F(TileWidgetTest, AccessibleTextsAndTipFollowTheModel)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    EXPECT_EQ(widget.accessibleName(), QString::number(tile.TileNumber));
    EXPECT_EQ(widget.accessibleDescription(), "empty, (empty)");
    EXPECT_TRUE(widget.toolTip().contains("select a sensor in the tree first")) << "the green + explains itself";
    // (offscreen has no platform accessibility, so the change events themselves are not seen)
    MakeLive(tile, palette);
    tile.OnChanged();
    EXPECT_EQ(widget.accessibleName(), "CPU Package");
    EXPECT_EQ(widget.accessibleDescription(),
        "45.3 °C, Intel Core i7-8700, min 30.0 °C, max 70.0 °C");
    EXPECT_TRUE(widget.toolTip().isEmpty()) << "a live tile has no tip";
}

// The description's minimum and maximum follow their texts whenever they move, the value
// staying or not; a placeholder says nothing.
TEST_F(TileWidgetTest, TheSpokenMinimumAndMaximumFollowTheirTexts)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    MakeLive(tile, palette);
    struct Case {
        const char* value;
        const char* min;
        const char* max;
        const char* said;
    };
    const Case cases[] = {
        {"45.3 °C", " 29.0 °C", "70.0 °C ", "45.3 °C, Intel Core i7-8700, min 29.0 °C, max 70.0 °C"},
        {"45.3 °C", " 29.0 °C", "71.5 °C ", "45.3 °C, Intel Core i7-8700, min 29.0 °C, max 71.5 °C"},
        {"72.0 °C", " 29.0 °C", "72.0 °C ", "72.0 °C, Intel Core i7-8700, min 29.0 °C, max 72.0 °C"},
        {"72.0 °C", " (min)", "(max) ", "72.0 °C, Intel Core i7-8700"},
        {"45.3 °C", " 30.0 °C", "(max) ", "45.3 °C, Intel Core i7-8700, min 30.0 °C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        tile.Value.Text = QString::fromUtf8(c.value);
        tile.MinText.Text = QString::fromUtf8(c.min);
        tile.MaxText.Text = QString::fromUtf8(c.max);
        tile.OnChanged();
        EXPECT_EQ(widget.accessibleDescription(), QString::fromUtf8(c.said));
    }
}

// A raised alarm frames the tile in a red that reads on its body colour, and is said first.
TEST_F(TileWidgetTest, ARaisedAlarmFramesTheTileAndIsSaidFirst)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    MakeLive(tile, palette);
    tile.SetAlarmText(QStringLiteral("Alarm: above 85.0 °C"));
    EXPECT_EQ(widget.accessibleDescription(),
        "Alarm: above 85.0 °C, 45.3 °C, Intel Core i7-8700, min 30.0 °C, max 70.0 °C");
    const TileLayout layout = LayoutTile(tile);
    const QPoint edge = layout.Body.topLeft() + QPoint(1, layout.Body.height() / 2);
    EXPECT_EQ(Render(widget).pixel(edge), ToQColor(AlarmFrameColor(tile.BodyColor)).rgb());
    tile.SetAlarmText(QString());
    EXPECT_NE(Render(widget).pixel(edge), ToQColor(AlarmFrameColor(tile.BodyColor)).rgb()) << "and the frame goes";
    EXPECT_FALSE(widget.accessibleDescription().startsWith("Alarm"));
    // dark red on a light tile, a light red on a dark one
    for (int theme : {thDark, thGray, thLight}) {
        const TColor body = PresetPalette(theme).TileColor;
        const QColor b = ToQColor(body), a = ToQColor(AlarmFrameColor(body));
        const auto luminance = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
        EXPECT_GT(std::abs(luminance(a) - luminance(b)), 40) << "theme " << theme;
    }
}

QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

TEST_F(TileWidgetTest, RemoveAsksFirst)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    std::vector<TSensorFrame*> removed;
    QObject::connect(&widget, &TileWidget::removeTileRequested,
        [&](TSensorFrame* t) { removed.push_back(t); });
    QAction* remove = FindAction(widget.Menu(), "&Remove...");
    ASSERT_NE(remove, nullptr);
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        QString text;
        TColor during = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            text = box->text();
            during = tile.BodyColor;
            box->button(answer)->click();
        });
        poll.start(10);
        remove->trigger();
        QCoreApplication::processEvents();  // the action runs after its menu: it opens the box
        EXPECT_EQ(text, "This will delete the selected Tile. Continue?");
        EXPECT_EQ(during, palette.DropColor);
        if (answer == QMessageBox::Cancel) {
            EXPECT_EQ(tile.BodyColor, palette.TileColor);
        }
    }
    // only OK asks the main window to remove the tile
    EXPECT_EQ(removed, std::vector<TSensorFrame*> {&tile});
}

TEST_F(TileWidgetTest, DoubleClickAsksForProperties)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    QSignalSpy properties(&widget, &TileWidget::propertiesRequested);
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(64, 70));  // on the value
    EXPECT_EQ(properties.count(), 0);
    ASSERT_TRUE(properties.wait(1000));
    EXPECT_EQ(properties.at(0).at(0).value<TSensorFrame*>(), &tile);
}

// The title and the subtitle take no press, drag or double click: only the value, the chart
// area and the chart do.
TEST_F(TileWidgetTest, TitleAndSubtitleTakeNoPressDragOrDoubleClick)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    widget.resize(128, 128);
    QSignalSpy properties(&widget, &TileWidget::propertiesRequested);
    for (const QPoint at : {QPoint(64, 10), QPoint(64, 28)}) {  // title, subtitle
        SCOPED_TRACE(at.y());
        QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
        QTest::mousePress(&widget, Qt::LeftButton, {}, at);
        QTest::mouseMove(&widget, at + QPoint(0, 60));
        EXPECT_EQ(tiles.DragSourceTile, 0) << "no drag begins";
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, at + QPoint(0, 60));
    }
    EXPECT_FALSE(properties.wait(500));
}

// Delete on a focused tile removes it after the usual question.
TEST_F(TileWidgetTest, DeleteKeyAsksAndRemoves)
{
    TSensorFrame& tile = NewTile();
    TileWidget widget(tile, tiles);
    std::vector<TSensorFrame*> removed;
    QObject::connect(&widget, &TileWidget::removeTileRequested, [&](TSensorFrame* t) { removed.push_back(t); });
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    QTest::keyClick(&widget, Qt::Key_Delete);
    EXPECT_EQ(text, "This will delete the selected Tile. Continue?");
    EXPECT_EQ(removed, std::vector<TSensorFrame*> {&tile});
}

} // namespace
} // namespace gaugeloft
