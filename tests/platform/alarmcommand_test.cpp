// The alarm's command runs without a shell: quotes, $(...) and spaces in the reading's texts
// reach it verbatim through the environment, and the line's own words are split, not expanded.
// One copy per alarm at a time: a command that hangs is not started again while it runs and is
// ended after its deadline, what it started with it, and reaped.

#include "platform/alarmcommand.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>

namespace gaugeloft::platform {
namespace {

using namespace std::chrono_literals;

// Longer than the longest deadline plus grace that a test waits for, 300 ms and 5 s, so a slow end
// is not taken for a missing one.
constexpr int kPatienceMs = 10000;

// Returns the path as it is, and callers use it unquoted as a command line, so the name must not
// contain spaces or quotes.
QString WriteScript(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + text);
    // Has to be closed before it is run: Linux refuses to execute a file that is open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The process ids a script wrote, one a line, once it wrote `count` of them.
QList<pid_t> PidsIn(const QString& path, int count)
{
    // When the patience runs out this returns what was there, possibly fewer than count, so
    // callers check the size before they index.
    QList<pid_t> pids;
    (void)QTest::qWaitFor(
        [&] {
            QFile file(path);
            // The whole file is read again on each try, so ids from the try before have to go or
            // they would count twice.
            pids.clear();
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    if (!line.isEmpty())
                        pids << pid_t(line.toInt());
                }
            }
            return pids.size() >= count;
        },
        kPatienceMs);
    return pids;
}

// Gone, or a zombie its new parent has yet to reap: not running.
bool Ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Signal 0 sends nothing and only asks whether the process exists. It can still go away before
    // the file is opened, which counts as ended too.
    if (::kill(pid, 0) != 0 || !stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself contain one, so the last is searched
    // for. The state letter is two places on: in "42 (sh) Z 1" the parenthesis is at 6 and the Z
    // at 8.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

TEST(AlarmCommand, ReachesTheProgramVerbatimWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/out file");
    const QString marker = dir.path() + QStringLiteral("/expanded");
    // the script writes its arguments and the sensor's name, one a line
    const QString script = dir.path() + QStringLiteral("/record.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, so four words, the sensor and the value give
    // six lines. The quotes around $OUT are needed because its file name has a space.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$GAUGELOFT_SENSOR\" \"$GAUGELOFT_VALUE\" >\"$OUT\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString hostile = QStringLiteral("CPU \"Package\" $(touch %1) `touch %1`; rm -rf ~").arg(marker);
    // If a shell saw this line or the sensor's name, touch would create the marker. Split into
    // plain words, the $(touch ...) part becomes two arguments, cut at its space.
    const QString line = QStringLiteral("'%1' \"two words\" $(touch %2) plain").arg(script, marker);
    QString error;
    AlarmCommandRunner runner;
    QSignalSpy finished(&runner, &AlarmCommandRunner::finished);
    ASSERT_EQ(runner.Run(QStringLiteral("cpu"), line,
                         {{QStringLiteral("GAUGELOFT_SENSOR"), hostile},
                          {QStringLiteral("GAUGELOFT_VALUE"), QStringLiteral("91.5")},
                          {QStringLiteral("OUT"), out}},
                         &error),
              AlarmCommandRunner::Outcome::Started)
        << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kPatienceMs));
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("cpu"));
    EXPECT_FALSE(finished[0][1].toBool()) << "it ended by itself";
    EXPECT_FALSE(runner.Running(QStringLiteral("cpu")));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The output ends with a newline, so split adds an empty string at the end; mid leaves it out.
    const QStringList lines = QString::fromUtf8(result.readAll()).split(u'\n');
    EXPECT_EQ(lines.mid(0, 6), QStringList({QStringLiteral("two words"), QStringLiteral("$(touch"),
                                            marker + u')', QStringLiteral("plain"), hostile, QStringLiteral("91.5")}));
    EXPECT_FALSE(QFile::exists(marker)) << "nothing was expanded";
}

TEST(AlarmCommand, SplitsWordsAsAShellWouldWithoutExpandingAnything)
{
    struct Case {
        const char* line;
        QStringList words;
        bool closed;
    };
    const Case cases[] = {
        {"  notify-send   hot  ", {"notify-send", "hot"}, true},
        {"say 'it is $(hot)' \"and \\\"so\\\" `it` is\"", {"say", "it is $(hot)", "and \"so\" `it` is"}, true},
        {"a\\ b 'c'\"d\"e", {"a b", "cde"}, true},
        {"''", {""}, true},
        {"unclosed 'quote", {"unclosed", "quote"}, false},
        {"", {}, true},
    };
    // An unclosed quote returns false but still fills in the words, and a pair of empty quotes is
    // one empty word while an empty line has none. Quoted and bare parts that touch form one word:
    // 'c'"d"e is cde.
    for (const Case& c : cases) {
        QStringList words;
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.line), &words), c.closed) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(AlarmCommand, SaysWhyNothingStarted)
{
    AlarmCommandRunner runner;
    QString error;
    // The runs share one key and one error string, so each text is checked before the next run
    // replaces it. A failed start must not leave the key marked as running.
    const auto run = [&](const char* line) { return runner.Run(QStringLiteral("tile"), QString::fromUtf8(line), {}, &error); };
    EXPECT_EQ(run("   "), AlarmCommandRunner::Outcome::Failed);
    EXPECT_EQ(error, QStringLiteral("The command is empty."));
    EXPECT_EQ(run("say 'hot"), AlarmCommandRunner::Outcome::Failed);
    EXPECT_EQ(error, QStringLiteral("The command has an unclosed quote: say 'hot"));
    EXPECT_EQ(run("/nonexistent/alarm-program --loud"), AlarmCommandRunner::Outcome::Failed);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot start /nonexistent/alarm-program"))) << error.toStdString();
    EXPECT_EQ(runner.RunningCount(), 0);
}

// A command that hangs: asked again and again while it runs, it is started once; its deadline
// ends it and what it started; then it may run again.
TEST(AlarmCommand, AHangingCommandRunsOnceAndIsEndedAfterItsDeadline)
{
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    // Writes its own id and that of the sleep it starts, then waits for it, so the file gets two
    // lines per start and both processes stay until they are ended.
    const QString hang = WriteScript(dir, "hang.sh", "echo $$ >>\"$PIDS\"\nsleep 1000 &\necho $! >>\"$PIDS\"\nwait\n");
    AlarmCommandRunner runner;
    runner.SetDeadline(300ms, 5s);
    QSignalSpy finished(&runner, &AlarmCommandRunner::finished);
    QString error;
    const EnvironmentPairs env {{QStringLiteral("PIDS"), pids}};
    ASSERT_EQ(runner.Run(QStringLiteral("cpu"), hang, env, &error), AlarmCommandRunner::Outcome::Started)
        << error.toStdString();
    // Waiting for both ids proves that the script is running before the repeated calls below.
    const QList<pid_t> started = PidsIn(pids, 2);
    ASSERT_EQ(started.size(), 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runner.Run(QStringLiteral("cpu"), hang, env, &error), AlarmCommandRunner::Outcome::StillRunning);
    EXPECT_EQ(runner.RunningCount(), 1);
    EXPECT_TRUE(runner.Running(QStringLiteral("cpu")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kPatienceMs));
    EXPECT_TRUE(finished[0][1].toBool()) << "its deadline ended it";
    EXPECT_FALSE(runner.Running(QStringLiteral("cpu")));
    EXPECT_TRUE(Ended(started[0])) << "the command is reaped, no zombie";
    // Waited for, unlike the command itself: the sleep is not the runner's own child, so finished
    // does not say that it has ended yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Ended(started[1]); }, kPatienceMs)) << "what it started ended with it";
    // A second start would have appended two more ids, which makes four.
    EXPECT_EQ(PidsIn(pids, 2).size(), 2) << "started once";

    EXPECT_EQ(runner.Run(QStringLiteral("cpu"), QStringLiteral("true"), {}, &error), AlarmCommandRunner::Outcome::Started)
        << "once ended it may run again";
}

// A command that ignores SIGTERM gets SIGKILL after the grace; one still running when the runner
// goes is killed and reaped with it.
TEST(AlarmCommand, ACommandIgnoringTheEndIsKilledAndNoneOutlivesTheRunner)
{
    QTemporaryDir dir;
    const QString stubborn = dir.filePath(QStringLiteral("stubborn"));
    const QString kept = dir.filePath(QStringLiteral("kept"));
    // The trap is set before the id is written, so an id in the file means that SIGTERM is already
    // ignored. Processes started by the shell inherit that.
    const QString script = WriteScript(dir, "stubborn.sh", "trap '' TERM\necho $$ >>\"$PIDS\"\nwhile :; do sleep 1; done\n");
    QString error;
    auto runner = std::make_unique<AlarmCommandRunner>();
    // The command is asked to end after 100 ms and killed about 300 ms later.
    runner->SetDeadline(100ms, 300ms);
    QSignalSpy finished(runner.get(), &AlarmCommandRunner::finished);
    ASSERT_EQ(runner->Run(QStringLiteral("fan"), script, {{QStringLiteral("PIDS"), stubborn}}, &error),
              AlarmCommandRunner::Outcome::Started);
    const QList<pid_t> first = PidsIn(stubborn, 1);
    ASSERT_EQ(first.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kPatienceMs));
    EXPECT_TRUE(Ended(first[0]));

    // With an hour for both, no deadline can end the second command during the test, so only the
    // runner's destruction can.
    runner->SetDeadline(1h, 1h);
    ASSERT_EQ(runner->Run(QStringLiteral("fan"), script, {{QStringLiteral("PIDS"), kept}}, &error),
              AlarmCommandRunner::Outcome::Started);
    const QList<pid_t> second = PidsIn(kept, 1);
    ASSERT_EQ(second.size(), 1);
    // The check follows without any wait, so the destructor itself has to kill the command and not
    // leave that to the event loop.
    runner.reset();
    EXPECT_TRUE(Ended(second[0]));
}

} // namespace
} // namespace gaugeloft::platform
