/*
 * Checks the last stage of an update: what is handed to a setup program, to an updater beside the
 * program or to a replacement script, and what is left on disk afterwards. The first tests call
 * the text and argument builders directly and run the script under a real shell. The others
 * describe a package with Offer and call Execute on a component of the DownloadTest fixture. The
 * fixture collects launches in `started`, program ends in `quits` and window calls in
 * `view.calls`, so a test that runs Execute more than once clears `started` between runs.
 */
#include "update/tempname.h"
#include "update/updateinstall.h"
#include "downloadfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace gaugeloft::update {
namespace {

using testing::DownloadTest;
using testing::LeftIn;
using testing::PrivateFolder;

// Empty permissions mean "leave the file as it was created". A failed open, a short write or a
// failed permission change gives false.
bool WriteFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions() || QFile::setPermissions(path, permissions);
}

// A file that cannot be opened reads as empty. The callers compare with text that is not empty, so
// a missing file fails their checks too.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On Unix Qt has separate flags for the owner and for the current user. Both sets are given here
// so that the checks below can compare the user flags alone.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ExeUser;

TEST(InstallTexts, TheScriptHasSixLinesOrNineWithAnArchive)
{
    const QStringList plain = ReplacementScriptLines(false);
    const QStringList archive = ReplacementScriptLines(true);
    ASSERT_EQ(plain.size(), 6);
    ASSERT_EQ(archive.size(), 9);
    EXPECT_EQ(plain[0], "#!/bin/sh");
    EXPECT_EQ(plain[1], "# WebUpdate script -- this file is safe to delete!");
    // The shell takes the script's path as $0, so in the order of ScriptArguments $1 is the
    // package, $2 the executable, $3 the "/cleanu;" word, $4 the archive and $5 the folder to
    // unpack into. Without an archive $4 is empty, so the short script must not name it.
    EXPECT_FALSE(plain.join('\n').contains("$4"));
    EXPECT_EQ(archive.mid(4, 3).join('\n').count("$4"), 2) << "unpacked, then removed";
    // The final & starts the new program in the background, so the shell can exit without waiting
    // for it.
    EXPECT_TRUE(ReplacementScript(true).endsWith("&\n"));
    // The shell would take a carriage return as part of the last word on its line.
    EXPECT_FALSE(ReplacementScript(true).contains('\r'));
}

TEST(InstallTexts, ArgumentsAreSeparateAndNeedNoQuoting)
{
    // Both silent modes add the two low bits to the normal mode's value: 4 + 3 = 7.
    EXPECT_EQ(UpdaterFlags(cmNormal), 4);
    EXPECT_EQ(UpdaterFlags(cmSilent), 7);
    EXPECT_EQ(UpdaterFlags(cmVerySilent), 7);
    // Each argument is a list item of its own, so the space in the path needs no quotes. Without
    // an archive "/z:" is still passed, with nothing after it.
    EXPECT_EQ(UpdaterArguments("/opt/my app/_webu042", "/opt/my app/gaugeloft", "TALLYVANE_MUTEX", "", 4),
              QStringList({"/s:/opt/my app/_webu042", "/d:/opt/my app/gaugeloft", "/m:TALLYVANE_MUTEX", "/z:", "/a:4"}));
    EXPECT_EQ(ScriptArguments("/a/p/_webu.sh", "/a/p/_webu042", "/a/gaugeloft", "", ""),
              QStringList({"/a/p/_webu.sh", "/a/p/_webu042", "/a/gaugeloft", "/cleanu;/a/p/_webu.sh", "", ""}));
    // Double quotes group words and are dropped. Single quotes are ordinary characters, so 'x y'
    // splits at its space, and $(...) stays plain text because no shell reads it.
    EXPECT_EQ(SetupArguments(R"(--silent "/DIR=/opt/my app" --name='x y' $(rm -rf ~))"),
              QStringList({"--silent", "/DIR=/opt/my app", "--name='x", "y'", "$(rm", "-rf", "~)"}));
}

// The script run for real: the package replaces the executable with its permissions, the
// archive is unpacked in the private folder, copied beside the program, both removed, and the
// new program starts with "/cleanu;".
TEST(InstallTexts, TheScriptReplacesUnpacksAndRestarts)
{
    for (const bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive ? "with an archive" : "without");
        // The plain case runs first, so a machine without the tools has still tested it when
        // GTEST_SKIP leaves the whole test.
        if (withArchive && (QStandardPaths::findExecutable("gcab").isEmpty()
                            || QStandardPaths::findExecutable(QLatin1String(kCabinetTool)).isEmpty()))
            GTEST_SKIP() << "gcab and cabextract are installed by scripts/test";
        QTemporaryDir folder;
        const QString executable = folder.filePath("gaugeloft");
        const QString package = folder.filePath("_webu042.0");
        const QString record = folder.filePath("started.txt");
        // The old program has group permissions and execute permission that the package lacks, so
        // the check after the run can tell whose permissions the result carries.
        ASSERT_TRUE(WriteFile(executable, "#!/bin/sh\necho old\n", kExecutable | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        // the new program records how it was started
        ASSERT_TRUE(WriteFile(package, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QString archive;
        if (withArchive) {
            // The source folder is deleted at the end of this block, so extras.txt can appear
            // beside the program only by coming out of the archive.
            QTemporaryDir source;
            ASSERT_TRUE(WriteFile(source.filePath("extras.txt"), "extras\n"));
            archive = folder.filePath("_webu042.cab");
            QProcess gcab;
            gcab.setWorkingDirectory(source.path());
            gcab.start("gcab", {"-c", archive, "extras.txt"});
            ASSERT_TRUE(gcab.waitForFinished(10000) && gcab.exitCode() == 0) << gcab.readAllStandardError().toStdString();
        }
        const QString script = folder.filePath("_webu.sh");
        ASSERT_TRUE(WriteFile(script, ReplacementScript(withArchive)));
        QProcess shell;
        shell.setWorkingDirectory(folder.path());
        // Nothing here creates "private" or "unpacked"; both have to come into being while the
        // script runs.
        const QString unpacked = withArchive ? folder.filePath("private/unpacked") : QString();
        shell.start("/bin/sh", ScriptArguments(script, package, executable, archive, unpacked));
        ASSERT_TRUE(shell.waitForFinished(20000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // The shell may exit before the background program has written its record, so this polls
        // for up to 50 x 100 ms = 5 s.
        for (int i = 0; i < 50 && !QFileInfo::exists(record); ++i)
            QThread::msleep(100);
        // The new program prints one line per argument, so an exact match also shows that it was
        // given no other argument.
        EXPECT_EQ(ReadAll(record), "/cleanu;" + script.toUtf8() + "\n");
        EXPECT_FALSE(QFileInfo::exists(package));
        // The mask keeps the user, group and other digits and drops the owner digit. The expected
        // value is 0x0750; the package's own permissions would give 0x0600.
        EXPECT_EQ(QFileInfo(executable).permissions() & 0x0777, (kExecutable & 0x0777) | QFileDevice::ReadGroup | QFileDevice::ExeGroup)
            << "the old program's permissions";
        if (withArchive) {
            EXPECT_EQ(ReadAll(folder.filePath("extras.txt")), "extras\n");
            EXPECT_FALSE(QFileInfo::exists(archive));
            EXPECT_FALSE(QFileInfo::exists(unpacked));
        }
    }
}

TEST_F(DownloadTest, ASetupProgramIsStartedWithItsParametersAndTheProgramEnds)
{
    Offer("setup-3.0.sh", 1000);
    component.SetupParams = R"(--silent "/DIR=/opt/my app")";
    EXPECT_TRUE(component.Execute());
    const QString package = PrivateFolder(temp.path()) + "/_webu042.sh";
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], QStringList({package, "", "--silent", "/DIR=/opt/my app"}));
    EXPECT_TRUE(QFileInfo(package).isExecutable());
    EXPECT_TRUE(component.Results().TerminateAfter);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(view.calls.contains("Status Upgrading current application..."));

    started.clear();
    component.AutoRestart = false;
    EXPECT_TRUE(component.Execute());
    EXPECT_EQ(started.size(), 1) << "started all the same";
    // `quits` counts over both runs, so a value still at 1 means the second run ended nothing.
    EXPECT_EQ(quits, 1) << "but the program keeps running";
}

TEST_F(DownloadTest, AnUpdaterBesideThePortableCopyGetsTheFiles)
{
    QTemporaryDir programFolder;
    const QString updater = programFolder.filePath("Updater");
    ASSERT_TRUE(WriteFile(updater, "#!/bin/sh\n", kExecutable));
    for (const auto& [mode, flags] : {std::pair {cmNormal, 4}, std::pair {cmSilent, 7}}) {
        SCOPED_TRACE(flags);
        // Each pass has a new component but shares the program folder, which is why the downloads
        // are removed at the end of the pass.
        auto copy = PortableCopy(programFolder.path());
        TMyWebUpdate& portable = *copy;
        portable.WaitMutex = QStringLiteral("TALLYVANE_MUTEX");  // named to the updater, not taken here
        portable.CheckMode = mode;
        Offer("gaugeloft-3.0", 5000, "extras-3.0.cab");
        started.clear();
        EXPECT_TRUE(portable.Execute());
        const QString downloads = PrivateFolder(programFolder.path());
        ASSERT_FALSE(downloads.isEmpty());
        ASSERT_EQ(started.size(), 1);
        // Downloads keep what follows the last dot of the offered name: gaugeloft-3.0 becomes
        // _webu042.0 and extras-3.0.cab becomes _webu042.cab.
        EXPECT_EQ(started[0], QStringList({updater, "", "/s:" + downloads + "/_webu042.0",
                                           "/d:" + executable, "/m:TALLYVANE_MUTEX",
                                           "/z:" + downloads + "/_webu042.cab",
                                           QStringLiteral("/a:%1").arg(flags)}));
        // the updater would have taken them
        QDir(downloads).removeRecursively();
    }
}

// The mode a run started with holds to its end: a check asked for during a silent run's
// confirmation changes the component's mode, not the running check's window or flags.
TEST_F(DownloadTest, TheRunsModeIsFixedAtItsStart)
{
    QTemporaryDir programFolder;
    ASSERT_TRUE(WriteFile(programFolder.filePath("Updater"), "#!/bin/sh\n", kExecutable));
    auto copy = PortableCopy(programFolder.path());
    TMyWebUpdate& portable = *copy;
    portable.CheckMode = cmSilent;
    // This runs inside Execute, after the run has begun. If the run read CheckMode again
    // afterwards, the updater would get /a:4 instead of /a:7.
    view.onConfirm = [&] { portable.CheckMode = cmNormal; };
    Offer("gaugeloft-3.0", 5000, {}, true);
    EXPECT_TRUE(portable.Execute());
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].last(), "/a:7") << "the silent run's flags";
    EXPECT_TRUE(view.calls.contains("Show Downloading update")) << "the silent run's download window";
}

TEST_F(DownloadTest, WithoutAnUpdaterTheRunWritesTheScript)
{
    QTemporaryDir programFolder;
    auto copy = PortableCopy(programFolder.path());
    TMyWebUpdate& portable = *copy;
    Offer("gaugeloft-3.0", 5000, {}, true);
    EXPECT_TRUE(portable.Execute());
    const QString downloads = PrivateFolder(programFolder.path());
    ASSERT_FALSE(downloads.isEmpty());
    const QString script = downloads + "/_webu.sh";
    ASSERT_EQ(started.size(), 1);
    // The two empty strings hold the places of the archive and the unpack folder.
    EXPECT_EQ(started[0], QStringList({"/bin/sh", programFolder.path(), script, downloads + "/_webu042.0",
                                       executable, "/cleanu;" + script, "", ""}));
    EXPECT_EQ(ReadAll(script), ReplacementScript(false));
    // The script needs no execute permission, because /bin/sh is started and reads it as a file.
    EXPECT_EQ(QFileInfo(script).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(downloads).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser) << "a folder of the user's alone";
    EXPECT_EQ(quits, 1);
}

// A refused restart or a program that does not start: nothing replaces the program, the
// downloads are deleted and the program keeps running.
TEST_F(DownloadTest, ARefusedRestartOrAFailedStartAborts)
{
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "restart refused" : "start failed");
        // Each pass has one obstacle only: either the restart is refused and a start would
        // succeed, or the restart is allowed and the start fails.
        restartAllowed = !refuse;
        startSucceeds = refuse;
        started.clear();
        Offer("setup-3.0.sh", 1000);
        EXPECT_FALSE(component.Execute());
        // A refusal comes before any launch, so `started` stays empty; a failed start is still
        // recorded as an attempt.
        EXPECT_EQ(started.isEmpty(), refuse);
        EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
        EXPECT_EQ(quits, 0);
        EXPECT_FALSE(view.calls.join('\n').contains("Failure")) << "an abort, not a failure";
    }
}

TEST_F(DownloadTest, AnArchiveWithoutItsToolFailsBeforeAnythingIsDownloaded)
{
    QTemporaryDir programFolder;
    auto copy = PortableCopy(programFolder.path());
    TMyWebUpdate& portable = *copy;
    Offer("gaugeloft-3.0", 5000, "extras-3.0.cab");
    QTemporaryDir emptyPath;  // no cabextract to be found
    // PATH now names only an empty folder, so the search for the tool fails even on a machine that
    // has it.
    gaugeloft::testing::ScopedEnv path("PATH", QFile::encodeName(emptyPath.path()));
    EXPECT_FALSE(portable.Execute());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(LeftIn(programFolder.path()).isEmpty()) << LeftIn(programFolder.path()).join(' ').toStdString();
    EXPECT_EQ(view.transfers, 1) << "the index only: nothing was downloaded";
    ASSERT_FALSE(view.calls.isEmpty());
    EXPECT_TRUE(view.calls.last().contains("cabextract is not installed")) << view.calls.last().toStdString();
}

} // namespace
} // namespace gaugeloft::update
