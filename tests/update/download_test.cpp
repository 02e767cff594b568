/*
 * Tests the naming and creation of temporary files, then whole update runs that download from the
 * fixture's nginx. The naming tests call the functions directly on folders of their own. The
 * others publish an index and a package with Offer, then call Execute, which reaches RunUpdate
 * through the Run callback set in Configure. They judge a run by its result, the recorded view
 * calls and what is left in the folders. File names are predictable because the fixture pins the
 * starting number to 42 for each test.
 */
#include "platform/settingsstore.h"
#include "support/scopedenv.h"
#include "update/tempname.h"
#include "update/updaterun.h"
#include "downloadfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds this by argument-dependent lookup. QString lives in the global namespace, so
// the function must stay outside gaugeloft::update or failures would not use it.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace gaugeloft::update {
namespace {

using testing::DownloadTest;
using testing::LeftIn;
using testing::PrivateFolder;
using gaugeloft::testing::ScopedEnv;

// Opening for writing creates the file, or empties one that exists; the destructor closes it.
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// An unreadable or missing file gives an empty array, so compare the result with content that is
// not empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TempName, NamesAndExtensions)
{
    EXPECT_EQ(TempBase("/tmp", QString()), "/tmp/_webu.exe");
    // A given name is cut to its first five characters, "gauge" here, and the folder's trailing
    // slash is not doubled.
    EXPECT_EQ(TempBase("/tmp/", "gaugeloft-update"), "/tmp/gauge.exe");
    struct Case {
        const char* path;
        const char* extension;
        const char* changed;
    };
    const Case cases[] = {
        {"/tmp/_webu.exe", ".sh", "/tmp/_webu.sh"},
        {"/tmp/_webu.exe", "", "/tmp/_webu"},
        {"/opt/app.d/_webu", ".cab", "/opt/app.d/_webu.cab"},  // a dot in a folder is no extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeExtension(c.path, c.extension), c.changed) << c.path;
    EXPECT_EQ(RemoteExtension("setup-2.1.sh"), ".sh");
    EXPECT_EQ(RemoteExtension("extras-2.1.tar.gz"), ".gz");
    EXPECT_EQ(RemoteExtension("files/app-2.1"), ".1");  // what follows the last dot of the name
    // The only dot belongs to the folder, so the name itself has no extension.
    EXPECT_EQ(RemoteExtension("v2.1/app"), "");
}

TEST(TempName, CreatesTheFirstFreeNameExclusivelyForTheUserOnly)
{
    QTemporaryDir folder;
    const QString base = folder.filePath("_webu.exe");
    // Number 042 is taken by a plain file and 043 by a link, so a search starting at 42 must end
    // at 044.
    ASSERT_TRUE(Touch(folder.filePath("_webu042.cab")));
    // a link planted under the next name is taken, never followed
    const QString victim = folder.filePath("victim");
    // The link's target does not exist. An open that followed the link would create it, which the
    // check on victim below would show.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(folder.filePath("_webu043.cab")).constData()), 0);
    QFile file;
    QString error;
    const QString name = MakeTempName(base, ".cab", 42, file, &error);
    EXPECT_EQ(name, folder.filePath("_webu044.cab"));
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(QFileInfo::exists(victim));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile other;
    // The number is padded to three digits, and an empty extension removes the .exe of the base
    // name.
    EXPECT_EQ(MakeTempName(base, "", 7, other, &error), folder.filePath("_webu007"));
}

// The search only counts upwards from its start: free lower numbers do not help.
TEST(TempName, FailsWhenEveryNumberFromTheStartIsTaken)
{
    QTemporaryDir folder;
    // Fills 500 to 999, the last three-digit number, so a search from 500 has nowhere left to go.
    for (int n = 500; n <= 999; ++n)
        ASSERT_TRUE(Touch(folder.filePath(QStringLiteral("_webu%1.sh").arg(n))));
    QFile file;
    QString error;
    EXPECT_TRUE(MakeTempName(folder.filePath("_webu.exe"), ".sh", 500, file, &error).isEmpty());
    EXPECT_EQ(error, "Could not create a temporary file in " + folder.path());
    // One number lower succeeds at once, so 499 was free during the failing call too.
    EXPECT_EQ(MakeTempName(folder.filePath("_webu.exe"), ".sh", 499, file, &error), folder.filePath("_webu499.sh"));
}

TEST_F(DownloadTest, AConfirmedUpdateIsDownloadedIntoANewFile)
{
    Offer("setup-3.0.sh", 2 * 1024 * 1024);
    EXPECT_TRUE(component.Execute());
    const RunResult& result = component.Results();
    const QString downloads = PrivateFolder(temp.path());
    ASSERT_FALSE(downloads.isEmpty()) << "a folder of the run's own";
    // Qt keeps separate bits for the owner and the current user; the mask drops the owner's and
    // keeps user, group and others.
    EXPECT_EQ(QFileInfo(downloads).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(result.DownloadedPackage, downloads + "/_webu042.sh");
    EXPECT_TRUE(result.DownloadedArchive.isEmpty());
    EXPECT_EQ(ReadAll(result.DownloadedPackage), offered);
    // The fixture records a source and target pair once per target, so exactly one download took
    // place.
    EXPECT_EQ(steps, QStringList({s_server->HttpRoot() + "setup-3.0.sh", downloads + "/_webu042.sh"}));
    EXPECT_TRUE(view.calls.contains("Heading Downloading update"));
    // Takes the call just before the first Reset and the two from it on, so the heading must
    // directly precede the progress display.
    EXPECT_EQ(view.calls.mid(view.calls.indexOf("Reset") - 1, 3),
              QStringList({"Heading Downloading update", "Reset", "Indeterminate"}));
}

TEST_F(DownloadTest, SilentModeShowsTheWindowOnlyForTheDownload)
{
    Offer("setup-3.0.sh", 100 * 1024);
    component.CheckMode = cmSilent;
    EXPECT_TRUE(component.Execute());
    // The whole list is compared, so an extra window call anywhere in the run fails the test.
    EXPECT_EQ(view.calls, QStringList({"Confirm Update Found for Gaugeloft", "Show Downloading update", "Reset",
                                       "Hide", "Indeterminate", "Status Upgrading current application..."}));
}

TEST_F(DownloadTest, ThePortablePackageAndItsArchiveGoBesideTheProgram)
{
    QTemporaryDir programFolder;
    auto copy = PortableCopy(programFolder.path());
    TMyWebUpdate& portable = *copy;
    // Naming an archive makes Offer write a portable element instead of a setup one.
    Offer("gaugeloft-3.0", 5000, "extras-3.0.cab");
    EXPECT_TRUE(portable.Execute());
    const QString downloads = PrivateFolder(programFolder.path());
    ASSERT_FALSE(downloads.isEmpty()) << "a folder of the run's own beside the program";
    EXPECT_EQ(portable.Results().DownloadedArchive, downloads + "/_webu042.cab");
    // The extension is what follows the last dot of "gaugeloft-3.0", hence ".0". It differs from
    // ".cab", so both files can carry number 042.
    EXPECT_EQ(portable.Results().DownloadedPackage, downloads + "/_webu042.0");
    EXPECT_EQ(ReadAll(portable.Results().DownloadedArchive), "MSCF archive");
    EXPECT_EQ(ReadAll(portable.Results().DownloadedPackage), offered);
    EXPECT_TRUE(LeftInTemp().isEmpty());
}

// A portable copy in a folder it cannot write (a system-wide install) fails before downloading.
TEST_F(DownloadTest, APortableUpdateOfAnUnwritableFolderFailsFirst)
{
    QTemporaryDir programFolder;
    // The folder is never created, so writing there fails even for root, whom permission bits
    // would not stop.
    auto copy = PortableCopy(programFolder.filePath("missing"));
    TMyWebUpdate& portable = *copy;
    // Without an archive, the last argument is needed to offer a portable package.
    Offer("gaugeloft-3.0", 5000, {}, true);
    EXPECT_FALSE(portable.Execute());
    EXPECT_TRUE(steps.isEmpty()) << "nothing was downloaded";
    ASSERT_FALSE(view.calls.isEmpty());
    EXPECT_TRUE(view.calls.last().startsWith("Failure Downloading new version failed: The program's folder "))
        << view.calls.join('\n').toStdString();
    EXPECT_TRUE(view.calls.last().contains("cannot be written"));
}

// Without an announced length the transfer still counts as complete.
TEST_F(DownloadTest, AnAnswerWithoutLengthIsComplete)
{
    Offer("nolength/setup-3.0.sh", 300 * 1024);
    qint64 announced = -1;
    // This replaces the fixture's recorder, so steps stays empty in this test.
    component.OnExecuteWork = [&](TMyUpdateStep step, bool&, const QString&, const QString&, qint64 min, qint64 max) {
        if (step == usDownload && min == 0 && max != 0)
            announced = max;
    };
    EXPECT_TRUE(component.Execute());
    EXPECT_EQ(announced, -1) << "no length was announced";
    EXPECT_EQ(ReadAll(component.Results().DownloadedPackage), offered);
}

TEST_F(DownloadTest, CancelDuringTheTransferAbortsAndDeletesTheFiles)
{
    // The slow location sends about 400 KB a second, so 1 MiB takes over two seconds and the
    // cancel point falls well inside the transfer.
    Offer("slow/setup-3.0.sh", 1024 * 1024);
    view.cancelAt = 300 * 1024;  // about 30 %
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(component.Results().DownloadedPackage.isEmpty());
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
    EXPECT_FALSE(view.calls.join('\n').contains("Failure")) << "an abort is not a failure";
}

TEST_F(DownloadTest, ATemporaryFolderThatTakesNoFolderIsAFailure)
{
    Offer("setup-3.0.sh", 1000);
    const QString missing = temp.filePath("missing");
    // Overrides the TMPDIR set by the fixture with a path that was never created, which gives the
    // system error in the expected message.
    ScopedEnv gone("TMPDIR", QFile::encodeName(missing));
    EXPECT_FALSE(component.Execute());
    EXPECT_EQ(view.calls.last(), "Failure Downloading new version failed: Could not create a private folder in " + missing
                                     + " (No such file or directory)");
}

TEST_F(DownloadTest, AMissingPackageIsAFailure)
{
    Offer("setup-3.0.sh", 1000);
    // The index still offers the package, so the check finds an update and only the download
    // fails.
    ASSERT_TRUE(s_server->Remove("setup-3.0.sh"));
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(view.calls.last().startsWith("Failure Downloading new version failed: ")) << view.calls.last().toStdString();
}

} // namespace
} // namespace gaugeloft::update
