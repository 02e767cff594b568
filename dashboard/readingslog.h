#pragma once

// The log of readings: once a minute, when the user asked for it, the readings of the sensors
// on tiles are appended to a CSV file of the day, readings-YYYY-MM-DD.csv, in the user's state
// folder (${XDG_STATE_HOME:-~/.local/state}/gaugeloft; the folder the user's alone, the files
// 0600). Columns: time (ISO 8601, local time with its offset), computer, sensor, identifier,
// value (a dot for the decimals), unit. Files older than 30 days are removed once a day. A
// write that fails (a full disk) is undone, so no half line stays; the failure is told once,
// and the next append tries again (the first that succeeds says so).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace gaugeloft {

struct LoggedReading {
    QString Computer;  // the machine the sensor is read from
    QString Sensor;
    QString Identifier;
    double Value = 0;  // NaN: no reading (an empty field)
    QString Unit;      // the unit the window states the value in
};

// 2026-12-13T15:38:29+01:00
QString IsoLocalTime(const QDateTime& time);
// The header line and one line a reading, all at `time`.
QByteArray ReadingsCsv(const std::vector<LoggedReading>& readings, const QDateTime& time, bool header);
// One line a point of a history: the export of the history window.
QByteArray CsvLine(const QStringList& fields);

class ReadingsLog {
public:
    static constexpr int kKeepDays = 30;

    explicit ReadingsLog(QString folder);
    // ${XDG_STATE_HOME:-~/.local/state}/gaugeloft
    static QString DefaultFolder();

    QString FileFor(const QDate& day) const;
    // Appends the readings to the file of `now`'s day (a new file starts with the header).
    // False when it failed. `message` is set when the log changes state: at the first failure
    // (why, and that it tries again) and at the first success after failures; else left alone.
    bool Append(const QDateTime& now, const std::vector<LoggedReading>& readings, QString* message);
    // The last append failed.
    bool Failing() const { return m_failing; }
    // Removes this log's files of days more than kKeepDays before `today`; how many went.
    int RemoveOld(const QDate& today);
    // RemoveOld at the first call and at the first call of each other day; how many went.
    int RemoveOldOncePerDay(const QDate& today);

private:
    QString m_folder;
    bool m_failing = false;
    QDate m_removedOn;
};

} // namespace gaugeloft
