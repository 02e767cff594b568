/*
 * Runs command lines as child processes without a shell, one at a time for each key, and ends
 * those that outlive a deadline. Run splits the line, starts the program in a process group of its
 * own and holds it in m_running until it finishes. A timer then sends SIGTERM and, after a grace,
 * SIGKILL, and the finished signal says whether the deadline had passed. Timers and the finished
 * handler need a running event loop.
 */
#include "platform/alarmcommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <utility>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace gaugeloft::platform {

namespace {

// set on a copy its deadline ended
constexpr char kEndedProperty[] = "gaugeloftEnded";

} // namespace

// Inside single quotes all is literal; inside double quotes a backslash escapes only a quote or a
// backslash; outside, it escapes any character. So a "b c"'d' gives the words a and b cd. With an
// unclosed quote the result is false, though words is still filled.
bool SplitCommandLine(const QString& line, QStringList* words)
{
    words->clear();
    QString word;
    bool inWord = false;
    enum { Plain, Single, Double } quote = Plain;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quote == Single) {
            if (c == u'\'')
                quote = Plain;
            else
                word += c;
        } else if (quote == Double) {
            if (c == u'"')
                quote = Plain;
            else if (c == u'\\' && i + 1 < line.size() && (line[i + 1] == u'"' || line[i + 1] == u'\\'))
                word += line[++i];
            else
                word += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // The flag, not the text, decides: an empty pair of quotes is a word of its own, while
            // repeated blanks add none.
            if (inWord)
                words->append(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == u'\'')
                quote = Single;
            else if (c == u'"')
                quote = Double;
            else if (c == u'\\' && i + 1 < line.size())
                word += line[++i];
            else
                word += c;
        }
    }
    if (inWord)
        words->append(word);
    return quote == Plain;
}

AlarmCommandRunner::AlarmCommandRunner(QObject* parent) : QObject(parent) {}

AlarmCommandRunner::~AlarmCommandRunner()
{
    const QHash<QString, QProcess*> running = std::exchange(m_running, {});
    for (QProcess* process : running) {
        // Without this, waiting below could run the finished handler and emit from a
        // half-destroyed runner.
        process->disconnect(this);
        Signal(process, SIGKILL);
        process->waitForFinished(3000);
        delete process;
    }
}

// The deadline holds for commands started later, but the grace is read when a deadline passes, so
// it also changes for those already running.
void AlarmCommandRunner::SetDeadline(std::chrono::milliseconds deadline, std::chrono::milliseconds grace)
{
    m_deadline = deadline;
    m_grace = grace;
}

void AlarmCommandRunner::Signal(QProcess* process, int signal)
{
    // The id is 0 once the process has ended, and kill with 0 would signal our own group.
    const qint64 pid = process->processId();
    if (pid <= 0)
        return;
    // the command leads a process group of its own: what it started ends with it
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
}

AlarmCommandRunner::Outcome AlarmCommandRunner::Run(const QString& key, const QString& line,
                                                    const EnvironmentPairs& environment, QString* error)
{
    // Checked before anything else, so a key still in use leaves its running command untouched.
    if (m_running.contains(key))
        return Outcome::StillRunning;
    QStringList words;
    if (!SplitCommandLine(line, &words)) {
        if (error)
            *error = QStringLiteral("The command has an unclosed quote: %1").arg(line);
        return Outcome::Failed;
    }
    if (words.isEmpty()) {
        if (error)
            *error = QStringLiteral("The command is empty.");
        return Outcome::Failed;
    }
    auto process = std::make_unique<QProcess>(this);
    process->setProgram(words.takeFirst());
    process->setArguments(words);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These come after the inherited variables, so a pair replaces one of the same name.
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process->setProcessEnvironment(env);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. It
    // makes the child's id its group's id, which Signal counts on when it negates it.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    // exec has succeeded or failed by the time the child reports back: no real wait
    if (!process->waitForStarted(10'000)) {
        if (error)
            *error = QStringLiteral("Cannot start %1: %2").arg(process->program(), process->errorString());
        return Outcome::Failed;
    }

    // From here the runner owns the process as its QObject parent. A failed start never gets this
    // far, so it does not block the key.
    QProcess* copy = process.release();
    m_running.insert(key, copy);
    // A child of the process, so it goes when the process is deleted and cannot fire for a dead
    // one.
    auto* deadline = new QTimer(copy);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, copy, [this, copy] {
        copy->setProperty(kEndedProperty, true);
        Signal(copy, SIGTERM);
        // Tied to the process as well: if SIGTERM is enough, its deletion cancels the kill.
        QTimer::singleShot(m_grace, copy, [this, copy] { Signal(copy, SIGKILL); });
    });
    deadline->start(m_deadline);
    connect(copy, &QProcess::finished, this, [this, key, copy] {
        // The key is freed before the signal goes out, so a receiver may run the same key again at
        // once.
        if (m_running.value(key) == copy)
            m_running.remove(key);
        // Deletion is deferred because this runs inside the process's own signal, and its property
        // is still read below.
        copy->deleteLater();
        Q_EMIT finished(key, copy->property(kEndedProperty).toBool());
    });
    return Outcome::Started;
}

} // namespace gaugeloft::platform
