// The main window's poll tick with alarms, histories and the log of readings: the log is
// written once a minute while the option is on, the tray's tooltip names the tiles in alarm,
// every sensor on a tile keeps its history, a tile's command runs one copy at a time, and no
// notification server is told once in the caption.

#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/mainformfixture.h"
#include "ui/dialogs/alarmform.h"
#include "ui/mainwindow/tilealarms.h"

#include <QApplication>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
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
    qint64 steadyMs = 0;  // the log's minute runs on the monotonic clock
    w.Alarms().MonotonicMs = [&] { return steadyMs; };
    const QString log = folder + QStringLiteral("/readings-2026-12-13.csv");

    w.Timer1Timer();
    EXPECT_FALSE(QFile::exists(log)) << "the option is off";
    w.Alarms().SetLogReadings(true);
    const auto tick = [&](int seconds) {
        now = now.addSecs(seconds);
        steadyMs += seconds * 1000;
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
    w.Alarms().Watch().SetAlarm(tile, {-1e9, {}, ThresholdUnit::Stated, false, {}});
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

// A command that hangs, on a tile whose alarm is raised again and again: one copy runs, the
// others are skipped (a warning in the log), and the window says once that notifications
// cannot be shown.
TEST(MainFormAlarms, ACommandRunsOneCopyAtATimeAndNoNotificationServerIsToldOnce)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    w.Timer1Timer();
    w.FillDemoTiles(1);
    qint64 steadyMs = 0;
    w.Alarms().MonotonicMs = [&] { return steadyMs; };
    const auto tick = [&](int seconds) {
        steadyMs += seconds * 1000;
        w.Timer1Timer();
    };
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hang.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho \"$GAUGELOFT_ALARM\" >>\"$0.starts\"\nexec sleep 1000\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSignalSpy ended(&w.Alarms().Commands(), &platform::AlarmCommandRunner::finished);

    // flapping: new thresholds clear the alarm, the reading passes them again two polls later
    TSensorFrame& tile = w.Tiles().At(0);
    for (int round = 0; round < 4; ++round) {
        w.Alarms().Watch().SetAlarm(tile, {-1e9 - round, {}, ThresholdUnit::Stated, false, script});
        tick(1);
        tick(40);  // raised; the rounds are 41 s apart: some past the command's minute
        EXPECT_TRUE(tile.Alarm.Raised());
    }
    EXPECT_EQ(w.Alarms().Commands().RunningCount(), 1) << "one copy";
    QFile started(script + QStringLiteral(".starts"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.exists(); }, 10000));
    QTest::qWait(100);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), QByteArray("high\n")) << "started once: the later raises found it running";
    EXPECT_TRUE(ended.isEmpty());

    Q_EMIT w.Alarms().Notifier().unavailable(QStringLiteral("no daemon on the bus"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Desktop notifications cannot be shown: no daemon on the bus"));
}

// The alarm dialog of a tile whose sensor states the hardware's limits names them and offers the
// high limit as the high threshold; in Fahrenheit when the readings are shown so.
TEST(MainFormAlarms, TheAlarmDialogOffersTheHardwaresLimits)
{
    const QString core = QStringLiteral("/intelcpu/0/temperature/0");
    QFile example(Example("desktop.json"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(example.readAll()).object();
    QJsonArray sensors = root.value("Sensor").toArray();
    for (qsizetype i = 0; i < sensors.size(); ++i) {
        QJsonObject sensor = sensors[i].toObject();
        if (sensor.value("Identifier").toString() == core) {
            sensor.insert("High", 80.0);
            sensor.insert("Critical", 100.0);
            sensors[i] = sensor;
        }
    }
    root.insert("Sensor", sensors);
    QTemporaryDir dir;
    QFile limited(dir.filePath(QStringLiteral("limits.json")));
    ASSERT_TRUE(limited.open(QIODevice::WriteOnly));
    limited.write(QJsonDocument(root).toJson());
    limited.close();

    struct Case {
        bool fahrenheit;
        const char* offered;
        const char* limits;
    };
    const Case cases[] = {
        {false, "80", "The hardware's limits: high 80.0 'C, critical 100.0 'C."},
        {true, "176", "The hardware's limits: high 176 'F, critical 212 'F."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fahrenheit);
        MainFormFixture f(limited.fileName());
        TMainForm& w = f.window;
        w.Poll().ShowFahrenheit = c.fahrenheit;
        w.Timer1Timer();
        w.Timer1Timer();
        TSensorFrame& tile = w.Tiles().At(w.Tiles().AddTile(-1));
        TreeNode* node = w.Tree().NodeByIdentifier(core);
        ASSERT_TRUE(node);
        w.Tree().RememberNode(node);
        w.Tiles().Assign(tile);

        QString offered, limits;
        QTimer::singleShot(0, [&] {
            if (auto* form = qobject_cast<TAlarmForm*>(QApplication::activeModalWidget())) {
                offered = form->HighBox()->text();
                limits = form->LimitsLabel()->isVisibleTo(form) ? form->LimitsLabel()->text() : QString();
                form->reject();
            }
        });
        w.Alarms().EditAlarm(tile);
        EXPECT_EQ(offered.toStdString(), c.offered);
        EXPECT_EQ(limits.toStdString(), c.limits);
        EXPECT_FALSE(tile.Alarm.Settings().Active()) << "offered, not set, until the user accepts";
    }
}

} // namespace
} // namespace gaugeloft
