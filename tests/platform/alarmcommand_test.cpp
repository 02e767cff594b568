// The alarm's command runs without a shell: quotes, $(...) and spaces in the reading's texts
// reach it verbatim through the environment, and the line's own words are split, not expanded.

#include "platform/alarmcommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace gaugeloft::platform {
namespace {

TEST(AlarmCommand, ReachesTheProgramVerbatimWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/out file");
    const QString marker = dir.path() + QStringLiteral("/expanded");
    // the script writes its arguments and the sensor's name, one a line
    const QString script = dir.path() + QStringLiteral("/record.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$GAUGELOFT_SENSOR\" \"$GAUGELOFT_VALUE\" >\"$OUT\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString hostile = QStringLiteral("CPU \"Package\" $(touch %1) `touch %1`; rm -rf ~").arg(marker);
    const QString line = QStringLiteral("'%1' \"two words\" $(touch %2) plain").arg(script, marker);
    QString error;
    ASSERT_TRUE(RunAlarmCommand(line,
                                {{QStringLiteral("GAUGELOFT_SENSOR"), hostile},
                                 {QStringLiteral("GAUGELOFT_VALUE"), QStringLiteral("91.5")},
                                 {QStringLiteral("OUT"), out}},
                                &error))
        << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(out).size() > 0; }, 10000));
    QTest::qWait(200);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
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
    for (const Case& c : cases) {
        QStringList words;
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.line), &words), c.closed) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(AlarmCommand, SaysWhyNothingStarted)
{
    QString error;
    EXPECT_FALSE(RunAlarmCommand(QStringLiteral("   "), {}, &error));
    EXPECT_EQ(error, QStringLiteral("The command is empty."));
    EXPECT_FALSE(RunAlarmCommand(QStringLiteral("say 'hot"), {}, &error));
    EXPECT_EQ(error, QStringLiteral("The command has an unclosed quote: say 'hot"));
    EXPECT_FALSE(RunAlarmCommand(QStringLiteral("/nonexistent/alarm-program --loud"), {}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot start /nonexistent/alarm-program"))) << error.toStdString();
}

} // namespace
} // namespace gaugeloft::platform
