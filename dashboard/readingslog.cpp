/*
 * Turns sensor readings into CSV text and keeps it in one file per day. Append names the file from
 * the date, formats the readings through ReadingsCsv, and writes them in a loop that either
 * finishes or cuts the file back to its former size. m_failing carries the outcome from one append
 * to the next, so a message goes out only when that outcome changes. RemoveOld finds expired files
 * by the day in their names, not by file times.
 */
#include "dashboard/readingslog.h"

#include "platform/safefile.h"
#include "platform/xdgpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gaugeloft {

namespace {

constexpr char kHeader[] = "time,computer,sensor,identifier,value,unit\n";

// Text with a comma, quote or line break is wrapped in quotes with inner quotes doubled, so 5" fan
// becomes "5"" fan"; other text goes out unchanged.
QByteArray Field(const QString& text)
{
    static const QRegularExpression special(QStringLiteral("[\",\\r\\n]"));
    if (!text.contains(special))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Infinities come out as an empty field just as NaN does. The conversion ignores the user's
// locale, so a decimal comma can't clash with the comma between fields.
QByteArray Number(double value)
{
    if (!std::isfinite(value))
        return {};
    return QByteArray::number(value, 'g', 10);
}

} // namespace

QString IsoLocalTime(const QDateTime& time)
{
    // Qt::ISODate prints no offset for a plain local time; the conversion to a fixed offset makes
    // it appear.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray CsvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += Field(fields[i]);
    }
    return line + '\n';
}

QByteArray ReadingsCsv(const std::vector<LoggedReading>& readings, const QDateTime& time, bool header)
{
    QByteArray csv = header ? QByteArray(kHeader) : QByteArray();
    const QByteArray when = IsoLocalTime(time).toUtf8();
    for (const LoggedReading& r : readings) {
        csv += when + ',' + Field(r.Computer) + ',' + Field(r.Sensor) + ',' + Field(r.Identifier) + ','
            + Number(r.Value) + ',' + Field(r.Unit) + '\n';
    }
    return csv;
}

ReadingsLog::ReadingsLog(QString folder) : m_folder(std::move(folder)) {}

QString ReadingsLog::DefaultFolder()
{
    return platform::StateHome() + QStringLiteral("/gaugeloft");
}

// RemoveOld parses this same name pattern, so a change here must be made there too.
QString ReadingsLog::FileFor(const QDate& day) const
{
    return m_folder + QStringLiteral("/readings-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
}

bool ReadingsLog::Append(const QDateTime& now, const std::vector<LoggedReading>& readings, QString* message)
{
    const QString path = FileFor(now.date());
    QString reason;
    const auto stop = [&](const QString& why) {
        if (!m_failing && message) {
            *message = QCoreApplication::translate("ReadingsLog", "Readings are not logged: %1\n%2\n"
                                                                  "Logging tries again each minute.")
                           .arg(QDir::toNativeSeparators(path), why);
        }
        m_failing = true;
        return false;
    };
    if (!platform::MakeFolders(m_folder, 0700, &reason))
        return stop(reason);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        return stop(platform::SystemReason(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return stop(platform::SystemReason(errno ? errno : EINVAL));
    }
    // st_size has two uses: zero asks for the header, and the same figure is the length restored
    // after a failed write.
    const QByteArray data = ReadingsCsv(readings, now, info.st_size == 0);
    qint64 written = 0;
    int error = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is handled as a full disk; otherwise the loop might never end.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (error) {
        // no half line stays behind
        [[maybe_unused]] const int undone = ::ftruncate(fd, info.st_size);
        ::close(fd);
        return stop(platform::SystemReason(error));
    }
    ::close(fd);
    if (m_failing && message) {
        *message = QCoreApplication::translate("ReadingsLog", "Readings are logged again: %1")
                       .arg(QDir::toNativeSeparators(path));
    }
    m_failing = false;
    return true;
}

int ReadingsLog::RemoveOld(const QDate& today)
{
    static const QRegularExpression name(QStringLiteral("^readings-(\\d{4}-\\d{2}-\\d{2})\\.csv$"));
    int removed = 0;
    QDir folder(m_folder);
    const QStringList files = folder.entryList({QStringLiteral("readings-*.csv")}, QDir::Files | QDir::NoSymLinks);
    for (const QString& file : files) {
        const QRegularExpressionMatch match = name.match(file);
        const QDate day = match.hasMatch() ? QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd")) : QDate();
        // Exactly 30 days old is kept: on 2026-12-31 the file of 12-01 stays and that of 11-30
        // goes. Impossible dates such as 2026-02-31 give an invalid QDate and are left alone.
        if (day.isValid() && day.daysTo(today) > kKeepDays && folder.remove(file))
            ++removed;
    }
    return removed;
}

int ReadingsLog::RemoveOldOncePerDay(const QDate& today)
{
    if (today == m_removedOn)
        return 0;
    // Noted before the removal, so files that could not be removed wait for another day.
    m_removedOn = today;
    return RemoveOld(today);
}

} // namespace gaugeloft
