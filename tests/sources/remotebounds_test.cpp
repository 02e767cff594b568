// Remote sources against servers that misbehave in the ways that cost memory or hang a
// request: every reply stays bounded in bytes and time, and the source heals by itself once
// the server answers well again.

#include "sources/prometheusreader.h"
#include "sources/remotesource.h"
#include "support/procstatus.h"
#include "support/scriptedhttp.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace gaugeloft::sources {
namespace {

using testing::ProcStatusKb;
using testing::ScriptedHttpServer;
using Mode = ScriptedHttpServer::Mode;

QByteArray Fixture(const QString& path)
{
    QFile file(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the peak of ProcStatusKb("VmHWM") anew from the resident memory now.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;  // the sanitizer keeps freed memory in quarantine
#else
constexpr bool kMeasuresMemory = true;
#endif

struct Provider {
    const char* what;
    const char* fixture;
    const char* path;  // beside the server's root
    std::function<std::unique_ptr<RemoteReader>()> reader;
};

const Provider kProviders[] = {
    {"data.json", "lhm/data-new.json", "", [] { return std::make_unique<LhmRemoteReader>(); }},
    {"a node exporter's page", "prometheus/metrics-1.txt", "metrics",
     [] { return std::make_unique<PrometheusRemoteReader>(); }},
    {"a Prometheus server", "prometheus/query.json", "", [] { return std::make_unique<PrometheusRemoteReader>(); }},
};

struct Misbehaviour {
    const char* what;
    Mode mode;
};

const Misbehaviour kMisbehaviours[] = {
    {"an endless chunked body", Mode::StreamChunked},
    {"an endless body without length", Mode::StreamHuge},
    {"a byte a second", Mode::Trickle},
    {"more than the announced length", Mode::LyingLength},
    {"closed in the middle of the body", Mode::ClosedMidBody},
};

RemoteLimits TestLimits()
{
    RemoteLimits limits;
    limits.staleAfterMs = 4000;
    limits.requestTimeoutMs = 1000;
    limits.mostBytes = 2 * 1024 * 1024;
    return limits;
}

// One poll of the window: both classes asked; true when both were answered.
bool Poll(RemoteSource& source)
{
    SourceObjectSet hardware, sensors;
    return source.Enumerate(kHardwareClass, hardware) && source.Enumerate(kSensorClass, sensors)
           && !sensors.empty();
}

// Polls once and waits for the request it started (or the one under way) to end.
void PollAndWait(RemoteSource& source, int& ended, int timeoutMs = 10000)
{
    const int before = ended;
    Poll(source);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended > before; }, timeoutMs)) << "the request ended in time";
}

TEST(RemoteBounds, EveryReaderStaysBoundedAndHealsWhenTheServerDoes)
{
    const long slackKb = 8 * 1024;  // the network's and the parser's buffers, the heap's slack
    for (const Provider& provider : kProviders) {
        for (const Misbehaviour& bad : kMisbehaviours) {
            SCOPED_TRACE(std::string(provider.what) + ", " + bad.what);
            ScriptedHttpServer server;
            server.body = Fixture(QLatin1String(provider.fixture));
            ASSERT_FALSE(server.body.isEmpty());
            RemoteSource source(provider.reader(), TestLimits());
            int ended = 0;
            source.onRequestEnded = [&] { ++ended; };
            source.SetAddress(QUrl(server.Root() + QLatin1String(provider.path)));
            PollAndWait(source, ended);
            ASSERT_TRUE(Poll(source)) << "a healthy server first: " << source.LastProblem().toStdString();

            server.mode = bad.mode;
            const long before = ProcStatusKb("VmRSS");
            ResetPeakMemory();
            PollAndWait(source, ended);  // the last good answer's request ends…
            PollAndWait(source, ended);  // …and the misbehaving one is given up
            EXPECT_FALSE(source.LastProblem().isEmpty());
            const long peak = ProcStatusKb("VmHWM");
            if (kMeasuresMemory) {
                EXPECT_LT(peak - before, TestLimits().mostBytes / 1024 + slackKb)
                    << "peak " << peak << " KiB, before " << before << " KiB";
            }

            server.mode = Mode::Answer;
            // the request under way when the server healed ends, the next one is answered
            PollAndWait(source, ended);
            PollAndWait(source, ended);
            EXPECT_TRUE(Poll(source)) << "values back within two polls: " << source.LastProblem().toStdString();
            EXPECT_TRUE(source.LastProblem().isEmpty()) << source.LastProblem().toStdString();
        }
    }
}

} // namespace
} // namespace gaugeloft::sources
