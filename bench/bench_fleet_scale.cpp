// A fleet at scale: the real main window, offscreen, polls a real Prometheus server on
// 127.0.0.1 that scrapes 500 targets every 5 s. The targets are a few real node exporters over
// fake /sys and /proc trees, each scraped under many instance names: the server's relabelling
// copies each static target's name ("fleet-000:9100") into `instance`, rewrites `__address__`
// to one of the exporters, and names the machine after its instance in node_uname_info. A
// thread of the benchmark moves every machine's readings once a second, so each scrape brings
// new values.
//
// Reported: the time from start to a tree with every computer, the longest stall of the
// window's thread (2 ms timer) over a steady period once the tree is full, the CPU seconds
// per minute of this process over a second steady period without that timer (the servers are
// processes of their own and not counted; the thread that moves the readings is subtracted),
// and resident memory (VmRSS, VmHWM) with the full tree.
//
// GAUGELOFT_FLEET_TARGETS (500), GAUGELOFT_FLEET_EXPORTERS (4) and GAUGELOFT_FLEET_STEADY_S
// (60) change the run's size and length; GAUGELOFT_FLEET_SERVERS_NICE (0) lowers the servers'
// priority below the window's.

// The fake trees the end-to-end tests use, built into this program.
#include "sources/fakesysfs.cpp"

#include "platform/numberformat.h"
#include "sensors/hardwaretree.h"
#include "sensors/provider.h"
#include "sensors/providertable.h"
#include "sources/promquery.h"
#include "sources/sensorsource.h"
#include "sources/sourcehub.h"
#include "bench/stallmeter.h"
#include "support/procstatus.h"
#include "ui/mainwindow/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gaugeloft {
namespace {

using test::FakeSysfs;

// Fixed paths, not looked up in PATH: BM_FleetScale skips itself when either is not an executable
// file.
const QString kNodeExporterProgram = QStringLiteral("/usr/bin/prometheus-node-exporter");
const QString kPrometheusProgram = QStringLiteral("/usr/bin/prometheus");

// Unset, unreadable, zero and negative values all give the fallback, so 0 can be had only where
// the fallback is 0, as in ServersNice().
int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Pads to at least three digits: 7 gives "fleet-007", 1000 gives "fleet-1000". The names go
// unescaped into YAML and into a regular expression, so they must stay free of characters special
// to either.
QString TargetName(int i)
{
    return QStringLiteral("fleet-%1").arg(i, 3, 10, QLatin1Char('0'));
}

// One fake machine: a 4-core CPU with coretemp, a Super I/O chip with fans, voltages and
// temperatures, memory, a network card, two disks, RAPL and a thermal zone; one in four is a
// laptop with a battery. Its changing files are rewritten by Move().
class FleetMachine {
public:
    explicit FleetMachine(int index)
        : m_index(index)
    {
        m_tree.AddDevice(QStringLiteral("platform/coretemp.0"), QStringLiteral("bus/platform"));
        m_coretemp = m_tree.AddHwmon(QStringLiteral("hwmon0"), QStringLiteral("coretemp"),
                                     QStringLiteral("platform/coretemp.0"),
                                     {{"temp1_label", "Package id 0\n"},
                                      {"temp2_label", "Core 0\n"},
                                      {"temp3_label", "Core 1\n"},
                                      {"temp4_label", "Core 2\n"},
                                      {"temp5_label", "Core 3\n"}});
        m_tree.AddDevice(QStringLiteral("platform/nct6775.656"), QStringLiteral("bus/platform"));
        m_superIo = m_tree.AddHwmon(QStringLiteral("hwmon1"), QStringLiteral("nct6798"),
                                    QStringLiteral("platform/nct6775.656"),
                                    {{"in0_label", "Vcore\n"},
                                     {"in1_label", "+5V\n"},
                                     {"in2_label", "AVCC\n"},
                                     {"in3_label", "+3.3V\n"},
                                     {"in4_label", "+12V\n"},
                                     {"temp1_label", "SYSTIN\n"},
                                     {"temp2_label", "CPUTIN\n"},
                                     {"temp3_label", "AUXTIN0\n"},
                                     {"pwm1", "128\n"},
                                     {"pwm2", "160\n"}});
        m_tree.AddDisk(QStringLiteral("sda"), {QStringLiteral("sda1")});
        m_tree.AddDisk(QStringLiteral("nvme0n1"), {QStringLiteral("nvme0n1p1")});
        // Indexes 3, 7, 11 and so on. With four exporters that is one laptop, and as the targets
        // are dealt out in turn, a quarter of the fleet.
        if (index % 4 == 3)
            m_tree.AddPowerSupply(QStringLiteral("BAT0"), {{"type", "Battery\n"}, {"status", "Discharging\n"}});
        m_tree.Write(QStringLiteral("sys/class/powercap/intel-rapl:0/name"), "package-0\n");
        m_tree.Write(QStringLiteral("sys/class/powercap/intel-rapl:0/max_energy_range_uj"), "262143328850\n");
        m_tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/type"), "x86_pkg_temp\n");
        m_tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/policy"), "step_wise\n");
        m_tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/mode"), "enabled\n");
        // Move() prepares its files here: in the same tree, so that rename() stays within one
        // filesystem, and outside sys and proc, where the exporter reads.
        m_tree.MakeDir(QStringLiteral("staging"));
        // Step 0 is written straight into place, since the exporter starts only after its machine
        // is complete.
        for (const auto& [path, content] : ChangingFiles(0))
            m_tree.Write(path, content);
    }

    bool IsValid() const { return m_tree.IsValid(); }
    QString Root() const { return m_tree.Root(); }

    // Writes the readings of step `tick`, each file replaced whole (an exporter never reads half of one).
    void Move(int tick)
    {
        for (const auto& [path, content] : ChangingFiles(tick)) {
            const std::string target = m_tree.Path(path).toStdString();
            // mkstemp() fills in the X's, so the path must be a writable copy. It creates the file
            // readable by its owner alone, which is enough as the exporters run as the same user.
            std::string staged = m_tree.Path(QStringLiteral("staging/fileXXXXXX")).toStdString();
            const int fd = ::mkstemp(staged.data());
            // A file that cannot be staged is left out of this step; its old reading stays until
            // the next one.
            if (fd < 0)
                continue;
            const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
            ::close(fd);
            // rename() swaps the new file in at once. After a short write or a failed rename the
            // staged file is removed and the target keeps its last content.
            if (!written || ::rename(staged.c_str(), target.c_str()) != 0)
                ::unlink(staged.c_str());
        }
    }

private:
    // Everything is worked out from the step and the machine's index, with no state kept: counters
    // grow in proportion to `tick`, gauges follow `wave`. Paths are relative to the fake root.
    std::vector<std::pair<QString, QByteArray>> ChangingFiles(int tick) const
    {
        const auto n = [](qint64 v) { return QByteArray::number(v); };
        // Machine 2 at step 15 gives (15 + 6) % 20 = 1. The offset of 3 per machine keeps
        // neighbouring machines from falling back to 0 on the same step.
        const int wave = (tick + m_index * 3) % 20; // 0..19, a slow saw per machine
        std::vector<std::pair<QString, QByteArray>> files;
        // Thousandths of a degree, as hwmon has them: the package reads 40500 (40.5 degrees) at
        // wave 0 and 59500 at wave 19.
        for (int t = 1; t <= 5; ++t)
            files.emplace_back(m_coretemp + QStringLiteral("/temp%1_input").arg(t), n(40000 + wave * 1000 + t * 500) + '\n');
        for (int f = 1; f <= 3; ++f)
            files.emplace_back(m_superIo + QStringLiteral("/fan%1_input").arg(f), n(800 + f * 200 + wave * 10) + '\n');
        // Millivolts, from 1000 for in0 to 3800 for in4 plus the wave. The labels, such as "+12V",
        // play no part in the values.
        for (int v = 0; v <= 4; ++v)
            files.emplace_back(m_superIo + QStringLiteral("/in%1_input").arg(v), n(1000 + v * 700 + wave) + '\n');
        for (int t = 1; t <= 3; ++t)
            files.emplace_back(m_superIo + QStringLiteral("/temp%1_input").arg(t), n(30000 + t * 2000 + wave * 250) + '\n');
        // CPU times in USER_HZ, every core busier on every step
        QByteArray stat;
        // The total line is about the sum of the four cores: user 4 x 1/3, system 4 x 1/4, idle 4
        // x 2. At step 3, `ticks` is 300, so the total has 400, 300 and 2400, and core 0 has 100,
        // 75 and 600.
        const qint64 ticks = qint64(tick) * 100;
        stat += "cpu  " + n(ticks * 4 / 3) + " 0 " + n(ticks) + ' ' + n(ticks * 8) + " 10 0 0 0 0 0\n";
        for (int core = 0; core < 4; ++core)
            stat += "cpu" + n(core) + ' ' + n(ticks / 3 + core) + " 0 " + n(ticks / 4) + ' ' + n(ticks * 2) + " 2 0 0 0 0 0\n";
        files.emplace_back(QStringLiteral("proc/stat"), stat);
        // Available memory climbs from 6000000 to 7900000 kB of 16000000, so the used share falls
        // from 62.5 % to about 50.6 % and then jumps back.
        files.emplace_back(QStringLiteral("proc/meminfo"), "MemTotal: 16000000 kB\nMemFree: 2000000 kB\nMemAvailable: "
                                                               + n(6000000 + wave * 100000) + " kB\nSwapTotal: 2000000 kB\n"
                                                               + "SwapFree: 1900000 kB\n");
        // Byte counters: a step adds 125000 received and 25000 sent, which at one step a second is
        // 1 Mbit/s and 200 kbit/s.
        files.emplace_back(QStringLiteral("proc/net/dev"),
                           "Inter-|   Receive |  Transmit\n face |bytes packets errs drop fifo frame compressed "
                           "multicast|bytes\n  eth0: "
                               + n(qint64(tick) * 125000) + " 10 0 0 0 0 0 0 " + n(qint64(tick) * 25000)
                               + " 5 0 0 0 0 0 0\n");
        // The growing fields are sectors read, sectors written and milliseconds busy. With sectors
        // of 512 bytes, sda reads 102400 bytes and writes 204800 in a step, and is busy for 30 ms
        // of it, or 3 %.
        files.emplace_back(QStringLiteral("proc/diskstats"),
                           " 8 0 sda 10 0 " + n(qint64(tick) * 200) + " 1 20 0 " + n(qint64(tick) * 400) + " 2 0 "
                               + n(qint64(tick) * 30) + " 3 0 0 0 0\n 259 0 nvme0n1 10 0 " + n(qint64(tick) * 2000)
                               + " 1 20 0 " + n(qint64(tick) * 1000) + " 2 0 " + n(qint64(tick) * 50) + " 3 0 0 0 0\n");
        // Microjoules: 15000000 more in each one-second step reads as 15 W. The counter stays
        // below max_energy_range_uj for 17476 steps, nearly five hours.
        files.emplace_back(QStringLiteral("sys/class/powercap/intel-rapl:0/energy_uj"), n(qint64(tick) * 15000000) + '\n');
        files.emplace_back(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), n(45000 + wave * 1000) + '\n');
        // The same test as in the constructor, which creates BAT0 for these machines only. The
        // charge runs from 90 down to 71.
        if (m_index % 4 == 3)
            files.emplace_back(QStringLiteral("sys/class/power_supply/BAT0/capacity"), n(90 - wave) + '\n');
        return files;
    }

    int m_index;
    FakeSysfs m_tree;
    // This and m_superIo hold the folders AddHwmon() returned; ChangingFiles() appends the names
    // of the input files to them.
    QString m_coretemp;
    QString m_superIo;
};

// A thread that moves every machine's readings once a second and counts its own CPU time.
class ReadingMover {
public:
    explicit ReadingMover(std::vector<std::unique_ptr<FleetMachine>>& machines)
        : m_machines(machines)
        , m_thread([this] { Run(); })
    {
    }
    ~ReadingMover()
    {
        {
            // Set under the mutex, so the change cannot fall between the thread's test of the flag
            // and its going to sleep, where the wake-up would be lost. Taking the lock also waits
            // for a step in progress to end.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The thread's total since it began, as noted at the end of its last step. Callers take the
    // difference of two readings.
    double CpuSeconds() const { return double(m_cpuNs.load()) / 1e9; }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        // wait_for() gives false when the second runs out, which runs a step, and true once
        // m_stopping is set, which ends the loop. Steps begin at 1 because the constructor of each
        // machine wrote step 0. The lock is held while the files are written and let go during the
        // wait.
        for (int tick = 1; !m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; }); ++tick) {
            for (auto& machine : m_machines)
                machine->Move(tick);
            timespec now {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            m_cpuNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        }
    }

    // The thread walks this vector without a lock on it, so it must be filled before the mover
    // starts, stay unchanged while it runs and outlive it.
    std::vector<std::unique_ptr<FleetMachine>>& m_machines;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Atomic because the benchmark's thread reads it while the mover writes it, without taking the
    // mutex.
    std::atomic<qint64> m_cpuNs = 0;
    // Declared last: members are initialised in this order, and the thread uses the mutex, the
    // flag and the counter as soon as it starts.
    std::thread m_thread;
};

// A blocking GET of http://127.0.0.1:<port><target>: the body of a 200 answer, or nothing.
std::optional<QByteArray> LocalGet(quint16 port, const QByteArray& target, int timeoutMs = 3000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // Seconds and microseconds: 1250 ms becomes {1, 250000}. The limit holds for each wait on the
    // socket, not for the whole call, so a long answer that keeps coming may take longer.
    timeval timeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 keeps the server from sending the body in chunks, and closing the connection
        // marks its end, so the loop below can read to the end of the stream without looking at a
        // length.
        const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::write(fd, request.constData(), std::size_t(request.size())) == request.size()) {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, n);
        }
    }
    ::close(fd);
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    // In "HTTP/1.0 200 OK" the version takes the first 8 characters, so the status with its two
    // spaces stands at index 8. Every other status, a redirect included, counts as no answer.
    if (headerEnd < 0 || !answer.startsWith("HTTP/1.") || answer.mid(8, 5) != " 200 ")
        return std::nullopt;
    return answer.mid(headerEnd + 4);
}

// A port nobody listens on at the moment, on 127.0.0.1.
quint16 FreeLocalPort()
{
    // Binding to port 0 lets the kernel pick a free port, and getsockname() tells which. The
    // socket is closed before the server starts, so another process may take the port in between;
    // Start() tries again with a new one. A failure gives 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// How many steps of niceness the servers run below the benchmark (GAUGELOFT_FLEET_SERVERS_NICE,
// 0 to 19; none by default). 19 stands for servers on machines of their own: they take only the
// cores the window leaves them.
int ServersNice()
{
    // Larger values are cut to 19, the highest niceness Linux has.
    return std::min(EnvInt("GAUGELOFT_FLEET_SERVERS_NICE", 0), 19);
}

// One server process on 127.0.0.1, killed (and waited for) on destruction.
class LocalServer {
public:
    LocalServer() = default;
    ~LocalServer() { Stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool IsRunning() const { return m_process && m_process->state() == QProcess::Running; }
    const QString& Error() const { return m_error; }
    quint16 Port() const { return m_port; }
    QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

protected:
    // Starts `program` on a free port (%1 in `arguments`) and waits until `readyPath` answers 200.
    bool Start(const QString& program, const QStringList& arguments, const QByteArray& readyPath, int timeoutMs)
    {
        // Each try takes a new port, in case the last one was taken before the server could bind
        // it. The constructors that call this drop the result, and their users ask IsRunning() and
        // Error() instead.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Stop();
            m_port = FreeLocalPort();
            QStringList args;
            // replace() leaves arguments without a %1 as they are, where arg() would warn about
            // each of them.
            for (const QString& a : arguments)
                args << QString(a).replace(QLatin1String("%1"), QString::number(m_port));
            m_process = std::make_unique<QProcess>();
            // Puts stderr into the same stream, so that the error text below can quote what the
            // server logged.
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            // Runs in the child between fork and exec, so the server starts with the lower
            // priority and the benchmark keeps its own.
            if (const int nice = ServersNice(); nice > 0)
                m_process->setChildProcessModifier([nice] { (void)::nice(nice); });
            m_process->start(program, args);
            // No second try here: a program that cannot be started at all would not start on
            // another port either.
            if (!m_process->waitForStarted(5000)) {
                m_error = program + QStringLiteral(": ") + m_process->errorString();
                return false;
            }
            const QDeadlineTimer deadline(timeoutMs);
            while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
                if (LocalGet(m_port, readyPath, 1000))
                    return true;
                // A pause between two tries that also lets QProcess notice an exit: no event loop
                // runs here, so without it state() would go on saying Running after a crash.
                m_process->waitForFinished(100);
            }
            m_error = program + QStringLiteral(" did not answer:\n")
                + QString::fromLocal8Bit(m_process->readAll().right(2000));
        }
        Stop();
        return false;
    }
    // Does nothing without a process. Otherwise it kills and then waits up to 5 s, so that the
    // process is normally gone before its QProcess object is.
    void Stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    QString m_error;

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// A node exporter over a fake machine's <root>/sys and <root>/proc, with the collectors that give sensors.
class NodeExporter : public LocalServer {
public:
    explicit NodeExporter(const QString& root)
    {
        // The default collectors are switched off, so each one wanted is named. Without netlink
        // the netdev collector reads proc/net/dev of the fake tree; with it, it would ask the
        // kernel and report this computer's real interfaces. Readiness is tested on /metrics
        // itself, so the first good answer shows that the collectors can be scraped.
        Start(kNodeExporterProgram,
              {QStringLiteral("--web.listen-address=127.0.0.1:%1"), QStringLiteral("--path.sysfs=") + root + QStringLiteral("/sys"),
               QStringLiteral("--path.procfs=") + root + QStringLiteral("/proc"),
               QStringLiteral("--collector.disable-defaults"), QStringLiteral("--collector.hwmon"),
               QStringLiteral("--collector.cpu"), QStringLiteral("--collector.meminfo"),
               QStringLiteral("--collector.netdev"), QStringLiteral("--no-collector.netdev.netlink"),
               QStringLiteral("--collector.diskstats"), QStringLiteral("--collector.uname"),
               QStringLiteral("--collector.powersupplyclass"), QStringLiteral("--collector.rapl"),
               QStringLiteral("--collector.thermal_zone")},
              "/metrics", 10000);
    }
};

// Prometheus scraping `targets` names every 5 s, each rewritten to one of the exporters in turn.
class FleetPrometheus : public LocalServer {
public:
    FleetPrometheus(int targets, const QStringList& exporters)
        : m_targets(targets)
    {
        QByteArray config = "global:\n  scrape_interval: 5s\n  scrape_timeout: 4s\n"
                            "scrape_configs:\n  - job_name: node\n    static_configs:\n      - targets: [";
        // These names are not looked up: the rules below replace each address with an exporter's
        // before the scrape.
        for (int i = 0; i < targets; ++i)
            config += (i ? ", \"" : "\"") + TargetName(i).toLatin1() + ":9100\"";
        // Rules run in order, so the name must be copied to `instance` before __address__ changes.
        // The other way round, all targets of one exporter would carry the same labels and fall
        // together into one.
        config += "]\n    relabel_configs:\n      - source_labels: [__address__]\n        target_label: instance\n";
        for (qsizetype e = 0; e < exporters.size(); ++e) {
            QByteArray names;
            // Deals the names out in turn: with 500 targets and 4 exporters, the second gets
            // fleet-001, fleet-005 and so on to fleet-497, 125 in all.
            for (int i = int(e); i < targets; i += int(exporters.size()))
                names += (names.isEmpty() ? "" : "|") + TargetName(i).toLatin1();
            // Prometheus matches the whole value, so fleet-100 does not also catch fleet-1000.
            // Once rewritten, an address no longer fits the rules of the later exporters. With
            // more exporters than targets the list of names is empty and matches no target.
            config += "      - source_labels: [__address__]\n        regex: '(" + names + "):9100'\n"
                      "        target_label: __address__\n        replacement: '" + exporters[e].toLatin1() + "'\n";
        }
        // The uname collector reports the real computer, so every target would have the same
        // nodename. Name and instance are joined with ';', Prometheus's default separator:
        // "node_uname_info;fleet-007:9100" sets nodename to "fleet-007", and other metrics do not
        // match and stay as they are.
        config += "    metric_relabel_configs:\n      - source_labels: [__name__, instance]\n"
                  "        regex: 'node_uname_info;(.+):9100'\n        target_label: nodename\n"
                  "        replacement: '$1'\n";
        QFile file(m_dir.filePath(QStringLiteral("prometheus.yml")));
        if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
            m_error = QStringLiteral("cannot write the configuration");
            return;
        }
        // Writes out QFile's buffer, which the server could otherwise find missing when it opens
        // the file.
        file.close();
        Start(kPrometheusProgram,
              {QStringLiteral("--config.file=") + file.fileName(),
               QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
               QStringLiteral("--web.listen-address=127.0.0.1:%1")},
              "/-/ready", 30000);
    }
    // The base class would stop the server too, but only after m_dir is destroyed. Stopping here
    // ends it before its configuration and data folder are removed.
    ~FleetPrometheus() { Stop(); }

    QString Root() const { return QStringLiteral("http://") + Address() + u'/'; }

    // How many targets answered their last scrape; -1 when the server does not say.
    int TargetsUp() const
    {
        sources::PromSamples samples;
        if (const auto answer = LocalGet(Port(), "/api/v1/query?query=" + QUrl::toPercentEncoding(QStringLiteral("count(up == 1)")));
            answer && sources::ReadPromQueryAnswer(*answer, samples)) {
            // count() over no series gives an empty result and not a 0, so an empty answer means
            // that no target is up.
            return samples.empty() ? 0 : int(samples[0].value);
        }
        return -1;
    }

    bool WaitForAllTargets(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && IsRunning()) {
            if (TargetsUp() == m_targets)
                return true;
            QThread::msleep(500);
        }
        // Asks the server once more, so the number may be newer than the one the loop last saw,
        // and is -1 when the server does not answer.
        m_error = QStringLiteral("only %1 of %2 targets were up in time").arg(TargetsUp()).arg(m_targets);
        return false;
    }

private:
    QTemporaryDir m_dir;
    int m_targets = 0;
};

// An item of hardware without a parent whose identifier has the fleet's prefix. Nodes without
// data, sensors and the parts inside a machine do not count.
bool IsComputer(const TreeNode* node)
{
    const TSensorData* data = node->Data();
    return data && !data->IsSensor && data->Parent.isEmpty() && data->Identifier.startsWith(sources::kFleetIdPrefix);
}

// The fleet's machines the tree shows: top-level items, or items of a top-level group.
int ComputersShown(const HardwareTree& tree)
{
    // Each test adds 0 or 1. Looking at two levels covers both layouts without walking the sensors
    // below every machine, which matters as this runs repeatedly on the window's thread while the
    // tree fills.
    int count = 0;
    for (int row = 0; row < tree.TopLevelCount(); ++row) {
        const TreeNode* top = tree.TopLevel(row);
        count += IsComputer(top);
        for (int child = 0; child < top->ChildCount(); ++child)
            count += IsComputer(top->Child(child));
    }
    return count;
}

// The tree's top level with the first items below each, e.g. "Mainboard (500 below: fleet-000, ...)".
QString TreeShape(const HardwareTree& tree)
{
    QStringList parts;
    for (int row = 0; row < tree.TopLevelCount(); ++row) {
        const TreeNode* top = tree.TopLevel(row);
        QStringList first;
        for (int child = 0; child < std::min(3, top->ChildCount()); ++child)
            first << top->Child(child)->Text();
        parts << QStringLiteral("%1 (%2 below: %3, ...)").arg(top->Text()).arg(top->ChildCount()).arg(first.join(u", "));
    }
    return parts.join(QStringLiteral("; "));
}

// User and system time of all threads of this process, the mover's included, which is why callers
// subtract that. Child processes are not in RUSAGE_SELF.
double ProcessCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::MeasureStalls;
using bench::Stalls;

// Runs the event loop for `ms` with nothing of the benchmark's own on the window's thread.
void RunFor(int ms)
{
    // The loop sleeps between events, so the wait itself adds next to no CPU time to the period
    // being measured.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_FleetScale(benchmark::State& state)
{
    const int targets = EnvInt("GAUGELOFT_FLEET_TARGETS", 500);
    const int exporterCount = EnvInt("GAUGELOFT_FLEET_EXPORTERS", 4);
    const int steadyMs = EnvInt("GAUGELOFT_FLEET_STEADY_S", 60) * 1000;
    if (!QFileInfo(kNodeExporterProgram).isExecutable() || !QFileInfo(kPrometheusProgram).isExecutable()) {
        state.SkipWithError("prometheus or prometheus-node-exporter is not installed");
        return;
    }

    // The order of the locals matters, as they are destroyed in reverse: the window and its
    // provider go before the server, then the mover stops, then the exporters, and last the
    // machines whose folders they read. The early returns below rely on it too.
    std::vector<std::unique_ptr<FleetMachine>> machines;
    std::vector<std::unique_ptr<NodeExporter>> exporters;
    QStringList addresses;
    for (int e = 0; e < exporterCount; ++e) {
        machines.push_back(std::make_unique<FleetMachine>(e));
        if (!machines.back()->IsValid()) {
            state.SkipWithError("cannot make a fake machine's folder");
            return;
        }
        exporters.push_back(std::make_unique<NodeExporter>(machines.back()->Root()));
        if (!exporters.back()->IsRunning()) {
            state.SkipWithError(exporters.back()->Error().toStdString().c_str());
            return;
        }
        addresses << exporters.back()->Address();
    }
    ReadingMover mover(machines);
    FleetPrometheus server(targets, addresses);
    if (!server.IsRunning()) {
        state.SkipWithError(server.Error().toStdString().c_str());
        return;
    }
    QElapsedTimer serverClock;
    serverClock.start();
    // Waiting here keeps the servers' warm-up out of the time to a full tree: when the window
    // starts polling, the server has scraped every target.
    if (!server.WaitForAllTargets(120000)) {
        state.SkipWithError(server.Error().toStdString().c_str());
        return;
    }
    std::printf("fleet: %d targets over %d exporters up after %.1f s; server %s\n", targets, exporterCount,
                double(serverClock.elapsed()) / 1000, qPrintable(server.Root()));
    std::fflush(stdout);

    NumberLocale::SetCurrent(NumberLocale {});
    QTemporaryDir folder;
    // Plain options and not FromEnvironment(), which the program itself uses, so that the caller's
    // environment does not choose the source.
    sources::LinuxSourceHub hub(sources::SourceHubOptions {});
    ProviderState provider(hub);
    const int prometheusProvider = 2;
    provider.SetProviderAddress(prometheusProvider, server.Root());
    provider.SetupProvider(prometheusProvider);
    SystemDesktop desktop;
    // Taken after the servers and the provider are set up and before the window exists; the report
    // shows it beside the final figures.
    const long baseKb = testing::ProcStatusKb("VmRSS");
    // Set just for the window's constructor, so that the dashboard starts with 16 tiles, and
    // removed at once so that nothing started later inherits it.
    qputenv("GAUGELOFT_DEMO_TILES", "16");
    TMainForm window(provider, desktop);
    qunsetenv("GAUGELOFT_DEMO_TILES");
    // Points the dashboard at the temporary folder, away from the user's own file.
    window.SetDashboardLocation({folder.filePath(QStringLiteral("gaugeloft")), QStringLiteral("BENCH"),
                                 folder.filePath(QStringLiteral("config")), true});
    window.resize(1200, 900);
    window.show();

    // Declared outside the loop because the counters and the report read them after it. With one
    // iteration they hold the figures of that single run.
    Stalls fill;
    double fullTreeS = 0, fillCpu = 0, stallCpuPerMin = 0, cpuPerMin = 0, moverCpu = 0;
    Stalls steady;
    long rssKb = 0, hwmKb = 0;
    int shown = 0;
    for (auto _ : state) {
        const double cpuAtStart = ProcessCpuSeconds();
        const double moverAtStart = mover.CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        window.Timers().StartPollTimer();
        QElapsedTimer lastCount;
        lastCount.start();
        // Runs for up to three minutes and ends early once every target is shown. The tree is
        // counted at most every 100 ms, however often the condition is asked, so that the counting
        // itself adds little to the stalls being measured.
        fill = MeasureStalls(180000, [&] {
            if (lastCount.elapsed() < 100)
                return false;
            lastCount.restart();
            return ComputersShown(window.Tree()) >= targets;
        });
        // When the limit runs out first, this is the time spent waiting and not the time to a full
        // tree; `shown` is then below `targets`.
        fullTreeS = double(clock.elapsed()) / 1000;
        // The mover's share is the difference of its own counter over the same span, as the
        // process total includes that thread.
        fillCpu = ProcessCpuSeconds() - cpuAtStart - (mover.CpuSeconds() - moverAtStart);
        shown = ComputersShown(window.Tree());
        std::printf("fleet: %d computers shown after %.1f s, %d nodes; the tree's top level: %s\n", shown, fullTreeS,
                    window.Tree().NodeCount(), qPrintable(TreeShape(window.Tree())));
        std::fflush(stdout);

        // steady, with the 2 ms timer noting the stalls
        double cpu = ProcessCpuSeconds();
        double moved = mover.CpuSeconds();
        steady = MeasureStalls(steadyMs);
        // Scaled to a minute: 0.2 s of CPU over a period of 30000 ms gives 0.2 x 60000 / 30000 =
        // 0.4.
        stallCpuPerMin = (ProcessCpuSeconds() - cpu - (mover.CpuSeconds() - moved)) * 60000 / steadyMs;

        // steady, with nothing of ours on the window's thread: the CPU it costs
        cpu = ProcessCpuSeconds();
        moved = mover.CpuSeconds();
        RunFor(steadyMs);
        // Kept apart from the sum because the report names it as the part left out.
        moverCpu = mover.CpuSeconds() - moved;
        cpuPerMin = (ProcessCpuSeconds() - cpu - moverCpu) * 60000 / steadyMs;
        // VmRSS is the memory resident now. VmHWM is the peak since the process began, so it also
        // covers the setup and the filling of the tree.
        rssKb = testing::ProcStatusKb("VmRSS");
        hwmKb = testing::ProcStatusKb("VmHWM");
    }
    state.counters["computers"] = shown;
    state.counters["full_tree_s"] = fullTreeS;
    state.counters["fill_stall_ms"] = fill.longestMs;
    state.counters["stall_ms"] = steady.longestMs;
    state.counters["stalls_over_16ms"] = steady.over16;
    state.counters["control_stall_ms"] = steady.controlMs;
    state.counters["busiest_ms"] = steady.busiestMs;
    state.counters["cpu_s_per_min"] = cpuPerMin;
    state.counters["rss_MB"] = double(rssKb) / 1024;
    state.counters["hwm_MB"] = double(hwmKb) / 1024;

    // A missed goal is printed but does not fail the benchmark.
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    const double rssMb = double(rssKb) / 1024;
    const double hwmMb = double(hwmKb) / 1024;
    // Format and arguments are matched by position alone, so a new figure has to go into both at
    // the same place. The text behind qPrintable() is a temporary that lives until printf()
    // returns. The memory goal is held against the larger of the present and the peak figure.
    std::printf("\nFleet at scale: %d targets (%d node exporters), scraped every 5 s, polled every second%s\n"
                "  computers shown              %d of %d\n"
                "  start to full tree           %.1f s (CPU %.1f s; longest stall meanwhile %.0f ms: ran %.1f ms, waited %.1f ms"
                " for a core)\n"
                "  longest stall, steady %2d s   %.1f ms   goal <= 16 ms: %s (%d stalls over 16 ms, %d over 50 ms;"
                " a thread that only sleeps was kept up to %.1f ms meanwhile, %d times over 16 ms)\n"
                "  the window's own work         at most %.1f ms between two pings (%d times over 16 ms); in the"
                " longest stall it ran %.1f ms and waited %.1f ms for a core\n"
                "  CPU per minute, steady       %.2f s    goal < 0.5 s: %s (%.2f s with the 2 ms timer;"
                " %.3f s of the reading mover left out)\n"
                "  resident memory              VmRSS %.0f MB, VmHWM %.0f MB (%.0f MB before the window)"
                "   goal < 200 MB: %s\n",
                targets, exporterCount,
                ServersNice() > 0 ? qPrintable(QStringLiteral("; the servers %1 steps nicer than the window").arg(ServersNice())) : "",
                shown, targets, fullTreeS, fillCpu, fill.longestMs, fill.longestRanMs, fill.longestWaitedMs, steadyMs / 1000, steady.longestMs,
                verdict(steady.longestMs <= 16), steady.over16, steady.over50, steady.controlMs, steady.controlOver16, steady.busiestMs, steady.busyOver16, steady.longestRanMs, steady.longestWaitedMs, cpuPerMin, verdict(cpuPerMin < 0.5), stallCpuPerMin, moverCpu,
                rssMb, hwmMb, double(baseKb) / 1024, verdict(std::max(rssMb, hwmMb) < 200));
    // after the figures, so that its memory counts in none of them
    const QUrl query = sources::PromQueryUrl(QUrl(server.Root()));
    // LocalGet() takes the path and query of a request, not a whole address, so the two parts are
    // joined here. They are fully encoded because they go into the request line as they are.
    if (const auto answer = LocalGet(server.Port(), query.path(QUrl::FullyEncoded).toLatin1() + '?'
                                                        + query.query(QUrl::FullyEncoded).toLatin1(), 10000)) {
        sources::PromSamples samples;
        sources::ReadPromQueryAnswer(*answer, samples);
        // Uncompressed because LocalGet() sends no Accept-Encoding header.
        std::printf("  the answer to one poll's query: %.1f MB uncompressed, %zu series\n", double(answer->size()) / 1e6,
                    std::size_t(samples.size()));
        // and to a query for news only, a second and a quarter after the last (the server's now,
        // from a query of its time)
        qint64 evaluatedMs = 0;
        // The sample's timestamp is the moment the server evaluated the query, so the start of the
        // next one follows the server's clock and not this process's.
        const QByteArray now = "/api/v1/query?query=" + QUrl::toPercentEncoding(QStringLiteral("vector(time())"));
        if (const auto time = LocalGet(server.Port(), now, 10000); time && sources::ReadPromQueryAnswer(*time, samples) && !samples.empty())
            evaluatedMs = samples.front().timestampMs.value_or(0);
        // Milliseconds to seconds, 1.25 s back: an evaluation at 1000250 ms asks for what is newer
        // than 999.0 s.
        const QUrl news = sources::PromQueryUrl(QUrl(server.Root()), double(evaluatedMs - 1250) / 1000.0);
        if (const auto newsAnswer = LocalGet(server.Port(), news.path(QUrl::FullyEncoded).toLatin1() + '?'
                                                                + news.query(QUrl::FullyEncoded).toLatin1(), 10000)) {
            sources::ReadPromQueryAnswer(*newsAnswer, samples);
            std::printf("  to a query for news only:    %.1f MB, %zu series\n", double(newsAnswer->size()) / 1e6,
                        std::size_t(samples.size()));
        }
    }
    std::fflush(stdout);
}
// One iteration only: a second would begin with the tree already full, and its time to a full tree
// would mean nothing.
BENCHMARK(BM_FleetScale)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace gaugeloft
