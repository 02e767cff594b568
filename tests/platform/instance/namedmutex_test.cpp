/*
 * Tests the lock file and the local socket that keep a program to one running copy per user. The
 * process holds at most one named lock at a time, so the fixture releases it after each test and
 * gives each test a runtime folder of its own. Rival copies are real processes, started through
 * Copy, that print "taken" once they hold the lock. Other tests play the running copy themselves:
 * they take the lock, let InstanceListener listen on the socket and see what a request causes.
 */
#include "platform/instance/instancechannel.h"
#include "platform/instance/namedmutex.h"

#include "support/scopedenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the spawned child gets this environment.
extern char** environ;

namespace gaugeloft::update {
namespace {

using gaugeloft::testing::ScopedEnv;

// Whether anyone holds the lock of `name`, asked through a descriptor of our own.
bool IsHeld(const QString& name)
{
    // flock belongs to the opened file, not to the process, so a second open conflicts even with a
    // lock this very process holds. There is no O_CREAT because asking must not make the lock
    // file; a missing one means nobody holds it.
    const int fd = ::open(QFile::encodeName(NamedMutexPath(name)).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes flock return at once. If the probe gets the lock itself, closing the
    // descriptor gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// m_runtime has to come before m_env, which takes its path. TearDown runs before the members are
// destroyed, so the lock is released while its folder still exists.
class NamedMutex : public ::testing::Test {
protected:
    void TearDown() override { ReleaseNamedMutex(); }

    QTemporaryDir m_runtime;
    ScopedEnv m_env{"XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())};
    const QString m_name = QStringLiteral("TALLYVANE_MUTEX");
};

TEST_F(NamedMutex, LockFileIsPerUser)
{
    EXPECT_EQ(NamedMutexPath(m_name), m_runtime.filePath(QStringLiteral("TALLYVANE_MUTEX.lock")));
    // Characters that could leave the folder or break the name turn into underscores, one for
    // each.
    EXPECT_EQ(NamedMutexPath(QStringLiteral("Global/a\nb"), QStringLiteral(".socket")),
              m_runtime.filePath(QStringLiteral("Global_a_b.socket")));
    // A name starting with a dot gets an underscore in front: ".." becomes "_..", and ".lock"
    // follows.
    EXPECT_EQ(NamedMutexPath(QStringLiteral("..")), m_runtime.filePath(QStringLiteral("_...lock")));
    const QString perUser = QDir(QDir::tempPath())
                                .filePath(QStringLiteral("gaugeloft-%1/TALLYVANE_MUTEX.lock").arg(::geteuid()));
    // Unset, empty, relative and missing folders are all passed over in favour of the per-user
    // folder in the temporary folder.
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/dir", "/no/such/folder"}) {
        ScopedEnv unset("XDG_RUNTIME_DIR", runtime ? QByteArray(runtime) : QByteArray());
        EXPECT_EQ(NamedMutexPath(m_name), perUser) << (runtime ? runtime : "(unset)");
    }
}

TEST_F(NamedMutex, HeldUntilReleased)
{
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0));
    EXPECT_TRUE(IsHeld(m_name));
    // Asking again does not count up: the single release below frees the lock.
    EXPECT_TRUE(WaitForNamedMutex(m_name, 0)) << "the holder asking again";
    EXPECT_EQ(QFileInfo(NamedMutexPath(m_name)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ReleaseNamedMutex();
    EXPECT_FALSE(IsHeld(m_name));
    ReleaseNamedMutex();  // nothing held: nothing happens
    EXPECT_TRUE(WaitForNamedMutex(m_name, 0));
}

TEST_F(NamedMutex, AnotherNameReplacesTheHeldOne)
{
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0));
    // Taking another name gives up the first lock, as a process holds one at a time.
    ASSERT_TRUE(WaitForNamedMutex(QStringLiteral("OTHER"), 0));
    EXPECT_FALSE(IsHeld(m_name));
    EXPECT_TRUE(IsHeld(QStringLiteral("OTHER")));
}

TEST_F(NamedMutex, RefusesWhatIsNotARegularFile)
{
    const QString path = NamedMutexPath(m_name);
    const QString target = m_runtime.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(target, path));  // a dangling link: never created through it
    EXPECT_FALSE(WaitForNamedMutex(m_name, 0));
    EXPECT_FALSE(QFileInfo::exists(target));
    QFile::remove(path);
    // A folder in the lock file's place is refused just as the link is.
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_FALSE(WaitForNamedMutex(m_name, 0));
}

// Without a runtime folder the lock and the socket live in a folder of the user's own in the
// temporary folder; when another user made that folder first, or it is a link or open to
// others, they live in a private folder in the home instead: the program still starts, two
// copies still see each other, and nothing is sent to a socket in the squatted folder.
TEST_F(NamedMutex, WithoutARuntimeFolderOnlyAPrivateFolderIsUsed)
{
    QTemporaryDir temp;
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    ScopedEnv unset("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(temp.filePath(QStringLiteral("state"))));
    const QString folder = temp.filePath(QStringLiteral("gaugeloft-%1").arg(::geteuid()));
    const QString home = temp.filePath(QStringLiteral("state/gaugeloft/run"));
    const auto privateOnly = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QString error;
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(NamedMutexPath(m_name)).absolutePath(), folder);
    // Qt keeps the permissions as hex digits for owner, user, group and others. The mask drops the
    // owner digit, which would repeat the user's rights and spoil the comparison.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, privateOnly);
    ReleaseNamedMutex();

    // Each squat changes the folder after a socket has been opened in it and returns false when
    // the change could not be made. The link leads to a folder of the same user and is refused all
    // the same.
    const struct {
        const char* name;
        std::function<bool()> squat;
    } cases[] = {
        {"open to others", [&] { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }},
        {"a link", [&] {
             const QString elsewhere = temp.filePath("elsewhere");
             return QDir().mkpath(elsewhere) && QDir(folder).removeRecursively() && QFile::link(elsewhere, folder);
         }},
        {"another user's", [&] {
             return ::geteuid() == 0 && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A link left by the case before is removed as a link first; on a real folder this call
        // does nothing and the next one clears it.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        // a squatter listens where the running copy would
        QLocalServer squatter;
        squatter.setSocketOptions(QLocalServer::WorldAccessOption);
        // The path has to be asked for before the squat, while the folder is still private.
        // Afterwards the same call answers with the folder in the home.
        const QString squattedSocket = NamedMutexPath(m_name, QStringLiteral(".socket"));
        ASSERT_TRUE(squatter.listen(squattedSocket));
        if (!c.squat()) {
            if (::geteuid() != 0)
                continue;  // chown needs root (CI runs as root)
            FAIL() << "could not set the squat up";
        }
        EXPECT_EQ(QFileInfo(NamedMutexPath(m_name)).absolutePath(), home);
        EXPECT_FALSE(AskRunningCopyToShow(m_name, 200)) << "nobody runs yet";
        ASSERT_TRUE(StartSingleInstance(m_name, 200, true, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(QFileInfo(home).permissions() & 0x0777, privateOnly);
        EXPECT_TRUE(IsHeld(m_name)) << "a second copy in the same environment sees the lock held";
        // The listener, like the lock, has to end up in the home folder, or a second copy asking
        // there would find nobody.
        InstanceListener listener(m_name);
        ASSERT_TRUE(listener.Listen());
        EXPECT_EQ(QFileInfo(listener.ServerPath()).absolutePath(), home);
        QSignalSpy shown(&listener, &InstanceListener::ShowRequested);
        EXPECT_TRUE(AskRunningCopyToShow(m_name, 1000));
        EXPECT_TRUE(shown.wait(5000));
        // The squatter notices connections only when events are handled, so without this the check
        // below could pass too early.
        QCoreApplication::processEvents();
        EXPECT_FALSE(squatter.hasPendingConnections()) << "nothing was sent to the squatter";
        squatter.close();
        // The next case expects that nobody runs, so the lock must not outlive this one.
        ReleaseNamedMutex();
    }
}

// A program this one starts must not inherit the lock: after the release another copy
// gets it at once although the child still runs.
TEST_F(NamedMutex, ChildProcessDoesNotHoldTheLock)
{
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0));
    pid_t child = 0;
    // posix_spawnp takes pointers to writable characters, so the arguments are arrays instead of
    // literals.
    char sleepName[] = "sleep";
    char seconds[] = "30";
    char* arguments[] = {sleepName, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
    // The links below /proc show resolved paths, so the lock file's path is resolved too before
    // comparing.
    const QString lockFile = QFileInfo(NamedMutexPath(m_name)).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(child));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        EXPECT_NE(fd.symLinkTarget(), lockFile) << qPrintable(fd.filePath());
    // The child still sleeps here. A descriptor it had inherited would refer to the same opened
    // file and could keep the lock after this process closes its own.
    ReleaseNamedMutex();
    EXPECT_FALSE(IsHeld(m_name));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// One run of the mutexholder helper. Its waits block without needing an event loop, and the
// destructor ends the process, so a test can ask for a long hold and simply return.
class Copy {
public:
    Copy(const QString& name, int timeoutMs, int holdMs)
    {
        // The clock starts before the process, so Elapsed includes the start-up and cannot read
        // shorter than the time the copy waited.
        m_started.start();
        m_process.start(QStringLiteral(GAUGELOFT_MUTEX_HOLDER),
                        {name, QString::number(timeoutMs), QString::number(holdMs)});
    }
    ~Copy()
    {
        m_process.kill();
        // Waits until the killed process is gone, so its lock is free before the next test begins.
        m_process.waitForFinished();
    }
    // The helper prints "taken" only once it holds the lock, so true means held. False covers a
    // time-out and a copy that ended without printing.
    bool WaitTaken(int ms) { return m_process.waitForReadyRead(ms) && m_process.readAll().startsWith("taken"); }
    bool Finished(int ms) { return m_process.waitForFinished(ms); }
    bool Running() const { return m_process.state() == QProcess::Running; }
    int ExitCode() const { return m_process.exitCode(); }
    qint64 Elapsed() const { return m_started.elapsed(); }

private:
    QProcess m_process;
    QElapsedTimer m_started;
};

// A copy started with the temporary folder squatted takes the lock in the home folder, and
// another copy in the same environment sees it held there.
TEST_F(NamedMutex, CopiesMeetInTheHomeFolder)
{
    QTemporaryDir temp;
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    ScopedEnv unset("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(temp.filePath(QStringLiteral("state"))));
    const QString folder = temp.filePath(QStringLiteral("gaugeloft-%1").arg(::geteuid()));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // Holds for a minute, far longer than the test needs; the destructor ends it.
    Copy first(m_name, 1000, 60000);
    ASSERT_TRUE(first.WaitTaken(5000)) << "the copy started in spite of the squatted folder";
    EXPECT_EQ(QFileInfo(NamedMutexPath(m_name)).absolutePath(), temp.filePath(QStringLiteral("state/gaugeloft/run")));
    EXPECT_TRUE(IsHeld(m_name));
    QString error;
    // An empty error with a false result means that another copy holds the lock; a refused folder
    // or file would give a reason.
    EXPECT_FALSE(WaitForNamedMutex(m_name, 0, &error));
    EXPECT_TRUE(error.isEmpty()) << "held by the other copy, not refused: " << error.toStdString();
}

TEST_F(NamedMutex, SecondCopyGivesUpWithExitCodeOneAfterTheTimeOut)
{
    Copy first(m_name, 10000, 60000);
    ASSERT_TRUE(first.WaitTaken(5000));
    Copy second(m_name, 10000, 0);
    ASSERT_TRUE(second.Finished(20000));
    EXPECT_EQ(second.ExitCode(), 1);
    // The second copy must use up its 10000 ms; the 100 ms below that allow for inexact timing,
    // and the upper bound leaves room for a slow start.
    EXPECT_GE(second.Elapsed(), 9900);
    EXPECT_LE(second.Elapsed(), 15000);
    EXPECT_TRUE(first.Running());
}

TEST_F(NamedMutex, SecondCopyGoesOnWhenTheFirstEndsWithinTheTimeOut)
{
    Copy first(m_name, 10000, 3000);
    ASSERT_TRUE(first.WaitTaken(5000));
    Copy second(m_name, 10000, 60000);
    ASSERT_TRUE(second.WaitTaken(12000));
    // The first copy keeps the lock for 3000 ms from about the moment the second starts. The
    // second therefore waits roughly that long: at least 2000 ms with slack, and clearly less than
    // its own time-out of 10000 ms.
    EXPECT_GE(second.Elapsed(), 2000);
    EXPECT_LT(second.Elapsed(), 9900);
    EXPECT_TRUE(first.Finished(1000));
    EXPECT_EQ(first.ExitCode(), 0);
}

TEST_F(NamedMutex, WaitsWithoutBusyLooping)
{
    Copy first(m_name, 10000, 60000);
    ASSERT_TRUE(first.WaitTaken(5000));
    // clock() counts the processor time of this process, not the time that passes, so sleeping
    // between attempts costs next to nothing.
    const clock_t cpuBefore = ::clock();
    EXPECT_FALSE(WaitForNamedMutex(m_name, 1000));
    // polling a few times a second, not spinning: far less than the second of waiting
    EXPECT_LT(static_cast<double>(::clock() - cpuBefore) / CLOCKS_PER_SEC, 0.2);
}

TEST_F(NamedMutex, RunningCopyIsAskedToShowItsWindow)
{
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0));
    InstanceListener listener(m_name);
    ASSERT_TRUE(listener.Listen());
    QSignalSpy shown(&listener, &InstanceListener::ShowRequested);
    // The copy asks first and then waits 1000 ms for a lock this test never releases, so it ends
    // with exit code 1.
    Copy second(m_name, 1000, 0);
    // The wait runs the event loop, which the listener needs to receive the request.
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
    ASSERT_TRUE(second.Finished(5000));
    EXPECT_EQ(second.ExitCode(), 1);
}

TEST_F(NamedMutex, ListenerIgnoresOtherRequestsAndReplacesAStaleSocket)
{
    ASSERT_TRUE(WaitForNamedMutex(m_name, 0));
    // A plain file stands in for a socket left by a copy that ended without cleaning up. Listening
    // has to replace it instead of failing on the name.
    QFile stale(NamedMutexPath(m_name, QStringLiteral(".socket")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceListener listener(m_name);
    ASSERT_TRUE(listener.Listen());
    QSignalSpy shown(&listener, &InstanceListener::ShowRequested);
    QLocalSocket other;
    other.connectToServer(listener.ServerPath());
    ASSERT_TRUE(other.waitForConnected(1000));
    other.write("hide\n");
    other.flush();
    // Connecting and sending some other word must not bring the window up; half a second gives a
    // wrong signal time to arrive.
    EXPECT_FALSE(shown.wait(500));
    // No event loop runs during this call, so true cannot depend on the listener having handled
    // the request. The signal follows in the wait below.
    EXPECT_TRUE(AskRunningCopyToShow(m_name, 1000));
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(NamedMutex, NobodyToAsk)
{
    // The runtime folder is new and holds no socket, so the answer is false. The start then goes
    // on and gets the lock even with a time-out of 0.
    EXPECT_FALSE(AskRunningCopyToShow(m_name, 1000));
    ASSERT_TRUE(StartSingleInstance(m_name, 0, true));
    EXPECT_TRUE(IsHeld(m_name));
}

} // namespace
} // namespace gaugeloft::update
