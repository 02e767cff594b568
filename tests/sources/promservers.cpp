/*
 * Runs real server programs as child processes on free local ports and talks to them through a
 * small blocking HTTP client. The two constructors build the arguments, and for Prometheus a
 * configuration file, then hand them to Start(), which fills in the port and polls with HttpGet()
 * until the ready page answers. Nothing throws: after construction a caller checks IsRunning(),
 * and reads Error() when that is false. WaitForScrapes() comes after a successful start, since a
 * ready server has not necessarily scraped its targets.
 */
#include "sources/promservers.h"

#include "sources/promquery.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace gaugeloft::test {

bool PrometheusProgramsPresent()
{
    return QFileInfo(kNodeExporterProgram).isExecutable() && QFileInfo(kPrometheusProgram).isExecutable();
}

std::optional<QByteArray> HttpGet(const QUrl& url, int timeoutMs)
{
    // One deadline covers connecting and reading: of 1000 ms, a connect that takes 300 leaves 700
    // for the answer.
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    socket.write("GET " + target + " HTTP/1.0\r\nHost: " + url.authority().toLatin1()
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // HTTP/1.0: the server closes the connection after the body
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // At least 1 ms, since the deadline can run out between the loop's check and this call.
        // The result is ignored because the loop's condition decides whether to go on.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    if (headerEnd < 0 || socket.state() != QAbstractSocket::UnconnectedState)
        return std::nullopt; // no answer, or cut off by the deadline
    // "HTTP/1.0 200 OK" splits into three parts and the second is the code. Redirects and other
    // 2xx codes count as failure.
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    if (status.size() < 2 || status[1] != "200")
        return std::nullopt;
    // Skips the four bytes of the blank line. An empty body is still a value, so callers test the
    // optional, not the bytes.
    return answer.mid(headerEnd + 4);
}

// Port 0 lets the system choose. The listener closes on return, so another process can take the
// port before the child binds it, which is why Start() retries. Returns 0 when listening fails.
quint16 FreeLocalPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

ServerProcess::~ServerProcess()
{
    Stop();
}

// Can be called repeatedly and without a process. The kill also ends a paused process, which could
// not react to a polite request. m_error and m_port stay as they were.
void ServerProcess::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// A stopped process still counts as running for QProcess, so IsRunning() stays true and Resume()
// can pass the same check. The kernel may still accept connections for it, so clients tend to see
// timeouts rather than refusals.
bool ServerProcess::Pause()
{
    return IsRunning() && ::kill(pid_t(m_process->processId()), SIGSTOP) == 0;
}

bool ServerProcess::Resume()
{
    return IsRunning() && ::kill(pid_t(m_process->processId()), SIGCONT) == 0;
}

// Each of the three attempts gets a fresh port and the full timeoutMs, so 10000 can mean about 30
// seconds before false.
bool ServerProcess::Start(const QString& program, const QStringList& arguments, const QString& readyPath,
                          int timeoutMs)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Stop();
        m_port = FreeLocalPort();
        QStringList args;
        for (const QString& a : arguments)
            args << QString(a).replace(QLatin1String("%1"), QString::number(m_port));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program, args);
        // A program that cannot be launched at all would fail on other ports too, so this returns
        // without another attempt.
        if (!m_process->waitForStarted(5000)) {
            m_error = program + QStringLiteral(": ") + m_process->errorString();
            return false;
        }
        const QUrl ready(QStringLiteral("http://") + Address() + readyPath);
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            if (HttpGet(ready, 1000))
                return true;
            // The pause between polls, cut short when the process exits. It also lets QProcess
            // notice that exit without an event loop; otherwise state() would stay Running until
            // the deadline.
            m_process->waitForFinished(100);
        }
        // Taken before the next Stop(), which destroys the process object along with its unread
        // output. Only the last 2000 bytes are kept, where the reason for an exit usually stands.
        m_error = program + QStringLiteral(" did not answer at ") + ready.toString() + QStringLiteral(":\n")
            + QString::fromLocal8Bit(m_process->readAll().right(2000));
    }
    Stop();
    return false;
}

NodeExporter::NodeExporter(const QString& root, const QString& hostName)
{
    // With the defaults disabled, a test that needs another metric has to have its collector added
    // here. The %1 is left for Start() to fill in.
    QStringList args = {QStringLiteral("--web.listen-address=127.0.0.1:%1"),
                        QStringLiteral("--path.sysfs=") + root + QStringLiteral("/sys"),
                        QStringLiteral("--path.procfs=") + root + QStringLiteral("/proc"),
                        QStringLiteral("--collector.disable-defaults"),
                        QStringLiteral("--collector.hwmon"),
                        QStringLiteral("--collector.cpu"),
                        QStringLiteral("--collector.meminfo"),
                        QStringLiteral("--collector.netdev"),
                        QStringLiteral("--no-collector.netdev.netlink"), // read the fake /proc/net/dev
                        QStringLiteral("--collector.diskstats"),
                        QStringLiteral("--collector.uname"),
                        QStringLiteral("--collector.powersupplyclass"),
                        QStringLiteral("--collector.rapl"),
                        QStringLiteral("--collector.thermal_zone")};
    QString program = kNodeExporterProgram;
    // a host name of its own: unshare as a user who may (root, or user namespaces allowed)
    if (!hostName.isEmpty()
        && QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-Ur"), QStringLiteral("--uts"),
                                                         QStringLiteral("true")}) == 0) {
        // The shell gets hostName as $0 and the program with its arguments as "$@". Both unshare
        // and the shell replace themselves by exec, so the process id stays that of the exporter
        // and Pause(), Resume() and Stop() reach it directly.
        args = QStringList {QStringLiteral("-Ur"), QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("hostname \"$0\" && exec \"$@\""), hostName, program}
            + args;
        program = QStringLiteral("unshare");
    }
    Start(program, args, QStringLiteral("/metrics"), 10000);
}

PrometheusServer::PrometheusServer(const QStringList& targets)
    : m_targets(int(targets.size()))
{
    QByteArray config = "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                        "scrape_configs:\n  - job_name: node\n    static_configs:\n      - targets: [";
    for (qsizetype i = 0; i < targets.size(); ++i)
        config += (i ? ", \"" : "\"") + targets[i].toLatin1() + '"';
    config += "]\n";
    QFile file(m_dir.filePath(QStringLiteral("prometheus.yml")));
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_error = QStringLiteral("cannot write the configuration");
        return;
    }
    // Flushes the buffered text to disk before the server reads it.
    file.close();
    Start(kPrometheusProgram,
          {QStringLiteral("--config.file=") + file.fileName(),
           QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
           QStringLiteral("--web.listen-address=127.0.0.1:%1")},
          QStringLiteral("/-/ready"), 15000);
}

bool PrometheusServer::WaitForScrapes(int timeoutMs)
{
    // BaseUrl() ends in a slash, so the relative path is appended to it.
    QUrl url = BaseUrl().resolved(QUrl(QStringLiteral("api/v1/query")));
    // The expression is encoded first, so its == cannot be mistaken for query syntax, and
    // StrictMode takes the escapes as they are.
    url.setQuery(QStringLiteral("query=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("count(up == 1)"))),
                 QUrl::StrictMode);
    const QDeadlineTimer deadline(timeoutMs);
    // The deadline is checked between rounds, so a slow last request can overrun it by about three
    // seconds.
    while (!deadline.hasExpired() && IsRunning()) {
        sources::PromSamples samples;
        // count() gives one sample holding the number of targets that are up, and no sample at all
        // when none is. With two targets the value must be 2; with an empty target list this never
        // succeeds.
        if (const auto answer = HttpGet(url); answer && sources::ReadPromQueryAnswer(*answer, samples)
                                               && samples.size() == 1 && samples[0].value == m_targets)
            return true;
        QThread::msleep(200);
    }
    m_error = QStringLiteral("the targets were not scraped in time");
    return false;
}

} // namespace gaugeloft::test
