#include "sources/remotesource.h"

#include "sources/lhmdocument.h"
#include "sources/remoteaddress.h"
#include "sources/sourcehub.h"
#include "support/scriptedhttp.h"
#include "support/webservers.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace gaugeloft::sources {
namespace {

using testing::ScriptedHttpServer;
using Mode = ScriptedHttpServer::Mode;

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/lhm/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Names(const SourceObjectSet& set)
{
    QStringList names;
    for (const SourceInstance& instance : set)
        names << instance.values.value(instance.names.indexOf(QStringLiteral("Name"))).toString();
    return names;
}

// Short limits, so the failures of a server show within a fraction of a second.
RemoteLimits QuickLimits()
{
    RemoteLimits limits;
    limits.staleAfterMs = 1500;
    limits.requestTimeoutMs = 1000;
    limits.mostBytes = 1024 * 1024;
    return limits;
}

// A remote source asked like the poll asks it: one enumeration of each class per call.
struct Poller {
    explicit Poller(RemoteLimits limits = QuickLimits())
        : source(std::make_unique<LhmRemoteReader>(), limits)
    {
        source.onRequestEnded = [this] { ++ended; };
    }
    // One poll: true when both classes were answered.
    bool Poll()
    {
        return source.Enumerate(kHardwareClass, hardware) && source.Enumerate(kSensorClass, sensors);
    }
    // Polls until a request ends and the next poll has read it.
    bool PollAfterAnswer(int timeoutMs = 5000)
    {
        const int before = ended;
        Poll();
        if (!QTest::qWaitFor([&] { return ended > before; }, timeoutMs))
            return false;
        return Poll();
    }
    RemoteSource source;
    SourceObjectSet hardware;
    SourceObjectSet sensors;
    int ended = 0;
};

TEST(RemoteAddress, TypedAddressesAreCheckedForTheUser)
{
    struct Case {
        const char* text;
        const char* url;  // nullptr: refused
    };
    const Case cases[] = {
        {"http://localhost:8085/", "http://localhost:8085/"},
        {"  https://metrics.example.org/prometheus/ ", "https://metrics.example.org/prometheus/"},
        {"http://192.168.1.20:9100/metrics", "http://192.168.1.20:9100/metrics"},
        {"http://[::1]:9090", "http://[::1]:9090"},
        {"", nullptr},
        {"localhost:8085", nullptr},
        {"ftp://host/data.json", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://", nullptr},
        {"http://user:secret@host:8085/", nullptr},
        {"http://host:99999/", nullptr},
        {"http://host/#x", nullptr},
        {"http://ho st/", nullptr},
    };
    for (const Case& c : cases) {
        const RemoteAddress address = ParseRemoteAddress(QString::fromUtf8(c.text));
        if (c.url) {
            EXPECT_TRUE(address.problem.isEmpty()) << c.text << ": " << address.problem.toStdString();
            EXPECT_EQ(address.url, QUrl(QString::fromUtf8(c.url))) << c.text;
        } else {
            EXPECT_FALSE(address.problem.isEmpty()) << c.text;
        }
    }
}

TEST(RemoteAddress, TheDocumentIsAskedBesideTheAddress)
{
    LhmRemoteReader reader;
    EXPECT_EQ(reader.RequestUrl(QUrl("http://h:8085")), QUrl("http://h:8085/data.json"));
    EXPECT_EQ(reader.RequestUrl(QUrl("http://h:8085/")), QUrl("http://h:8085/data.json"));
    EXPECT_EQ(reader.RequestUrl(QUrl("http://h/lhm/")), QUrl("http://h/lhm/data.json"));
    EXPECT_EQ(reader.RequestUrl(QUrl("http://h/lhm")), QUrl("http://h/lhm/data.json"));
    EXPECT_EQ(reader.RequestUrl(QUrl("http://h/other.json")), QUrl("http://h/other.json"));
}

// nginx serving both generations of the document: the source is not running before the
// first answer and then publishes what the document holds.
TEST(RemoteSource, ReadsTheDocumentNginxServes)
{
    testing::SuiteNginx nginx;
    nginx.Start();
    if (!nginx.server)
        GTEST_SKIP() << "nginx is not installed (scripts/test installs it)";
    ASSERT_TRUE(nginx.server->Ready()) << nginx.server->Log().toStdString();
    for (const char* name : {"data-new.json", "data-old.json"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(nginx.server->Put(QStringLiteral("lhm/data.json"), Fixture(name)));
        SensorDocument expected;
        ASSERT_TRUE(ReadLhmDocument(Fixture(name), expected));

        Poller poller;
        poller.source.SetAddress(QUrl(nginx.server->HttpRoot() + "lhm/"));
        EXPECT_FALSE(poller.Poll()) << "not running before the first answer";
        EXPECT_TRUE(poller.source.RequestUnderWay());
        ASSERT_TRUE(poller.PollAfterAnswer()) << poller.source.LastProblem().toStdString();
        EXPECT_EQ(Names(poller.hardware), Names(expected.hardware));
        EXPECT_EQ(Names(poller.sensors), Names(expected.sensors));
        EXPECT_EQ(poller.sensors.size(), expected.sensors.size());
    }
}

// A server whose certificate no trusted authority signed is never read.
TEST(RemoteSource, AnUntrustedCertificateIsRefused)
{
    testing::SuiteNginx nginx;
    nginx.Start();
    if (!nginx.server)
        GTEST_SKIP() << "nginx is not installed (scripts/test installs it)";
    ASSERT_TRUE(nginx.server->Ready()) << nginx.server->Log().toStdString();
    ASSERT_TRUE(nginx.server->Put(QStringLiteral("data.json"), Fixture("data-new.json")));
    Poller poller;
    poller.source.SetAddress(QUrl(nginx.server->HttpsRoot()));
    EXPECT_FALSE(poller.PollAfterAnswer());
    EXPECT_FALSE(poller.source.LastProblem().isEmpty());
}

// The whole life of a flaky server: answers, garbage, silence, gone, back again. No poll ever
// waits, the source stays up on its last document for a while and then counts as not running,
// and it comes back by itself.
TEST(RemoteSource, AServerThatFailsInEveryWayAndComesBack)
{
    ScriptedHttpServer server;
    server.body = Fixture("data-new.json");
    Poller poller;
    poller.source.SetAddress(QUrl(server.Root()));
    ASSERT_TRUE(poller.PollAfterAnswer());
    const QStringList sensors = Names(poller.sensors);

    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* problem;  // part of the reported problem
    };
    const Case cases[] = {
        {"garbage", [&] { server.body = "<html>not json</html>"; }, "not a sensor document"},
        {"error status", [&] { server.mode = Mode::Status; }, "500"},
        {"silence", [&] { server.mode = Mode::Silent; }, "No answer"},
        {"an endless body", [&] { server.mode = Mode::StreamHuge; }, "larger than"},
        {"a huge announced body", [&] { server.mode = Mode::AnnounceHuge; }, "larger than"},
        {"gone", [&] { server.Stop(); }, ""},
        {"a redirect to another host", [&] {
             server.mode = Mode::Redirect;
             server.location = server.Root("localhost").toUtf8() + "data.json";
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        const qsizetype requestsBefore = server.requests.size();
        // the first failed answer leaves the last document in place
        ASSERT_TRUE(poller.PollAfterAnswer());
        EXPECT_EQ(Names(poller.sensors), sensors);
        EXPECT_TRUE(poller.source.LastProblem().contains(QLatin1String(c.problem)))
            << poller.source.LastProblem().toStdString();
        if (server.mode == Mode::Redirect) {
            EXPECT_EQ(server.requests.size(), requestsBefore + 1) << "the other host was never asked";
        }
        // polls go on without waiting, and the source gives up on its server
        EXPECT_TRUE(QTest::qWaitFor([&] { return !poller.Poll(); }, 5000));
        EXPECT_TRUE(poller.hardware.empty());

        server.mode = Mode::Answer;
        server.body = Fixture("data-new.json");
        ASSERT_TRUE(server.Start());  // back after being gone
        EXPECT_TRUE(QTest::qWaitFor([&] { return poller.Poll(); }, 5000)) << "recovered by itself";
        EXPECT_EQ(Names(poller.sensors), sensors);
    }
}

TEST(RemoteSource, APollNeverWaitsForASilentServer)
{
    ScriptedHttpServer server;
    server.mode = Mode::Silent;
    RemoteLimits slow = QuickLimits();
    slow.requestTimeoutMs = 60000;  // a request that would hold a waiting poll for a minute
    Poller poller(slow);
    poller.source.SetAddress(QUrl(server.Root()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(poller.Poll());
        EXPECT_TRUE(poller.source.RequestUnderWay()) << "one request stays under way";
        QTest::qWait(50);
    }
    EXPECT_EQ(server.requests.size(), 1) << "one request at a time";
}

TEST(RemoteSource, RedirectsOnTheSameServerAreFollowed)
{
    ScriptedHttpServer server;
    server.script = {Mode::Redirect};
    server.location = server.Root().toUtf8() + "moved/data.json";
    server.body = Fixture("data-old.json");
    Poller poller;
    poller.source.SetAddress(QUrl(server.Root()));
    ASSERT_TRUE(poller.PollAfterAnswer()) << poller.source.LastProblem().toStdString();
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[1].startsWith("GET /moved/data.json")) << server.requests[1].toStdString();
}

// An answer still on its way for the old address is never shown for the new one.
TEST(RemoteSource, ALateAnswerForAnOldAddressIsDropped)
{
    ScriptedHttpServer oldServer;
    oldServer.mode = Mode::Delayed;
    oldServer.delayMs = 150;
    oldServer.body = Fixture("data-old.json");
    ScriptedHttpServer newServer;
    newServer.mode = Mode::Delayed;
    newServer.delayMs = 300;
    newServer.body = Fixture("data-new.json");
    SensorDocument expected;
    ASSERT_TRUE(ReadLhmDocument(newServer.body, expected));

    Poller poller;
    poller.source.SetAddress(QUrl(oldServer.Root()));
    poller.Poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return oldServer.requests.size() == 1; }, 5000));
    poller.source.SetAddress(QUrl(newServer.Root()));
    EXPECT_FALSE(poller.Poll());
    QTest::qWait(200);  // the old server's answer is due now
    EXPECT_FALSE(poller.Poll()) << "the old address's answer was dropped";
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller.Poll(); }, 5000));
    EXPECT_EQ(Names(poller.sensors), Names(expected.sensors));
}

TEST(RemoteSource, TheHubOpensTheRemoteProviderAtTheAddressItWasGiven)
{
    ScriptedHttpServer server;
    server.body = Fixture("data-new.json");
    LinuxSourceHub hub(SourceHubOptions{});
    const QString name = QString::fromLatin1(kRemoteSourceName);
    hub.SetAddress(name, QUrl(server.Root()));
    SensorSource& source = hub.Open(name);
    EXPECT_EQ(&hub.Open(name), &source);
    SourceObjectSet hardware;
    EXPECT_FALSE(source.Enumerate(kHardwareClass, hardware));
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.Enumerate(kHardwareClass, hardware); }, 5000));
    EXPECT_FALSE(hardware.empty());

    // a new address is asked at once; the old document is gone until it answers
    ScriptedHttpServer other;
    other.mode = Mode::Silent;
    hub.SetAddress(name, QUrl(other.Root()));
    EXPECT_FALSE(source.Enumerate(kHardwareClass, hardware));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.requests.size() == 1; }, 5000));
}

// The hub hands what the user looks at on to the Prometheus source, before it is open too:
// after the first, whole answer, the server is asked for news of those machines only.
TEST(RemoteSource, TheHubTellsThePrometheusSourceWhatTheUserLooksAt)
{
    ScriptedHttpServer server;
    server.body = R"({"status":"success","data":{"resultType":"vector","result":[)"
                  R"({"metric":{"__name__":"node_uname_info","instance":"a.lan:1","job":"n","nodename":"alpha"},)"
                  R"("value":[1700000000.5,"1"]}]}})";
    LinuxSourceHub hub(SourceHubOptions{});
    const QString name = QString::fromLatin1(kPrometheusSourceName);
    hub.SetWatched(name, {QStringLiteral("/prometheus/a.lan:1/cpu/0")});
    hub.SetAddress(name, QUrl(server.Root()));
    SensorSource& source = hub.Open(name);
    SourceObjectSet hardware;
    const auto askedAfter = [&](qsizetype count) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            source.Enumerate(kHardwareClass, hardware);
            return server.requests.size() > count;
        }, 5000));
        return server.requests.size() > count ? QUrl::fromPercentEncoding(server.requests[count]) : QString();
    };
    EXPECT_FALSE(askedAfter(0).contains(QLatin1String("instance=~"))) << "the first answer is whole";
    const QString second = askedAfter(1);
    EXPECT_TRUE(second.contains(QLatin1String(R"(up{instance=~"a\\.lan:1"})"))) << second.toStdString();
    hub.SetWatched(name, {});
    // (a request under way may still name it: the one after does not)
    const QString later = askedAfter(server.requests.size() + 1);
    EXPECT_FALSE(later.contains(QLatin1String("instance=~"))) << later.toStdString();
    EXPECT_TRUE(later.contains(QLatin1String("timestamp(up == 0)"))) << "news of none but machines going down";
}

} // namespace
} // namespace gaugeloft::sources
