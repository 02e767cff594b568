#include "platform/instance/namedmutex.h"

#include "platform/nativepath.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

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

// The folder the lock lives in when the session has no runtime folder.
QString PrivateLockFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("gaugeloft-") + QString::number(::geteuid()));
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
    const QByteArray native = platform::NativePath(folder);
    if (folder == PrivateLockFolder() && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1: %2").arg(folder, SystemReason(errno));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(folder, SystemReason(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return QStringLiteral("%1 is not a folder of this user").arg(folder);
    if (folder == PrivateLockFolder() && (info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users").arg(folder);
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
