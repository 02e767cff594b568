#pragma once

// The user's command for an alarm, started without a shell: the line is split into a program
// and its arguments as a shell would split words (quotes group, nothing is expanded), and the
// reading is passed in the environment, never in the line. Its input and output go nowhere.
// Each alarm (a key) has at most one copy running: a command that still runs is not started
// again, and one that runs past its deadline is ended (SIGTERM to its process group, SIGKILL a
// few seconds later), so commands that hang cannot pile up.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>

class QProcess;

namespace gaugeloft::platform {

using EnvironmentPairs = QList<QPair<QString, QString>>;

// The words of a command line as a POSIX shell splits them, with nothing expanded: blanks
// separate words, 'single quotes' keep everything, "double quotes" keep all but \" and \\,
// a backslash outside quotes keeps the next character. False for an unclosed quote.
bool SplitCommandLine(const QString& line, QStringList* words);

class AlarmCommandRunner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDeadline {60'000};
    static constexpr std::chrono::milliseconds kGrace {5'000};

    enum class Outcome { Started, StillRunning, Failed };

    explicit AlarmCommandRunner(QObject* parent = nullptr);
    // Copies still running are ended (their process groups killed) and reaped.
    ~AlarmCommandRunner() override;

    // Starts `line` for `key` unless the key's last copy still runs; Failed with the reason in
    // `error` when nothing could be started (an empty line, an unclosed quote, no such program).
    Outcome Run(const QString& key, const QString& line, const EnvironmentPairs& environment, QString* error);
    bool Running(const QString& key) const { return m_running.contains(key); }
    int RunningCount() const { return int(m_running.size()); }
    // How long a copy may run before SIGTERM, and how long after that before SIGKILL.
    void SetDeadline(std::chrono::milliseconds deadline, std::chrono::milliseconds grace);

Q_SIGNALS:
    // A copy ended and was reaped; `ended` says whether its deadline ended it.
    void finished(const QString& key, bool ended);

private:
    void Signal(QProcess* process, int signal);

    QHash<QString, QProcess*> m_running;
    std::chrono::milliseconds m_deadline = kDeadline;
    std::chrono::milliseconds m_grace = kGrace;
};

} // namespace gaugeloft::platform
