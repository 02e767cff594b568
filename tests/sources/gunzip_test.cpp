/*
 * Checks how gzip bodies are inflated under a size cap, first by calling Gunzip() directly and
 * then through a RemoteSource talking to a scripted local HTTP server. Gzip() makes the compressed
 * input for both tests. The second test runs one server and one source throughout and changes the
 * answer between requests, so it also shows how the source's last problem comes and goes.
 */
#include "sources/gunzip.h"
#include "sources/lhmdocument.h"
#include "sources/remotesource.h"
#include "support/scriptedhttp.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <zlib.h>

namespace gaugeloft::sources {
namespace {

using testing::ScriptedHttpServer;

QByteArray Gzip(const QByteArray& plain)
{
    z_stream stream {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() gives the largest size the output can take, so a single deflate() call with
    // Z_FINISH can end the stream. The buffer is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(Gunzip, InflatesWithinTheCapAndRefusesTheRest)
{
    const QByteArray plain = QByteArray("node_hwmon_temp_celsius{chip=\"x\"} 42\n").repeated(1000);
    const QByteArray packed = Gzip(plain);
    const QByteArray bomb = Gzip(QByteArray(8 * 1024 * 1024, ' '));  // 8 MB from a few KB
    struct Case {
        const char* what;
        QByteArray compressed;
        qint64 cap;
        bool inflates;
        bool tooLarge;
    };
    // The cap itself is still allowed; one byte more is refused. tooLarge is set only when the cap
    // is passed, while cut or foreign data just gives no body. The last case keeps all the
    // compressed data and spoils only the final 8 bytes, which hold the check sum and the length,
    // so it is caught only at the end.
    const Case cases[] = {
        {"a whole answer", packed, 1024 * 1024, true, false},
        {"exactly the cap", packed, plain.size(), true, false},
        {"one byte past the cap", packed, plain.size() - 1, false, true},
        {"a bomb", bomb, 1024 * 1024, false, true},
        {"cut short", packed.first(packed.size() / 2), 1024 * 1024, false, false},
        {"no gzip at all", plain, 1024 * 1024, false, false},
        {"nothing", QByteArray(), 1024 * 1024, false, false},
        {"a damaged check sum", packed.first(packed.size() - 8) + QByteArray(8, 'x'), 1024 * 1024, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Inflated inflated = Gunzip(c.compressed, c.cap);
        EXPECT_EQ(inflated.body.has_value(), c.inflates);
        EXPECT_EQ(inflated.tooLarge, c.tooLarge);
        if (c.inflates) {
            EXPECT_EQ(*inflated.body, plain);
        }
    }
}

// A server that answers with a gzip body: the source asks for it, reads it, and refuses one
// that inflates past the cap or is damaged or comes in an encoding it did not ask for.
TEST(RemoteSource, ACompressedAnswerIsReadAndABombRefused)
{
    QFile fixture(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/lhm/data-new.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray document = fixture.readAll();
    SensorDocument expected;
    // The same document is read without the network, to give the count that the compressed answer
    // must match.
    ASSERT_TRUE(ReadLhmDocument(document, expected));

    ScriptedHttpServer server;
    QByteArray body = Gzip(document);
    QByteArray encoding = "gzip";
    // The handler holds body and encoding by reference, so assigning to them changes what the next
    // request gets.
    server.handler = [&](const QByteArray&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: " + encoding
                      + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return true;
    };
    RemoteLimits limits;
    limits.mostBytes = 1024 * 1024;
    RemoteSource source(std::make_unique<LhmRemoteReader>(), limits);
    bool ended = false;
    source.onRequestEnded = [&] { ended = true; };
    source.SetAddress(QUrl(server.Root()));
    // Enumerate() starts a request whose answer arrives later, so its own result is ignored and
    // the wait runs the event loop for up to 5 seconds. The flag is cleared first, or the end of
    // the previous request would finish the wait at once.
    const auto ask = [&] {
        ended = false;
        SourceObjectSet ignored;
        source.Enumerate(kSensorClass, ignored);
        return QTest::qWaitFor([&] { return ended; }, 5000);
    };

    ASSERT_TRUE(ask());
    ASSERT_TRUE(server.heads.last().toLower().contains("accept-encoding: gzip"));
    SourceObjectSet sensors;
    // This second call returns the sensors from the answer that has just arrived.
    ASSERT_TRUE(source.Enumerate(kSensorClass, sensors));
    EXPECT_EQ(sensors.size(), expected.sensors.size());

    struct Case {
        const char* what;
        QByteArray body;
        QByteArray encoding;
        const char* problem;
    };
    // The blanks inflate to 4 MB against a cap of 1 MB. The last case carries an intact gzip body,
    // so it is the "br" label alone that gets it refused.
    const Case cases[] = {
        {"a bomb", Gzip(QByteArray(4 * 1024 * 1024, ' ')), "gzip", "larger than 1 MB"},
        {"damaged", Gzip(document).first(200), "gzip", "compression is damaged"},
        {"not asked for", Gzip(document), "br", "encoding not asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body = c.body;
        encoding = c.encoding;
        // A refused answer still ends the request, so the wait succeeds and the refusal shows only
        // in LastProblem().
        ASSERT_TRUE(ask());
        EXPECT_TRUE(source.LastProblem().contains(QLatin1String(c.problem))) << source.LastProblem().toStdString();
    }

    body = Gzip(document);
    encoding = "gzip";
    ASSERT_TRUE(ask());
    EXPECT_TRUE(source.LastProblem().isEmpty()) << "back at the next good answer";
}

} // namespace
} // namespace gaugeloft::sources
