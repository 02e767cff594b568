// The main window's poll tick with alarms, histories and the log of readings: the log is
// written once a minute while the option is on, the tray's tooltip names the tiles in alarm,
// and every sensor on a tile keeps its history.

#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/mainformfixture.h"
#include "ui/mainwindow/tilealarms.h"

#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

int LinesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
}

TEST(MainFormAlarms, LogsOnceAMinuteWhenAskedAndTheTrayNamesTheTilesInAlarm)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 0));
    w.Poll().Now = [&] { return now; };
    w.Timer1Timer();
    w.FillDemoTiles(2);
    const QString folder = f.folder.filePath(QStringLiteral("state"));
    w.Alarms().SetLogFolder(folder);
    const QString log = folder + QStringLiteral("/readings-2026-12-13.csv");

    w.Timer1Timer();
    EXPECT_FALSE(QFile::exists(log)) << "the option is off";
    w.Alarms().SetLogReadings(true);
    const auto tick = [&](int seconds) {
        now = now.addSecs(seconds);
        w.Timer1Timer();
    };
    tick(1);
    EXPECT_EQ(LinesOf(log), 1 + 2) << "the header and the two tiles' readings";
    tick(30);
    EXPECT_EQ(LinesOf(log), 3) << "not again within the minute";
    tick(30);
    EXPECT_EQ(LinesOf(log), 5);
    w.Alarms().SetLogReadings(false);
    tick(120);
    EXPECT_EQ(LinesOf(log), 5);

    // an alarm the reading always passes: raised at the second poll
    TSensorFrame& tile = w.Tiles().At(0);
    w.Alarms().Watch().SetAlarm(tile, {-1e9, {}, false, {}});
    tick(1);
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Gaugeloft"));
    tick(1);
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Gaugeloft\nAlarm: ") + tile.Title.Text);
    EXPECT_TRUE(tile.AlarmText.startsWith(QStringLiteral("Alarm: above "))) << tile.AlarmText.toStdString();
    w.Alarms().Watch().SetAlarm(tile, {});
    tick(1);
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Gaugeloft"));

    const SensorHistory* history = w.Alarms().Watch().Histories().Find(tile.SensorId);
    ASSERT_NE(history, nullptr);
    EXPECT_GE(history->Range(0, now.toMSecsSinceEpoch()).size(), 7u) << "one reading a poll";
}

} // namespace
} // namespace gaugeloft
