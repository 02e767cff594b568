/*
 * Builds names for an update's temporary files and creates files and folders under them in one
 * step. O_EXCL and mkdtemp let the kernel refuse a name that is taken, so there is no gap between
 * testing a name and using it. A caller makes a private folder, forms a base name in it and then
 * asks for numbered files from that base; nothing is remembered between calls. Failures come back
 * as text, in the return value or through an error pointer that may be null.
 */
#include "update/tempname.h"

#include "platform/nativepath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gaugeloft::update {

QString TempFolder()
{
    // Qt answers an empty path for a TMPDIR that does not exist; the name stays, so that
    // creating anything there fails and says where
    const QString path = QDir::tempPath();
    return path.isEmpty() ? qEnvironmentVariable("TMPDIR") : path;
}

// The ".exe" is a placeholder that ChangeExtension cuts off again, so a dot within the five
// characters survives: "a.bcdef" gives "a.bcd.exe", whose stem is "a.bcd".
QString TempBase(const QString& folder, const QString& tempFile)
{
    const QString prefix = (tempFile.isEmpty() ? QStringLiteral("_webupd$") : tempFile).left(5);
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + prefix + QStringLiteral(".exe");
}

QString ChangeExtension(const QString& path, const QString& extension)
{
    // lastIndexOf gives -1 for a missing character, so a dot counts only behind the last slash:
    // "/a.b/app" has its dot at 2 and its slash at 4 and is kept whole.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + extension;
}

// The last dot decides, whatever follows it: "setup-2.1.sh" gives ".sh" and "app-2.1" gives ".1".
QString RemoteExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

QString MakeTempName(const QString& base, const QString& extension, int start, QFile& file, QString* error)
{
    const QString folder = platform::FolderOf(base);
    const QString stem = ChangeExtension(base, QString());
    int reason = 0;
    // From start 42, "_webu.exe" and ".cab" give "_webu042.cab", then "_webu043.cab" if that is
    // taken. A start of 1000 or more tries nothing and fails without a system reason.
    for (int n = std::max(start, 1); n < 1000; ++n) {
        const QString name = stem + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + extension;
        const QByteArray native = platform::NativePath(name);
        // a name taken meanwhile, or a link planted under it, counts as taken
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP)
                continue;
            // Other errors, such as a missing folder, would meet the next number too, so the
            // search ends here.
            reason = errno;
            break;
        }
        // Once opened, the QFile owns the descriptor and closes it; until then both the descriptor
        // and the new file must be given up by hand.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(native.constData());
            reason = EIO;
            break;
        }
        return name;
    }
    if (error) {
        *error = QStringLiteral("Could not create a temporary file in %1").arg(QDir::toNativeSeparators(folder));
        if (reason != 0)
            *error += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(reason)));
    }
    return QString();
}

QString MakePrivateFolder(const QString& parent, QString* error)
{
    if (!QDir::isAbsolutePath(parent)) {
        if (error)
            *error = QStringLiteral("Could not create a private folder in \"%1\" (not an absolute path)").arg(parent);
        return QString();
    }
    // mkdtemp overwrites the six X in this buffer, which then holds the real path.
    QByteArray pattern = platform::NativePath(QDir(parent).filePath(QLatin1String(kPrivateFolderPrefix))) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (error)
            *error = QStringLiteral("Could not create a private folder in %1 (%2)")
                         .arg(QDir::toNativeSeparators(parent), QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return platform::PathFromNative(pattern);
}

QString SharedFolderProblem(const QString& folder)
{
    // lstat does not follow a link, so a folder that is itself a symbolic link fails the S_ISDIR
    // test.
    struct stat info {};
    if (::lstat(platform::NativePath(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || ::access(platform::NativePath(folder).constData(), W_OK) != 0)
        return QStringLiteral("The program's folder %1 cannot be written, so this copy cannot replace itself. "
                              "Install the new version as its owner did.")
            .arg(QDir::toNativeSeparators(folder));
    // Mode 0755 passes for the owner; 0775 carries the group's write bit and is refused.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("The program's folder %1 is shared with other users, so this copy does not replace "
                              "itself: an update there could be tampered with. Move Gaugeloft to a folder of your "
                              "own, or install it as a package.")
            .arg(QDir::toNativeSeparators(folder));
    return QString();
}

QString WriteNewPrivateFile(const QString& path, const QByteArray& text)
{
    const QByteArray native = platform::NativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("Could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    qint64 written = 0;
    // write may take fewer bytes than asked, so each turn goes on from `written`.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close and unlink may change errno, so the reason is saved first.
            const int reason = errno;
            ::close(fd);
            ::unlink(native.constData());
            return QStringLiteral("Could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(reason)));
        }
        written += n;
    }
    ::close(fd);
    return QString();
}

} // namespace gaugeloft::update
