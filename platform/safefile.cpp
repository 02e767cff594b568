/*
 * Writes and reads whole files through POSIX calls. A write resolves the path to the real file,
 * fills a temporary in the same folder, syncs it and renames it into place, so a reader finds
 * either the old or the new content. A read opens first and then checks the open descriptor, so
 * the checks hold for the very file that is read. The temporary's name pattern is used both where
 * it is created and where leftovers are swept up, so the two must change together.
 */
#include "platform/safefile.h"

#include "platform/nativepath.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gaugeloft::platform {

namespace {

// Returns false in every case, so a caller can report and leave in one statement; a null `reason`
// drops the text.
bool Fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

QString NotRegular(mode_t mode)
{
    return S_ISDIR(mode) ? SystemReason(EISDIR) : QStringLiteral("Not a regular file");
}

// Where the data goes: the path itself, or the regular file a symbolic link leads to.
struct Target {
    QByteArray path;
    bool exists = false;
    // Filled in only when `exists` is true; gives the replacement its mode and owner.
    struct stat st {};
};

bool ResolveTarget(const QByteArray& path, Target* target, QString* reason)
{
    struct stat st {};
    // lstat tells a dangling link from a free name, where stat would give ENOENT for both. ENOENT
    // here means a new file, and `exists` stays false.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            return Fail(reason, SystemReason(errno));
        target->path = path;
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.constData(), resolved)) {
            if (errno == ENOENT)
                return Fail(reason, QStringLiteral("Symbolic link to a missing file"));
            return Fail(reason, SystemReason(errno));
        }
        // Until here `st` describes the link itself; it must describe the file behind it for the
        // regular-file check below.
        if (::stat(resolved, &st) != 0)
            return Fail(reason, SystemReason(errno));
        // Renaming over the resolved path replaces the file and keeps the link; renaming over the
        // link would replace the link.
        target->path = resolved;
    } else {
        target->path = path;
    }
    if (!S_ISREG(st.st_mode))
        return Fail(reason, NotRegular(st.st_mode));
    target->exists = true;
    target->st = st;
    return true;
}

// A new file beside `target`, created exclusively; -1 with errno on failure.
int CreateTemporary(const QByteArray& target, mode_t mode, QByteArray* name)
{
    // For "a/b.txt" the folder is "a/" and the base "b.txt", giving "a/.b.txt.new-" and a random
    // base-36 number. It must be the same folder because rename cannot cross file systems.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = folder + '.' + base + ".new-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        // O_EXCL fails with EEXIST when the name is taken, even by a link; that is the one failure
        // worth another random name.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero return sets no errno, so one is supplied for the caller's message, and the loop
        // cannot spin.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void SyncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A path such as "/x" would give an empty folder name, so the root is spelled out.
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename is done either way
        ::close(fd);
    }
}

} // namespace

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool WriteFileSafely(const QString& path, const QByteArray& data, QString* reason, NewFileAccess access)
{
    if (path.isEmpty())
        return Fail(reason, QStringLiteral("No file name given"));
    Target target;
    if (!ResolveTarget(NativePath(path), &target, reason))
        return false;

    const bool isPrivate = access == NewFileAccess::Private;
    QByteArray temporary;
    const int fd = CreateTemporary(target.path, isPrivate ? 0600 : 0666, &temporary);
    if (fd < 0)
        return Fail(reason, SystemReason(errno));

    // Holds the first failure: later steps are skipped, but close still runs. A local is needed
    // because close and unlink can overwrite errno.
    int error = 0;
    if (target.exists) {
        // The replacement keeps the old file's mode and, where allowed, its owner.
        const mode_t mode = target.st.st_mode & (isPrivate ? 07700 : 07777);
        // An old mode of 0644 becomes 0600 for private files and stays 0644 otherwise. Unlike the
        // mode given to open, this one is not reduced by the umask.
        if (::fchmod(fd, mode) != 0)
            error = errno;
        if (error == 0 && (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid())
            && ::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
            // only where allowed: a user may not give a file away, and keeps it then
        }
    }
    if (error == 0 && !WriteAll(fd, data))
        error = errno;
    // Must come before the rename, or a crash could leave the file's name on data that never
    // reached the disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // close can report a delayed write error, which counts unless an earlier one is already held.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.path.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return Fail(reason, SystemReason(error));
    }
    SyncFolderOf(target.path);
    return true;
}

ReadStatus ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* reason)
{
    data->clear();
    if (path.isEmpty())
        return ReadStatus::Missing;
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (error == ENOENT || error == ENOTDIR)
            return ReadStatus::Missing;
        Fail(reason, SystemReason(error));
        return ReadStatus::Failed;
    }
    struct stat st {};
    // Stays empty as long as all goes well; a text here means failure.
    QString why;
    if (::fstat(fd, &st) != 0)
        why = SystemReason(errno);
    else if (!S_ISREG(st.st_mode))
        why = NotRegular(st.st_mode);
    else if (st.st_size > maxBytes)
        why = QStringLiteral("File too large (over %1 bytes)").arg(maxBytes);
    if (why.isEmpty()) {
        QByteArray content;
        // Bounded, since the size was checked against `maxBytes` above.
        content.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = SystemReason(errno);
                break;
            }
            if (n == 0)
                break;
            if (content.size() + n > maxBytes) {  // it grew while we read
                why = QStringLiteral("File too large (over %1 bytes)").arg(maxBytes);
                break;
            }
            content.append(buffer, n);
        }
        // The caller's buffer is filled only after the end of the file was reached, so a partial
        // read never shows.
        if (why.isEmpty())
            *data = std::move(content);
    }
    ::close(fd);
    if (why.isEmpty())
        return ReadStatus::Read;
    Fail(reason, why);
    return ReadStatus::Failed;
}

bool MakeFolders(const QString& folder, unsigned mode, QString* reason)
{
    const QByteArray native = NativePath(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : Fail(reason, SystemReason(ENOTDIR));
    // Parents come first: with only "/a" present, "/a/b/c" recurses to "/a/b", creates it, then
    // creates "c". The recursion ends at an existing folder, a bare name or the root.
    const qsizetype slash = native.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(PathFromNative(native.left(slash)), mode, reason))
        return false;
    // EEXIST is accepted because another process may create the folder after the stat above.
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return Fail(reason, SystemReason(errno));
    return true;
}

bool IsRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const QString& path)
{
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0;
}

int RemoveLeftoverTemporaries(const QString& path, int minAgeSeconds)
{
    const QByteArray target = NativePath(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
    const QByteArray prefix = '.' + (slash < 0 ? target : target.mid(slash + 1)) + ".new-";
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    // On success the DIR owns the descriptor and closedir closes it; on failure it is still ours
    // to close.
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        const QByteArray suffix = name.mid(prefix.size());
        // Base-36 numbers hold only digits and lower-case letters, so a file ending in ".new-Copy"
        // is left alone.
        if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isdigit(uchar(c)) || std::islower(uchar(c)); }))
            continue;
        struct stat st {};
        // With a minimum age of 60 a file 59 seconds old stays and one 60 seconds old goes.
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::getuid() || now - st.st_mtime < minAgeSeconds)
            continue;
        if (::unlinkat(dirFd, name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace gaugeloft::platform
