// The window over a remote source with a large answer: the real main window polls a
// Prometheus or Libre Hardware Monitor server on 127.0.0.1 once a second, offscreen, while a
// 2 ms timer on the window's thread notes how long the thread was kept from it. Reported per
// size: the longest stall (and how late a thread that only sleeps woke meanwhile), the time
// from start to a full tree, and resident memory when the large answers come and after they
// shrank to a small one.
//
// The server runs on a thread of its own and answers every request with the next of two
// bodies of the same shape (every value changed between them).

#include "platform/numberformat.h"
#include "sensors/provider.h"
#include "sensors/providertable.h"
#include "sources/sourcehub.h"
#include "bench/stallmeter.h"
#include "support/procstatus.h"
#include "ui/mainwindow/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace gaugeloft {
namespace {

// A blocking HTTP server on 127.0.0.1: every request gets the next body, then the connection closes.
class BodyServer {
public:
    BodyServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_socket, 8);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~BodyServer()
    {
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    void SetBodies(QByteArray a, QByteArray b)
    {
        const std::lock_guard lock(m_mutex);
        m_bodies[0] = std::move(a);
        m_bodies[1] = std::move(b);
    }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    void Serve()
    {
        while (!m_stopping) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            char buffer[4096];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                head.append(buffer, std::size_t(n));
            }
            QByteArray body;
            {
                const std::lock_guard lock(m_mutex);
                body = m_bodies[m_turn ^= 1];
            }
            const QByteArray answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n = ::write(client, answer.constData() + sent, std::size_t(answer.size() - sent));
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(client);
        }
    }

    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    QByteArray m_bodies[2];
    int m_turn = 0;
};

// A node exporter's page of `series` temperatures, 100 to a chip, every value moved by `shift`.
QByteArray MetricsPage(int series, double shift)
{
    QByteArray page;
    page.reserve(qsizetype(series) * 80);
    for (int i = 0; i < series; ++i) {
        const QByteArray chip = "platform_nct6775_" + QByteArray::number(i / 100);
        if (i % 100 == 0)
            page += "node_hwmon_chip_names{chip=\"" + chip + "\",chip_name=\"nct6798\"} 1\n";
        page += "node_hwmon_temp_celsius{chip=\"" + chip + "\",sensor=\"temp" + QByteArray::number(i % 100 + 1)
                + "\"} " + QByteArray::number(30 + (i % 50) + shift, 'f', 1) + '\n';
    }
    return page;
}

// A Prometheus server's answer: `series` temperatures of machines of 100 each.
QByteArray QueryAnswer(int series, double shift)
{
    QByteArray json = R"({"status":"success","data":{"resultType":"vector","result":[)";
    json.reserve(qsizetype(series) * 190);
    for (int i = 0; i < series; ++i) {
        if (i)
            json += ',';
        json += R"({"metric":{"__name__":"node_hwmon_temp_celsius","chip":"platform_nct6775_656","sensor":"temp)"
                + QByteArray::number(i % 100 + 1) + R"(","instance":"node)" + QByteArray::number(i / 100)
                + R"(:9100","job":"node"},"value":[1700000000.000,")" + QByteArray::number(30 + (i % 50) + shift, 'f', 1)
                + "\"]}";
    }
    return json + "]}}";
}

// Libre Hardware Monitor's data.json: `sensors` temperatures, 100 to a hardware item.
QByteArray LhmDocument(int sensors, double shift)
{
    QByteArray json = R"({"id":0,"Text":"Sensor","Children":[{"id":1,"Text":"HOST","Children":[)";
    json.reserve(qsizetype(sensors) * 160);
    for (int h = 0; h * 100 < sensors; ++h) {
        if (h)
            json += ',';
        const QByteArray hw = "/lpc/nct6798d/" + QByteArray::number(h);
        json += R"({"id":2,"Text":"Chip )" + QByteArray::number(h) + R"(","HardwareId":")" + hw
                + R"(","ImageURL":"images_icon/chip.png","Children":[{"id":3,"Text":"Temperatures","Children":[)";
        for (int s = 0; s < 100 && h * 100 + s < sensors; ++s) {
            if (s)
                json += ',';
            const QByteArray value = QByteArray::number(30 + s % 50 + shift, 'f', 1);
            json += R"({"id":4,"Text":"Temperature #)" + QByteArray::number(s + 1) + R"(","SensorId":")" + hw
                    + "/temperature/" + QByteArray::number(s) + R"(","Type":"Temperature","RawValue":)" + value
                    + R"(,"Value":")" + value + R"( °C","Children":[]})";
        }
        json += "]}]}";
    }
    return json + "]}]}";
}

enum Kind { Page, Query, Lhm };

void BM_RemoteWindowStall(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const int size = int(state.range(1));
    const auto body = [&](int n, double shift) {
        return kind == Page ? MetricsPage(n, shift) : kind == Query ? QueryAnswer(n, shift) : LhmDocument(n, shift);
    };
    BodyServer server;
    server.SetBodies(body(size, 0), body(size, 0.5));
    const int providerIndex = kind == Lhm ? 1 : 2;

    NumberLocale::SetCurrent(NumberLocale {});
    QTemporaryDir folder;
    sources::LinuxSourceHub hub(sources::SourceHubOptions {});
    ProviderState provider(hub);
    provider.SetProviderAddress(providerIndex, server.Root() + (kind == Page ? QStringLiteral("metrics") : QString()));
    provider.SetupProvider(providerIndex);
    SystemDesktop desktop;
    const long baseKb = testing::ProcStatusKb("VmRSS");
    qputenv("GAUGELOFT_DEMO_TILES", "16");
    TMainForm window(provider, desktop);
    qunsetenv("GAUGELOFT_DEMO_TILES");
    window.SetDashboardLocation({folder.filePath(QStringLiteral("gaugeloft")), QStringLiteral("BENCH"),
                                 folder.filePath(QStringLiteral("config")), true});
    window.resize(1200, 900);
    window.show();
    window.Timers().StartPollTimer();

    bench::Stalls stall;
    double fullTreeMs = 0;
    long largeKb = 0;
    long shrunkKb = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        stall = bench::MeasureStalls(60000, [&] { return window.Tree().TopLevelCount() > 0; });
        fullTreeMs = double(clock.elapsed());
        const bench::Stalls steady = bench::MeasureStalls(6000);  // polls with every value changed
        stall.longestMs = std::max(stall.longestMs, steady.longestMs);
        stall.controlMs = std::max(stall.controlMs, steady.controlMs);
        stall.busiestMs = std::max(stall.busiestMs, steady.busiestMs);
        largeKb = testing::ProcStatusKb("VmRSS");
        server.SetBodies(body(100, 0), body(100, 0.5));
        bench::MeasureStalls(4000);
        shrunkKb = testing::ProcStatusKb("VmRSS");
    }
    state.counters["stall_ms"] = stall.longestMs;
    state.counters["control_ms"] = stall.controlMs;
    state.counters["busiest_ms"] = stall.busiestMs;
    state.counters["full_tree_ms"] = fullTreeMs;
    state.counters["base_MB"] = double(baseKb) / 1024;
    state.counters["large_MB"] = double(largeKb) / 1024;
    state.counters["shrunk_MB"] = double(shrunkKb) / 1024;
}
BENCHMARK(BM_RemoteWindowStall)
    ->ArgNames({"kind", "size"})
    ->Args({Page, 10000})
    ->Args({Page, 30000})
    ->Args({Page, 100000})
    ->Args({Page, 190000})
    ->Args({Query, 80000})
    ->Args({Lhm, 65000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace gaugeloft
