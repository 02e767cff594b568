#include "platform/instance/namedmutex.h"

#include "platform/nativepath.h"
#include "platform/safefile.h"
#include "platform/xdgpaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gaugeloft::update {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "gaugeloft.instance")

constexpr int kPollMs = 50;

struct HeldMutex {
    int fd = -1;
    QString name;
    ~HeldMutex() { Release(); }
    void Release()
    {
        if (fd < 0)
            return;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        fd = -1;
        name.clear();
    }
};

HeldMutex g_held;

QString FileNamePart(const QString& name)
{
    QString part = name;
    for (QChar& c : part) {
        if (c == u'/' || c.unicode() < 32)
            c = u'_';
    }
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        part.prepend(u'_');
    return part;
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor of the lock file: created for this user alone, never through a link, and
// only a regular file this user owns. -1 with `error` set otherwise.
int OpenLockFile(const QString& path, QString* error)
{
    const QByteArray native = platform::NativePath(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, SystemReason(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a file of this user").arg(path);
        return -1;
    }
    return fd;
}

// The folder in the temporary folder where the lock lives when the session has no runtime folder.
QString TemporaryLockFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("gaugeloft-") + QString::number(::geteuid()));
}

// The folder in the user's home used instead when the one in the temporary folder is not the
// user's own (another user made it first, or it is a link, or open to others).
QString HomeLockFolder()
{
    return QDir(platform::StateHome()).filePath(QStringLiteral("gaugeloft/run"));
}

// Empty when `folder` is a real folder of this user that nobody else may enter, else why not.
QString PrivateFolderProblem(const QString& folder)
{
    struct stat info {};
    if (::lstat(platform::NativePath(folder).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(folder, SystemReason(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return QStringLiteral("%1 is not a folder of this user").arg(folder);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users").arg(folder);
    return QString();
}

// The folder the lock lives in when the session has no runtime folder: the one in the
// temporary folder (created 0700 here) when it is the user's alone, else the one in the home.
QString PrivateLockFolder()
{
    const QString temporary = TemporaryLockFolder();
    if (::mkdir(platform::NativePath(temporary).constData(), 0700) != 0 && errno != EEXIST)
        return HomeLockFolder();
    const QString problem = PrivateFolderProblem(temporary);
    if (problem.isEmpty())
        return temporary;
    static QString warnedAbout;
    if (warnedAbout != temporary) {
        warnedAbout = temporary;
        qCWarning(lcInstance).noquote() << problem << "- the single-instance lock is kept in" << HomeLockFolder();
    }
    return HomeLockFolder();
}

} // namespace

QString NamedMutexPath(const QString& name, const QString& suffix)
{
    const QString runtime = platform::PathFromNative(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(FileNamePart(name) + suffix);
    return QDir(PrivateLockFolder()).filePath(FileNamePart(name) + suffix);
}

QString CheckLockFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == HomeLockFolder()) {
        QString reason;
        if (!platform::MakeFolders(folder, 0700, &reason))
            return QStringLiteral("%1: %2").arg(folder, reason);
        struct stat info {};
        const QByteArray native = platform::NativePath(folder);
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            ::chmod(native.constData(), 0700);  // in the user's own home: made private, not refused
    }
    if (folder == TemporaryLockFolder() || folder == HomeLockFolder())
        return PrivateFolderProblem(folder);
    struct stat info {};
    if (::lstat(platform::NativePath(folder).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(folder, SystemReason(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return QStringLiteral("%1 is not a folder of this user").arg(folder);
    return QString();
}

bool WaitForNamedMutex(const QString& name, int timeoutMs, QString* error)
{
    QString reason;
    if (!error)
        error = &reason;
    error->clear();
    if (g_held.fd >= 0 && g_held.name == name)
        return true;
    const QString path = NamedMutexPath(name);
    *error = CheckLockFolder(path);
    if (!error->isEmpty())
        return false;
    const int fd = OpenLockFile(path, error);
    if (fd < 0)
        return false;
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        const qint64 left = deadline.isForever() ? kPollMs : deadline.remainingTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(left, 1, kPollMs)));
    }
    g_held.Release();  // a mutex of another name held before is given up for this one
    g_held.fd = fd;
    g_held.name = name;
    return true;
}

void ReleaseNamedMutex()
{
    g_held.Release();
}

} // namespace gaugeloft::update
