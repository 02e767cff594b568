// The window's log of readings: a minute on the monotonic clock whatever the wall clock does,
// a failed write told once and tried again each minute, old files removed at start and after
// midnight.

#include "ui/mainwindow/tilealarms.h"

#include "dashboard/tilefixture.h"
#include "support/fullfilesystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

struct LogWorld {
    explicit LogWorld(const QString& folder)
    {
        TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
        world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
        world.tiles.At(world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/temperature/0");
        alarms.SetLogFolder(folder);
        alarms.MonotonicMs = [this] { return steadyMs; };
        alarms.Tell = [this](const QString& message) { told << message; };
        alarms.SetLogReadings(true);
    }
    // A poll `seconds` later on the monotonic clock, at the wall time given.
    void Poll(int seconds, const QDateTime& wall)
    {
        steadyMs += seconds * 1000LL;
        alarms.AfterPoll(wall.toMSecsSinceEpoch());
    }
    QList<QByteArray> Lines(const QDate& day)
    {
        QFile file(alarms.Log().FileFor(day));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();
        return lines;
    }

    testing::TileWorld world;
    TileAlarms alarms {world.tiles, world.host.tree, nullptr, QStringLiteral("workstation")};
    qint64 steadyMs = 1'000'000;
    QStringList told;
};

const QDateTime kTen(QDate(2026, 12, 13), QTime(10, 0, 0));

TEST(TileAlarmsLog, AWallClockSetBackDoesNotHoldTheLogBack)
{
    QTemporaryDir folder;
    LogWorld w(folder.path());
    w.Poll(0, kTen);
    ASSERT_EQ(w.Lines(kTen.date()).size(), 1 + 1);
    // the wall clock goes back an hour; a minute passes all the same
    w.Poll(30, kTen.addSecs(-3600 + 30));
    EXPECT_EQ(w.Lines(kTen.date()).size(), 2) << "not within the minute";
    w.Poll(30, kTen.addSecs(-3600 + 60));
    const QList<QByteArray> lines = w.Lines(kTen.date());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(IsoLocalTime(kTen.addSecs(-3600 + 60)).toUtf8())) << "stamped with the wall clock";
    // and a wall clock that jumps ahead does not log sooner
    w.Poll(1, kTen.addSecs(3 * 3600));
    EXPECT_EQ(w.Lines(kTen.date()).size(), 3);
    EXPECT_TRUE(w.told.isEmpty());
}

TEST(TileAlarmsLog, AFailedWriteIsToldOnceAndTriedAgainEachMinute)
{
    testing::FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    LogWorld w(disk.Folder());
    QDateTime wall = kTen;
    const auto minute = [&](int seconds = 60) {
        wall = wall.addSecs(seconds);
        w.Poll(seconds, wall);
    };
    disk.Fill();  // from the start: a line would still fit in the last page of a file begun
    w.Poll(0, wall);
    minute();
    minute();
    ASSERT_EQ(w.told.size(), 1) << "said once: " << w.told.join(" | ").toStdString();
    EXPECT_TRUE(w.told[0].startsWith(QStringLiteral("Readings are not logged: "))) << w.told[0].toStdString();
    EXPECT_TRUE(w.told[0].contains(disk.ExpectedReason())) << w.told[0].toStdString();
    disk.Free();
    EXPECT_EQ(w.Lines(kTen.date()).size(), 0) << "no half line";
    minute(30);
    EXPECT_EQ(w.Lines(kTen.date()).size(), 0) << "a minute after the last try, not at once";
    minute(30);
    EXPECT_EQ(w.Lines(kTen.date()).size(), 2) << "logging again by itself";
    ASSERT_EQ(w.told.size(), 2);
    EXPECT_TRUE(w.told[1].startsWith(QStringLiteral("Readings are logged again"))) << w.told[1].toStdString();
    minute();
    EXPECT_EQ(w.Lines(kTen.date()).size(), 3);
    EXPECT_EQ(w.told.size(), 2);
}

TEST(TileAlarmsLog, OldFilesGoAtStartAndAfterMidnightNotAfterEachWrite)
{
    QTemporaryDir folder;
    const auto put = [&](const char* name) {
        QFile file(folder.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly);
    };
    const auto exists = [&](const char* name) { return QFileInfo::exists(folder.filePath(QLatin1String(name))); };
    ASSERT_TRUE(put("readings-2026-11-01.csv"));
    LogWorld w(folder.path());
    const QDateTime beforeMidnight(QDate(2026, 12, 13), QTime(23, 59, 30));
    w.Poll(0, beforeMidnight);
    EXPECT_FALSE(exists("readings-2026-11-01.csv")) << "at start";
    ASSERT_TRUE(put("readings-2026-11-13.csv"));  // 31 days before the next day
    ASSERT_TRUE(put("readings-2026-11-12.csv"));
    w.Poll(20, beforeMidnight.addSecs(20));
    w.Poll(60, beforeMidnight.addSecs(20));  // the same day
    EXPECT_TRUE(exists("readings-2026-11-12.csv")) << "not after each write";
    w.Poll(60, beforeMidnight.addSecs(80));
    EXPECT_FALSE(exists("readings-2026-11-12.csv")) << "after midnight";
    EXPECT_FALSE(exists("readings-2026-11-13.csv"));
    EXPECT_EQ(w.Lines(QDate(2026, 12, 14)).size(), 2) << "the new day's file";
}

} // namespace
} // namespace gaugeloft
