// The log of readings: the CSV text, the file of the day with its header and rights, the
// removal of old days once a day, and a full disk told once, without a half line, after which
// the log goes on by itself.

#include "dashboard/readingslog.h"

#include "support/fullfilesystem.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace gaugeloft {
namespace {

// Gives just the nine permission bits, with the file type masked off. A path that stat cannot read
// gives 0, which matches neither 0600 nor 0700, so a file that was not made fails the checks
// below.
unsigned Mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0;
}

// The zone is a fixed 3600 seconds east of UTC, so the expected +01:00 does not depend on the zone
// of the machine that runs the tests.
const QDateTime kNoon(QDate(2026, 12, 13), QTime(12, 0, 5), QTimeZone(3600));

// One plain reading and one awkward one: a comma in the computer, quotes and a line feed in the
// sensor, and NaN for a value that could not be read. The line feed inside a name makes two
// readings take three line ends, which the counts in later tests rely on.
std::vector<LoggedReading> TwoReadings()
{
    return {{QStringLiteral("workstation"), QStringLiteral("CPU Package"), QStringLiteral("/intelcpu/0/temperature/0"),
             61.5, QStringLiteral("'C")},
            {QStringLiteral("rack, 2"), QStringLiteral("Fan \"rear\"\n2"), QStringLiteral("/lpc/nct6798/fan/1"),
             std::nan(""), QStringLiteral("RPM")}};
}

TEST(ReadingsCsv, QuotesWhatNeedsItAndWritesTheLocalTimeWithItsOffset)
{
    EXPECT_EQ(IsoLocalTime(kNoon), QStringLiteral("2026-12-13T12:00:05+01:00"));
    // A quote inside a quoted field is doubled, the line feed stays as it is between the quotes,
    // and NaN leaves nothing between its two commas. The apostrophe in 'C needs no quoting.
    EXPECT_EQ(ReadingsCsv(TwoReadings(), kNoon, true),
              QByteArray("time,computer,sensor,identifier,value,unit\n"
                         "2026-12-13T12:00:05+01:00,workstation,CPU Package,/intelcpu/0/temperature/0,61.5,'C\n"
                         "2026-12-13T12:00:05+01:00,\"rack, 2\",\"Fan \"\"rear\"\"\n2\",/lpc/nct6798/fan/1,,RPM\n"));
    EXPECT_EQ(CsvLine({QStringLiteral("a"), QStringLiteral("b,c")}), QByteArray("a,\"b,c\"\n"));
}

TEST(ReadingsLog, AppendsToTheFileOfTheDayWithOneHeaderAndTheUsersRights)
{
    QTemporaryDir state;
    // Has to be set before DefaultFolder() is asked below, as the expected path lies under this
    // variable's folder.
    testing::ScopedEnv xdg("XDG_STATE_HOME", state.path().toUtf8());
    ReadingsLog log(ReadingsLog::DefaultFolder());
    const QString file = state.path() + QStringLiteral("/gaugeloft/readings-2026-12-13.csv");
    EXPECT_EQ(log.FileFor(kNoon.date()), file);
    QString message;
    ASSERT_TRUE(log.Append(kNoon, TwoReadings(), &message)) << message.toStdString();
    ASSERT_TRUE(log.Append(kNoon.addSecs(60), TwoReadings(), &message)) << message.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text.count("time,computer"), 1);
    // One header line, then two appends of three line ends, 7 in all. The third line end of an
    // append is the one inside the quoted fan name.
    EXPECT_EQ(text.count("\n"), 1 + 2 * 3);
    EXPECT_TRUE(text.endsWith("RPM\n"));
    EXPECT_EQ(Mode(file), 0600u);
    // The test does not make this folder itself, so the log has to create it, with rights for the
    // user alone.
    EXPECT_EQ(Mode(state.path() + QStringLiteral("/gaugeloft")), 0700u);
    // the next day starts a file of its own
    ASSERT_TRUE(log.Append(kNoon.addDays(1), TwoReadings(), &message));
    EXPECT_TRUE(QFileInfo::exists(state.path() + QStringLiteral("/gaugeloft/readings-2026-12-14.csv")));
}

TEST(ReadingsLog, RemovesItsFilesOlderThanThirtyDaysAndNothingElse)
{
    QTemporaryDir folder;
    // Thirty days before 13 December is 13 November: that file is exactly at the limit and stays,
    // while 12 November is one day over and goes. One name without a date and one with another
    // prefix must stay whatever their age.
    const QStringList names = {"readings-2026-11-12.csv", "readings-2026-11-13.csv", "readings-2026-12-13.csv",
                               "readings-2026-10-01.csv", "readings-old.csv", "notes-2026-01-01.csv"};
    for (const QString& name : names) {
        QFile f(folder.path() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ReadingsLog log(folder.path());
    EXPECT_EQ(log.RemoveOld(QDate(2026, 12, 13)), 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"notes-2026-01-01.csv", "readings-2026-11-13.csv", "readings-2026-12-13.csv",
                           "readings-old.csv"}));
}

TEST(ReadingsLog, RemovesOldFilesAtTheFirstAppendOfEachDayOnly)
{
    QTemporaryDir folder;
    // Leaves an empty file, closed when f goes out of scope, and tells whether it could be opened.
    const auto touch = [&](const char* name) {
        QFile f(folder.path() + u'/' + QLatin1String(name));
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch("readings-2026-11-01.csv"));
    ReadingsLog log(folder.path());
    EXPECT_EQ(log.RemoveOldOncePerDay(QDate(2026, 12, 13)), 1) << "at start";
    // This file is past the limit too, so the 0 below shows that the second pass was skipped, not
    // that it found nothing to remove.
    ASSERT_TRUE(touch("readings-2026-11-02.csv"));
    EXPECT_EQ(log.RemoveOldOncePerDay(QDate(2026, 12, 13)), 0) << "not again the same day";
    EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/readings-2026-11-02.csv")));
    EXPECT_EQ(log.RemoveOldOncePerDay(QDate(2026, 12, 14)), 1) << "after midnight";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

TEST(ReadingsLog, AFullDiskIsToldOnceLeavesNoHalfLineAndTheLogGoesOnWhenThereIsRoom)
{
    testing::FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    ReadingsLog log(disk.Folder());
    QString message;
    ASSERT_TRUE(log.Append(kNoon, TwoReadings(), &message));
    EXPECT_TRUE(message.isEmpty());
    const QString file = log.FileFor(kNoon.date());
    // Taken while there is still room, to compare with the size after the failed appends.
    const qint64 before = QFileInfo(file).size();
    disk.Fill();
    // A row is 84 bytes, so 2000 of them are 168,000 bytes. A short append could still fit in
    // space already given to the file, and then would not fail.
    std::vector<LoggedReading> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(TwoReadings()[0]);
    EXPECT_FALSE(log.Append(kNoon.addSecs(60), many, &message)) << disk.Kind();
    EXPECT_EQ(message, QStringLiteral("Readings are not logged: %1\n%2\nLogging tries again each minute.")
                           .arg(file, disk.ExpectedReason()));
    EXPECT_TRUE(log.Failing());
    // Cleared so that the first text cannot be taken for a second one.
    message.clear();
    EXPECT_FALSE(log.Append(kNoon.addSecs(120), many, &message));
    EXPECT_TRUE(message.isEmpty()) << "said once";
    disk.Free();
    EXPECT_EQ(QFileInfo(file).size(), before) << "what was logged stays, with no half line after it";

    // The same log object is used without a restart; its first success after a failure brings the
    // one message that logging works again.
    ASSERT_TRUE(log.Append(kNoon.addSecs(180), TwoReadings(), &message)) << "a write that succeeds goes on";
    EXPECT_EQ(message, QStringLiteral("Readings are logged again: %1").arg(file));
    EXPECT_FALSE(log.Failing());
    message.clear();
    ASSERT_TRUE(log.Append(kNoon.addSecs(240), TwoReadings(), &message));
    EXPECT_TRUE(message.isEmpty()) << "said once too";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The appends at 0, 180 and 240 seconds count, three line ends each, which makes 10 with the
    // header. Those at 60 and 120 seconds failed and add nothing.
    EXPECT_EQ(text.count("\n"), 1 + 3 * 3) << "the header and three minutes of two readings";
    EXPECT_TRUE(text.endsWith(",,RPM\n")) << "a missing reading is an empty value";
}

} // namespace
} // namespace gaugeloft
