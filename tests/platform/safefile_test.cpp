/*
 * Exercises saving, reading and path conversion against real file systems. Each file test works in
 * a folder or small disk of its own, sets up the files or obstacles it needs, calls the function,
 * and then inspects the result through ReadRegularFile or direct system calls. Many compare the
 * folder's listing before and after, so a forgotten temporary file shows up as an extra entry.
 * Some change limits that hold for the whole process, such as the file size limit or the umask,
 * and must put them back.
 */
#include "platform/nativepath.h"
#include "platform/safefile.h"
#include "support/fullfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using gaugeloft::platform::FolderOf;
using gaugeloft::platform::NativePath;
using gaugeloft::platform::NewFileAccess;
using gaugeloft::platform::PathFromNative;
using gaugeloft::platform::PathIsUtf8;
using gaugeloft::platform::ReadRegularFile;
using gaugeloft::platform::ReadStatus;
using gaugeloft::platform::WriteFileSafely;
using gaugeloft::testing::FullFileSystem;

namespace {

// Plain std::string values make GoogleTest print readable text when a comparison fails.
std::string Str(const QString& s) { return s.toStdString(); }
std::string Str(const QByteArray& b) { return b.toStdString(); }

QStringList Entries(const QString& folder)
{
    // Hidden is needed because the temporaries start with a dot, and System because FIFOs,
    // sockets, devices and dangling links would otherwise be left out. Sorting by name makes two
    // listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

bool ReadWholeFile(const QString& path, QByteArray* data)
{
    // The cap is 16 MiB, far above what these tests write. A missing file and a failed read both
    // give false; tests that need the difference call ReadRegularFile themselves.
    return ReadRegularFile(path, 1 << 24, data) == ReadStatus::Read;
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    // lstat reports on a link itself and not on what it points to, so callers can see whether a
    // link is still one. Where nothing exists the result is 0, which no existing file has, since
    // its type bits are set.
    return ::lstat(Native(path).constData(), &st) == 0 ? st.st_mode : 0;
}

bool MakeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = Native(path);
    // The name must be shorter than sun_path, so that a zero from the initialisation still ends
    // it.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Binding creates the socket's entry in the folder. It stays after the descriptor is closed,
    // which is all the callers need.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST(SafeFile, WritesFilesAtomically)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gauges.ini"));
    QString error;
    QByteArray data;
    EXPECT_FALSE(ReadWholeFile(path, &data));

    ASSERT_TRUE(WriteFileSafely(path, "[A]\nx=1\n", &error)) << Str(error);
    // Shorter than the first content, so a write that did not replace the whole file would leave a
    // tail of the old text.
    ASSERT_TRUE(WriteFileSafely(path, "[B]\n", &error)) << Str(error);
    ASSERT_TRUE(ReadWholeFile(path, &data));
    EXPECT_EQ(Str(data), "[B]\n");
    // An empty payload is a valid save and leaves an empty file, not a missing one.
    ASSERT_TRUE(WriteFileSafely(path, {}, &error)) << Str(error);
    ASSERT_TRUE(ReadWholeFile(path, &data));
    EXPECT_TRUE(data.isEmpty());
    // Puts back known content, which the size limit part at the end expects to find untouched.
    ASSERT_TRUE(WriteFileSafely(path, "[A]\nx=1\n", &error)) << Str(error);

    QFile plain(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder/sub")));
    // Taken after the set-up is complete: gauges.ini, file.txt and folder are what each later
    // listing must show.
    const QStringList before = Entries(dir.path());

    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "folder that does not exist", dir.filePath(QStringLiteral("missing/gauges.ini")) },
        { "path under a regular file", dir.filePath(QStringLiteral("file.txt/gauges.ini")) },
        { "target is a folder", dir.filePath(QStringLiteral("folder")) },
        { "no path", QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(WriteFileSafely(c.path, "[A]\nx=2\n", &error));
        EXPECT_FALSE(error.isEmpty());
        // The error text is optional: a failure with a null pointer must still just return false.
        EXPECT_FALSE(WriteFileSafely(c.path, "[A]\nx=2\n", nullptr));
        EXPECT_EQ(Entries(dir.path()), before); // nothing created, nothing left behind
        EXPECT_FALSE(ReadWholeFile(c.path, &data));
        // A failed read leaves the buffer empty, so a caller cannot mistake earlier content for
        // the file's.
        EXPECT_TRUE(data.isEmpty());
    }
    // The folder that stood in the target's place keeps its content.
    EXPECT_EQ(Entries(dir.filePath(QStringLiteral("folder"))), QStringList { QStringLiteral("sub") });

    // A write that runs out of room (a file size limit) leaves the old file as it was.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. While it is ignored,
    // the write fails with an error that can be reported.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so an unprivileged process can raise the
    // soft limit again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = WriteFileSafely(path, QByteArray(1 << 20, 'x'), &error);
    // Limit and handler are restored before anything is checked, since a fatal check would leave
    // the test with both still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(ReadWholeFile(path, &data));
    // The payload of 1 MiB exceeded the limit of 4096 bytes, yet the target still holds its
    // earlier 8 bytes in full.
    EXPECT_EQ(Str(data), "[A]\nx=1\n");
    EXPECT_EQ(Entries(dir.path()), before);
}

// Small payloads reach the disk only when written out: each size must fail honestly.
TEST(SafeFile, FullFileSystemKeepsTheOldFileForEveryPayloadSize)
{
    FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    SCOPED_TRACE(disk.Kind());
    const QString path = disk.FilePath(QStringLiteral("gaugeloft.BOX.ini"));
    // 50 copies of 53 bytes make 2650 bytes, enough to notice if the old file were cut short.
    const QByteArray old = QByteArray("[Sensors]\nCount=1\nId0=/hwmon/coretemp-isa-0000/temp1\n").repeated(50);
    QString error;
    ASSERT_TRUE(WriteFileSafely(path, old, &error)) << Str(error);
    // The old file must be saved before this, while there is still room for it.
    disk.Fill();
    // The sizes run from one byte to 64 KiB and include the values at and just beside 4096 and
    // 16384.
    for (const int size : {1, 100, 1000, 4095, 4096, 16383, 16384, 16385, 65536}) {
        SCOPED_TRACE(size);
        error.clear();
        EXPECT_FALSE(WriteFileSafely(path, QByteArray(size, 'n'), &error));
        // The reason must be the one this kind of disk gives when full, so a failure from some
        // other cause does not pass.
        EXPECT_EQ(Str(error), Str(disk.ExpectedReason()));
        QByteArray data;
        ASSERT_TRUE(ReadWholeFile(path, &data));
        EXPECT_EQ(data, old);
        EXPECT_EQ(disk.Entries(), QStringList { QStringLiteral("gaugeloft.BOX.ini") });  // no temporary left
    }
    disk.Free();
    // Once there is room again the same path can be saved, so the failed attempts left nothing in
    // the way.
    EXPECT_TRUE(WriteFileSafely(path, "[A]\n", &error)) << Str(error);
}

TEST(SafeFile, ReplacesNothingButRegularFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0600), 0);
    const QString socket = dir.filePath(QStringLiteral("socket"));
    ASSERT_TRUE(MakeSocket(socket));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A device of our own when the machine allows it (root), so a fault never harms /dev.
    const QString device = dir.filePath(QStringLiteral("null"));
    // Creating a device node needs privileges. When it fails, the device rows are skipped and the
    // others still run.
    const bool haveDevice = ::mknod(Native(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    struct Case {
        const char* name;
        QString target;   // what stands in the file's place, or behind the link
        bool viaLink;
        const char* reason;
    };
    // A folder is reported with the system's own text for EISDIR and a link to nothing has its own
    // message; the other kinds share one fixed text.
    const Case cases[] = {
        { "FIFO", fifo, false, "Not a regular file" },
        { "link to a FIFO", fifo, true, "Not a regular file" },
        { "socket", socket, false, "Not a regular file" },
        { "folder", folder, false, std::strerror(EISDIR) },
        { "link to a folder", folder, true, std::strerror(EISDIR) },
        { "device", device, false, "Not a regular file" },
        { "link to a device", device, true, "Not a regular file" },
        { "link to nothing", dir.filePath(QStringLiteral("nowhere")), true, "Symbolic link to a missing file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the target covers both device rows, the direct one and the one behind a link.
        if (c.target == device && !haveDevice)
            continue;
        QString path = c.target;
        if (c.viaLink) {
            // The case name makes each link's name unique: "link to a FIFO" becomes
            // "link-link-to-a-FIFO".
            path = dir.filePath(QStringLiteral("link-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
            ASSERT_EQ(::symlink(Native(c.target).constData(), Native(path).constData()), 0);
        }
        const mode_t targetMode = ModeOf(c.target);
        // Listed after the link is made, otherwise the link itself would count as something the
        // write had left behind.
        const QStringList before = Entries(dir.path());
        QString error;
        EXPECT_FALSE(WriteFileSafely(path, "[A]\n", &error));
        EXPECT_EQ(Str(error), c.reason);
        // The mode includes the type bits. For the link to nothing both values are 0, so this also
        // shows that no file was created at the link's target.
        EXPECT_EQ(ModeOf(c.target), targetMode);  // still a FIFO, a device...
        if (c.viaLink) {
            // The link must not have been replaced by a regular file of the same name.
            EXPECT_TRUE(S_ISLNK(ModeOf(path)));
        }
        EXPECT_EQ(Entries(dir.path()), before);
    }
}

TEST(SafeFile, WritesThroughALinkToARegularFileAndKeepsItsMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("dotfiles/gaugeloft.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
    QString error;
    ASSERT_TRUE(WriteFileSafely(real, "old", &error));
    ASSERT_EQ(::chmod(Native(real).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("gaugeloft.ini"));
    // The link's text is relative, so it has to be resolved from the folder holding the link and
    // not from the working directory of the process.
    ASSERT_EQ(::symlink("dotfiles/gaugeloft.ini", Native(link).constData()), 0);

    ASSERT_TRUE(WriteFileSafely(link, "new", &error)) << Str(error);
    // The new content went to the file behind the link; replacing the link itself would have left
    // the real file with "old".
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(real, &data));
    EXPECT_EQ(Str(data), "new");
    // The mask drops the type bits and leaves the permissions. 0640 was set by hand, so finding it
    // again shows that it was carried over to the new content.
    EXPECT_EQ(ModeOf(real) & 07777, 0640u);

    // A private file is the user's alone, new or old.
    const QString secret = dir.filePath(QStringLiteral("registry.reg"));
    ASSERT_TRUE(WriteFileSafely(secret, "a", &error, NewFileAccess::Private));
    EXPECT_EQ(ModeOf(secret) & 07777, 0600u);
    ASSERT_EQ(::chmod(Native(secret).constData(), 0644), 0);
    ASSERT_TRUE(WriteFileSafely(secret, "b", &error, NewFileAccess::Private));
    // Unlike a default save, which keeps an existing file's mode, a private one tightens it: 0644
    // becomes 0600.
    EXPECT_EQ(ModeOf(secret) & 07777, 0600u);

    // A shared new file follows the umask.
    const mode_t mask = ::umask(022);
    const QString shared = dir.filePath(QStringLiteral("shared.ini"));
    ASSERT_TRUE(WriteFileSafely(shared, "c", &error));
    ::umask(mask);
    // Under a umask of 022, the usual 0666 for new files loses the write bits of group and others:
    // 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(shared) & 07777, 0644u);
}

TEST(SafeFile, ReadsOnlyRegularFilesUpToTheCapWithoutBlocking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero"));
    // This device never reaches an end, so its type has to be noticed rather than its size.
    ASSERT_EQ(::symlink("/dev/zero", Native(zero).constData()), 0);
    const QString big = dir.filePath(QStringLiteral("big"));
    QString error;
    // One byte over the cap of 1000 used below; the next file is exactly at it and must still be
    // read.
    ASSERT_TRUE(WriteFileSafely(big, QByteArray(1001, 'b'), &error));
    const QString exact = dir.filePath(QStringLiteral("exact"));
    ASSERT_TRUE(WriteFileSafely(exact, QByteArray(1000, 'e'), &error));

    struct Case {
        const char* name;
        QString path;
        ReadStatus status;
        std::string reason;
        qsizetype size;
    };
    // A path that runs through a regular file counts as missing, just like a name that does not
    // exist, and neither gives a reason.
    const Case cases[] = {
        { "FIFO without a writer", fifo, ReadStatus::Failed, "Not a regular file", 0 },
        { "link to /dev/zero", zero, ReadStatus::Failed, "Not a regular file", 0 },
        { "folder", dir.path(), ReadStatus::Failed, std::strerror(EISDIR), 0 },
        { "over the cap", big, ReadStatus::Failed, "File too large (over 1000 bytes)", 0 },
        { "at the cap", exact, ReadStatus::Read, "", 1000 },
        { "missing", dir.filePath(QStringLiteral("none")), ReadStatus::Missing, "", 0 },
        { "under a file", big + QStringLiteral("/x"), ReadStatus::Missing, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that the size of 0 expected on failure proves the buffer was
        // cleared.
        QByteArray data("stale");
        QString reason;
        EXPECT_EQ(ReadRegularFile(c.path, 1000, &data, &reason), c.status);
        EXPECT_EQ(Str(reason), c.reason);
        EXPECT_EQ(data.size(), c.size);
    }
}

TEST(NativePath, KeepsEveryByteOfANameThatIsNotUtf8)
{
    struct Case {
        QByteArray bytes;
        bool utf8;
    };
    // Some literals are split before an "e" because a hexadecimal escape takes in each hexadecimal
    // digit that follows: "\x9fe" would be read as one escape.
    const Case cases[] = {
        { "/opt/gaugeloft/bin/gaugeloft", true },
        { "/home/j\xc3\xbcrgen/Gr\xc3\xbc\xc3\x9f" "e/\xf0\x9f\x8c\xa1", true },
        { "/opt/\xff\xfe/BOX", false },
        { "/opt/Gr\xfc\xdf" "e/gaugeloft", false },             // Latin-1
        { "/x/\xc3", false },                                   // cut short
        { "/x/\xed\xa0\x80", false },                           // an encoded surrogate
        { "/x/\xc0\xaf", false },                               // overlong slash
        { "/x/\xf4\x90\x80\x80", false },                       // past U+10FFFF
        { "/x/\xe2\x82", false },
    };
    for (const Case& c : cases) {
        // Shown in hexadecimal, as several of these names cannot be printed as text.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString path = PathFromNative(c.bytes);
        // The way to a QString and back must return the same bytes, including those that are no
        // valid UTF-8; otherwise the name would lead to another file.
        EXPECT_EQ(NativePath(path), c.bytes);
        EXPECT_EQ(PathIsUtf8(path), c.utf8);
        if (c.utf8) {
            // For valid names the conversion must match plain UTF-8 decoding, so such paths can be
            // mixed with ordinary strings.
            EXPECT_EQ(path, QString::fromUtf8(c.bytes));
        }
    }
    // The part before the last slash is the folder. A file directly under the root gives "/", and
    // a bare name gives ".", the current folder.
    EXPECT_EQ(FolderOf(QStringLiteral("/opt/x/gaugeloft")), QStringLiteral("/opt/x"));
    EXPECT_EQ(FolderOf(QStringLiteral("/gaugeloft")), QStringLiteral("/"));
    EXPECT_EQ(FolderOf(QStringLiteral("gaugeloft")), QStringLiteral("."));
}

TEST(NativePath, FilesInAFolderThatIsNotUtf8AreTheRightOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is created from raw bytes with a direct system call, so its name does not depend
    // on the conversion being tested.
    const QByteArray folder = Native(dir.path()) + "/Gr\xfc\xdf" "e";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QString path = PathFromNative(folder) + QStringLiteral("/gaugeloft.BOX.ini");
    QString error;
    ASSERT_TRUE(WriteFileSafely(path, "[A]\n", &error)) << Str(error);
    struct stat st {};
    // Looking with the raw bytes shows that the file landed in this very folder and not under a
    // name with replaced characters.
    EXPECT_EQ(::stat((folder + "/gaugeloft.BOX.ini").constData(), &st), 0);
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(path, &data));
    EXPECT_EQ(Str(data), "[A]\n");
    ::unlink((folder + "/gaugeloft.BOX.ini").constData());  // Qt cannot name them to clean up
    ::rmdir(folder.constData());
}

// Leftovers of saves killed half-way: only this file's own temporaries, regular, the user's
// and older than a minute, are removed.
TEST(SafeFile, LeftoverTemporariesOfAKilledSaveAreRemovedAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("registry.reg"));
    enum Kind { Regular, Link, Folder, OtherUser };
    // The rows vary one condition at a time. To be removed, a name needs the leading dot, the
    // target's own name, ".new-" and a suffix; capitals, a dot in the suffix or an empty suffix
    // rule it out. The entry must also be a regular file that is old enough.
    const struct {
        const char* name;
        Kind kind;
        bool old;
        bool removed;
    } cases[] = {
        {".registry.reg.new-3k9x2a", Regular, true, true},
        {".registry.reg.new-0", Regular, true, true},
        {".registry.reg.new-young1", Regular, false, false},  // a save under way
        {".registry.reg.new-Upper", Regular, true, false},    // not a name this program makes
        {".registry.reg.new-", Regular, true, false},
        {".registry.reg.new-abc.txt", Regular, true, false},
        {".other.reg.new-abc", Regular, true, false},
        {"registry.reg.new-abc", Regular, true, false},
        {".registry.reg.new-link", Link, true, false},
        {".registry.reg.new-dir", Folder, true, false},
        {".registry.reg.new-theirs", OtherUser, true, false},
    };
    // Only root can give a file to another user. Otherwise that row is the user's own old file,
    // and the expectations below allow for it.
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        const QByteArray path = NativePath(dir.filePath(QString::fromLatin1(c.name)));
        if (c.kind == Link) {
            ASSERT_EQ(::symlink("registry.reg", path.constData()), 0);
        } else if (c.kind == Folder) {
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        } else {
            QFile file(QString::fromUtf8(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (c.kind == OtherUser && root) {
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
            }
        }
        if (c.old) {
            // Two minutes back is past the one-minute limit. The flag sets the time on a link
            // itself; following it would fail, because the link's target is created only after
            // this loop.
            const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    QFile(target).open(QIODevice::WriteOnly);
    // The function returns how many files it removed: 2 as root, and 3 otherwise, when the row for
    // another user counts as well.
    int expected = 0;
    for (const auto& c : cases)
        expected += c.removed || (c.kind == OtherUser && !root);  // without root it is the user's own
    EXPECT_EQ(gaugeloft::platform::RemoveLeftoverTemporaries(target), expected);
    const QStringList left = Entries(dir.path());
    for (const auto& c : cases) {
        // Without root this file was removed and already counted above, so the row's own
        // expectation does not apply.
        if (c.kind == OtherUser && !root)
            continue;
        EXPECT_EQ(left.contains(QString::fromLatin1(c.name)), !c.removed) << c.name;
    }
    // The target itself is never a leftover; it must survive the clean-up made on its behalf.
    EXPECT_TRUE(left.contains(QStringLiteral("registry.reg")));
}
