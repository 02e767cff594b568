// Desktop notifications on a private session bus (the ctest entry runs this under
// dbus-run-session with GAUGELOFT_NOTIFY_TESTS=1): first with no daemon, then with the
// test's own daemon (busrecorder), which prints every Notify call it gets.

#include "platform/desktop/notifications.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace gaugeloft::platform {
namespace {

// Upper bound in milliseconds for each wait on the bus or the daemon. qWaitFor returns as soon as
// its condition holds, so only a failing run spends the whole time.
constexpr int kPatienceMs = 10000;

// Looks only at whether the variable is set, not at its value, so GAUGELOFT_NOTIFY_TESTS=0 turns
// the tests on as well.
bool Enabled()
{
    return qEnvironmentVariableIsSet("GAUGELOFT_NOTIFY_TESTS");
}

TEST(DesktopNotifier, WithoutADaemonSaysSoOnceAndNeverBlocks)
{
    if (!Enabled())
        GTEST_SKIP() << "needs a private session bus: set GAUGELOFT_NOTIFY_TESTS=1";
    DesktopNotifier notifier;
    // The spy has to exist before the first Show, or a signal emitted during that call would be
    // missed.
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    notifier.Show(QStringLiteral("tile0"), QStringLiteral("Gaugeloft"), QStringLiteral("CPU: 91.0 'C (above 85.0 'C)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.count() > 0; }, kPatienceMs));
    notifier.Show(QStringLiteral("tile1"), QStringLiteral("Gaugeloft"), QStringLiteral("again"));
    // That no second signal comes cannot be waited for with a condition, so this gives it a fixed
    // time. qWait runs the event loop, which lets a late signal arrive and be counted.
    QTest::qWait(300);
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_TRUE(notifier.Unavailable());
}

TEST(DesktopNotifier, ShowsThroughTheDaemonAndReplacesATilesLastNotification)
{
    if (!Enabled())
        GTEST_SKIP() << "needs a private session bus: set GAUGELOFT_NOTIFY_TESTS=1";
    QProcess daemon;
    daemon.start(QStringLiteral(GAUGELOFT_BUS_RECORDER), {QStringLiteral("--notifications"), QStringLiteral("--details")});
    QStringList lines;
    const auto waitForLines = [&](int count) {
        return QTest::qWaitFor(
            [&] {
                // canReadLine takes whole lines only and leaves a partial one in the process's
                // buffer. readLine keeps the newline, which chopped(1) drops. The list grows over
                // calls, so count is a total: 4 means "ready" and three Notify lines.
                while (daemon.canReadLine())
                    lines << QString::fromUtf8(daemon.readLine()).chopped(1);
                return lines.size() >= count;
            },
            kPatienceMs);
    };
    // The daemon has to report itself before the notifier is used, or the first Show could meet a
    // bus with no daemon, as in the test above.
    ASSERT_TRUE(waitForLines(1));
    ASSERT_EQ(lines[0], QStringLiteral("ready"));

    DesktopNotifier notifier;
    QSignalSpy shown(&notifier, &DesktopNotifier::shown);
    notifier.Show(QStringLiteral("tile0"), QStringLiteral("Gaugeloft"), QStringLiteral("CPU Package: 91.0 'C (above 85.0 'C)"));
    // The daemon's reply carries the id that the next Show for tile0 names as replaced, so the
    // second call waits for the first reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, kPatienceMs));
    notifier.Show(QStringLiteral("tile0"), QStringLiteral("Gaugeloft"), QStringLiteral("CPU Package: 92.0 'C (above 85.0 'C)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, kPatienceMs));
    notifier.Show(QStringLiteral("tile3"), QStringLiteral("Gaugeloft"), QStringLiteral("CPU: 101.0 'C (above 85.0 'C)"),
                  NotificationUrgency::Critical);
    ASSERT_TRUE(waitForLines(4));
    daemon.kill();
    daemon.waitForFinished();
    // notify id replaces app icon summary body desktop-entry urgency expire
    EXPECT_EQ(lines[1], QStringLiteral("notify\t1\t0\tGaugeloft\tgaugeloft\tGaugeloft\tCPU Package: 91.0 'C (above 85.0 'C)\t"
                                       "example.marrowind.gaugeloft\t1\t-1"));
    // The columns after "notify" are the id and the id it replaces: tile0's second call keeps 1
    // and replaces 1, while tile3 gets the new id 2 and replaces 0, which means none.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("notify\t1\t1\t"))) << "replaces the tile's last: " << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("notify\t2\t0\t"))) << "another tile's is new: " << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\t2\t-1"))) << "critical: " << lines[3].toStdString();
    EXPECT_FALSE(notifier.Unavailable());
}

// The urgency goes as a byte, as the freedesktop hint is defined (a daemon may drop an int).
TEST(NotificationHints, CarryTheUrgencyAsAByteAndTheDesktopEntry)
{
    for (const auto urgency : {NotificationUrgency::Low, NotificationUrgency::Normal, NotificationUrgency::Critical}) {
        const QVariantMap hints = NotificationHints(urgency);
        // The type needs its own check because value<uchar>() also converts an int, so the
        // comparison below would pass for the wrong type.
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(urgency));
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("example.marrowind.gaugeloft"));
    }
    EXPECT_EQ(uchar(NotificationUrgency::Critical), 2);
    EXPECT_EQ(uchar(NotificationUrgency::Normal), 1);
}

} // namespace
} // namespace gaugeloft::platform
