// Pictures for a person to look at, not tests:
//   picture_sheets --tiles PATH       every display type in the Dark and Light themes, an empty
//                                     and a highlighted tile
//   picture_sheets --tree-icons PATH  every tree icon at 1x and 2x on white and on dark grey,
//                                     enlarged 4x beside the actual size
//   picture_sheets --update-window PATH  the web update's progress window: checking, a
//                                     transfer at half, the no-update page; the About window;
//                                     the confirmation with its details closed and open
//   picture_sheets --history-window PATH  the history window of a sensor after 26 hours of
//                                     readings, at 24 hours, an hour and 5 minutes, with a
//                                     threshold; tiles in alarm in the three themes
// Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "dashboard/tilefixture.h"
#include "dashboard/tilelist.h"
#include "dashboard/tilewatch.h"
#include "ui/dialogs/historyform.h"
#include "support/tilefakes.h"
#include "ui/tiles/tilepainter.h"
#include "ui/dialogs/aboutform.h"
#include "ui/dialogs/askconfirmationform.h"
#include "ui/dialogs/simplewebupdateform.h"
#include "ui/tiles/tilewidget.h"
#include "ui/tree/treeicons.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gaugeloft {
namespace {

using SheetHost = testing::QuietTileHost;
using SheetView = testing::QuietTileView;

// What a live refresh leaves behind, without a tree.
void MakeLive(TSensorFrame& tile, const ThemePalette& palette)
{
    tile.Title.Text = QStringLiteral("CPU Package");
    tile.Subtitle.Text = QStringLiteral("Intel Core i7-8700");
    tile.Value.Text = QStringLiteral("45.3 °C");
    // The background comes from the palette passed in, so callers pass the one the tile was
    // recoloured with.
    tile.Value.Background = palette.ValueBackColor;
    tile.MinText.Text = QStringLiteral(" 30.0 °C");
    tile.MaxText.Text = QStringLiteral("70.0 °C ");
}

// Draws a grid of 128 pixel steps: the first row is dark and the second light, with one display
// type per column, and the third row holds the empty and the highlighted tile. With the margin
// that makes 898 by 386 pixels.
QImage TileSheet()
{
    SheetHost host;
    SheetView view;
    TTileList tiles {host, view};
    const int themes[] = {thDark, thLight};
    QImage sheet(7 * 128 + 2, 2 * 128 + 2 + 128, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int row = 0;
    for (int theme : themes) {
        const ThemePalette& colours = PresetPalette(theme);
        // The sheet is seven columns wide, so a display type above 6 would be drawn outside it; a
        // new type needs a wider sheet.
        for (int type = 0; type <= dtMultiBars; ++type) {
            TSensorFrame tile(host, 100 + type);
            tile.Recolor(colours);
            MakeLive(tile, colours);
            tile.SetDisplayType(std::uint8_t(type));
            tile.ScaleFactor = 100;
            tile.ProgressBar1.SetMax(10000);
            tile.ProgressBar1.SetMin(0);
            // 4530 on a scale from 0 to 10000 is 45.3 percent, in step with the 45.3 in the value
            // text.
            tile.ProgressBar1.SetPosition(4530);
            // Fills 128 readings with a wave of 20 around 45 plus a sawtooth from 0 to 6, so they
            // stay between 25 and 71. One wave takes about 57 readings, which gives a little over
            // two of them.
            for (int i = 0; i < 128; ++i)
                tile.PushHistory(45 + 20 * std::sin(i / 9.0) + (i % 7));
            // The chart is drawn from the readings, so this has to follow the loop that pushes
            // them.
            if (type == dtChart)
                tile.DrawChart();
            if (type == dtMultiBars) {
                tile.Title.Text = QStringLiteral("CPU Cores");
                // Each bar is appended as a pair that adds up to 100, so a load of 45 passes 55
                // and 45. The six loads sum to 325, whose mean is the 54.2 % of the title below.
                for (double load : {45.0, 80.0, 12.0, 63.0, 30.0, 95.0})
                    tile.SetPeerBar(TSensorFrame::kAppend, 100 - load, load);
                tile.SetChartTitle(QStringLiteral("54.2 %"));
            } else {
                tile.UpdateChartSeries(true);
            }
            TileWidget widget(tile, tiles);
            // Tile and widget live for one pass of the loop only; what stays is the pixels painted
            // here.
            widget.render(&painter, QPoint(type * 128, row * 128));
        }
        ++row;
    }
    const ThemePalette& dark = PresetPalette(thDark);
    TSensorFrame& empty = tiles.At(tiles.AddTile(-1));
    TileWidget emptyWidget(empty, tiles);
    // This tile gets no texts at all, which is what makes it the empty one.
    emptyWidget.render(&painter, QPoint(0, 2 * 128));
    TSensorFrame& marked = tiles.At(tiles.AddTile(-1));
    MakeLive(marked, dark);
    marked.SetDisplayType(dtMinMax);
    tiles.Highlight(marked, dark.HighlightColor);
    TileWidget markedWidget(marked, tiles);
    markedWidget.render(&painter, QPoint(128, 2 * 128));
    return sheet;
}

// Each slot shows an icon enlarged and, to its right, at actual size. The same icons recur in four
// rows, so scale and background can be compared down a column.
QImage TreeIconSheet()
{
    // two bands of seven slots; in each band 1x on white, 1x on dark, 2x on white, 2x on dark
    const int zoom = 4, cell = 16 * zoom + 16, wide = cell + 40, perBand = 7;
    // A cell is 80 pixels high and a slot 120 wide, so the sheet is 840 by 640.
    QImage sheet(perBand * wide, 8 * cell, QImage::Format_RGB32);
    QPainter p(&sheet);
    const QColor backgrounds[] = {Qt::white, QColor(0x3c, 0x3c, 0x3c)};
    for (int row = 0; row < 8; ++row) {
        p.fillRect(0, row * cell, sheet.width(), cell, backgrounds[row % 2]);
        // Rows 0 and 1 of a band are 1x, rows 2 and 3 are 2x, and odd rows are dark: row 6 is the
        // second band's 2x row on white.
        const qreal ratio = row % 4 < 2 ? 1.0 : 2.0;
        for (int column = 0; column < perBand; ++column) {
            // The division comes first and picks the band: row 5, column 2 gives 1 * 7 + 2, icon
            // 9.
            QImage image = TreeIconImage(row / 4 * perBand + column, ratio);
            // An index without an image leaves its slot blank.
            if (image.isNull())
                continue;
            // With its ratio left at 2 the painter would draw a 2x image at half its pixel size,
            // so it is reset to show the raw pixels.
            image.setDevicePixelRatio(1.0);
            // Dividing by the ratio gives both scales the same enlarged size: 16 * 4 / 1 and 32 *
            // 4 / 2 are both 64. The default scaling does not smooth, so single pixels stay
            // visible.
            p.drawImage(column * wide + 8, row * cell + 8, image.scaled(image.size() * zoom / ratio));
            p.drawImage(column * wide + cell, row * cell + 8, image);  // actual size
        }
    }
    return sheet;
}

// One progress form is drawn three times in different states, so each render call has to stay
// between the state it shows and the next change.
QImage UpdateWindowSheet()
{
    // Declared before the forms it owns, so they are destroyed first and leave its child list; the
    // other way round it would delete objects that live on the stack.
    QWidget owner;
    TSimpleWebUpdateForm form(&owner);
    TAboutForm about(&owner);
    about.Fill(QStringLiteral("Gaugeloft"), QStringLiteral("0.1.0.120"),
               QStringLiteral("Copyright (C) 2026 Marrowind. GNU General Public License version 3 or later."));
    TAskConfirmationForm closed;
    TAskConfirmationForm opened;
    for (TAskConfirmationForm* ask : {&closed, &opened}) {
        ask->SetDetails(QStringLiteral("<b>New:</b> faster charts, remote sources.<br>Fixed: the tray icon after a "
                                       "restart of the desktop. <a href=\"https://marrowind.example/\">More</a>"));
        ask->SetTurnOffOffered(true);
        ask->SetAutoContinue(true, 10000);
        ask->Prepare(QStringLiteral("Update Found for Gaugeloft"),
                     QStringLiteral("<b>Gaugeloft</b> has been updated. New version <b>2.1.0.10</b> has been released "
                                    "3 days ago.<br><br>The update's size is <b>2.34 MB</b>. Gaugeloft restarts after "
                                    "the installation."));
        ask->show();
    }
    // Has to come before the sheet is sized, because the height of this window with its details
    // open is part of the sheet's height.
    opened.Image2Click();
    const int top = std::max(form.height(), about.height()) + 8;
    QImage sheet(3 * (form.width() + 8) + about.width(), top + opened.height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    form.ShowProgressWindow(QStringLiteral("Checking for updates"));
    form.render(&painter, QPoint(0, 0));
    form.SetDescription(QStringLiteral("Downloading update"));
    form.TransferBegun(2 * 1024 * 1024);
    // 1 MiB of the 2 MiB announced above puts the bar at half.
    form.TransferProgress(1024 * 1024);
    form.render(&painter, QPoint(form.width() + 8, 0));
    form.TransferEnded();
    form.SetDescription(QStringLiteral("No new update found"));
    form.SetStatusText(QStringLiteral("Please check again later when a new version of Gaugeloft might be available."));
    form.SetDoneMode(true);
    form.render(&painter, QPoint(2 * (form.width() + 8), 0));
    // The form may only be hidden here, after the last of its three pictures.
    form.HideProgressWindow();
    about.render(&painter, QPoint(3 * (form.width() + 8), 0));
    closed.render(&painter, QPoint(0, top));
    opened.render(&painter, QPoint(closed.width() + 8, top));
    return sheet;
}

// Feeds a simulated day of readings to a TileWatch, then lets one history form draw it at three
// spans. The alarm tiles at the end use a host and list of their own and take nothing from those
// readings.
QImage HistoryWindowSheet()
{
    testing::TileWorld world;
    TreeNode* cpu = world.host.AddHardware("Intel Core i7-11700K", "/intelcpu/0");
    TSensorData& sensor = world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
    // The identifier ties the parts together: the sensor, the tile's binding and the form's
    // SetSensor have to use the same string.
    world.tiles.At(world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/temperature/0");
    TileWatch watch(world.tiles, world.host.tree);
    watch.SetAlarm(world.tiles.At(0), {80.0, 35.0, ThresholdUnit::Celsius, false, {}});
    // 26 hours: a daily swing, work bursts in the afternoon, noise; one hour of sleep
    const qint64 end = QDateTime(QDate(2026, 12, 13), QTime(16, 0)).toMSecsSinceEpoch();
    // 3'600'000 is an hour in milliseconds. The end is a fixed date and the noise has a fixed
    // seed, so the readings do not depend on when the picture is made.
    const qint64 start = end - 26 * 3'600'000LL;
    quint32 noise = 12345;
    for (qint64 t = start; t <= end; t += 1000) {
        // Skips the polls between 17 and 18 hours after the start, so the history has a real gap
        // there and not a flat line.
        if (t > end - 9 * 3'600'000LL && t < end - 8 * 3'600'000LL)
            continue;
        // A linear congruential generator that relies on unsigned wrap-around. Its low bits repeat
        // quickly, so only the upper 16 are used below.
        noise = noise * 1103515245u + 12345u;
        const double hours = double(t - start) / 3'600'000.0;
        // A burst fills the first 24 minutes of every 5 hours, the last one starting at hour 25,
        // so it is visible in the one-hour view. Without a burst the value stays between 40 and
        // 62, with one between 70 and 92, so only bursts can cross the threshold of 80.
        const double burst = std::fmod(hours, 5.0) < 0.4 ? 30 : 0;
        sensor.Value = 48 + 8 * std::sin(hours / 24 * 2 * M_PI) + burst + double(noise >> 16) / 65535.0 * 6;
        // The simulated time is passed in, so 26 hours of polls run through without waiting.
        watch.AfterPoll(t);
    }
    THistoryForm form;
    form.resize(640, 340);
    form.SetSensor(&watch, "/intelcpu/0/temperature/0", "CPU Package");
    QImage sheet(2 * 640 + 8, 2 * 340 + 8, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Three quarters of a two by two grid with gaps of 8 pixels; the alarm tiles go into the
    // fourth.
    const QPoint places[] = {{0, 0}, {648, 0}, {0, 348}};
    for (int i = 0; i < 3; ++i) {
        form.SetSpan(THistoryForm::kSpans[2 - i]);
        // The readings end at a fixed date, so the form is given that moment as its end instead of
        // the real time.
        form.Refresh(end);
        form.render(&painter, places[i]);
    }
    // tiles in alarm in the three themes
    SheetHost host;
    SheetView view;
    TTileList tiles(host, view);
    int x = 648;
    for (int theme : {thDark, thGray, thLight}) {
        const ThemePalette& colours = PresetPalette(theme);
        TSensorFrame tile(host, 200 + theme);
        tile.Recolor(colours);
        MakeLive(tile, colours);
        // The alarm text is set directly on the tile, so no watch or reading is needed to get the
        // look of an alarm.
        tile.SetAlarmText(QStringLiteral("Alarm: above 80.0 'C"));
        TileWidget widget(tile, tiles);
        widget.render(&painter, QPoint(x, 360));
        x += TSensorFrame::kSize + 8;
    }
    return sheet;
}

} // namespace
} // namespace gaugeloft

int main(int argc, char** argv)
{
    // Built before the arguments are counted, because it removes Qt's own options such as
    // -platform from argc and argv. The widgets drawn below need it too.
    QApplication app(argc, argv);
    const auto is = [&](const char* option) { return std::strcmp(argv[1], option) == 0; };
    // The count is tested first: is() reads argv[1], which may be null when no option was given.
    if (argc != 3 || !(is("--tiles") || is("--tree-icons") || is("--update-window") || is("--history-window"))) {
        std::fputs("usage: picture_sheets --tiles PATH | --tree-icons PATH | --update-window PATH | --history-window PATH\n",
                   stderr);
        return 2;
    }
    // The last branch needs no test of its own because the check above let only the four options
    // through. A new option has to be added in both places.
    const QImage sheet = is("--tiles")            ? gaugeloft::TileSheet()
                         : is("--tree-icons")     ? gaugeloft::TreeIconSheet()
                         : is("--history-window") ? gaugeloft::HistoryWindowSheet()
                                                  : gaugeloft::UpdateWindowSheet();
    const QString path = QString::fromLocal8Bit(argv[2]);
    // The image format follows from the suffix of the path, so an unknown suffix fails here like
    // an unwritable place and ends with 1; wrong usage ends with 2.
    if (!sheet.save(path)) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
