// A portable copy updating itself from a server that misbehaves, or lies: whatever it sends,
// the program stays byte for byte as it was, nothing of the run is left behind, and the user
// is told why.

#include "platform/settingsstore.h"
#include "update/updaterun.h"
#include "downloadfixture.h"
#include "recordingview.h"
#include "signingkey.h"
#include "support/scriptedhttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace gaugeloft::update {
namespace {

using gaugeloft::testing::RecordingView;
using gaugeloft::testing::ScopedEnv;
using gaugeloft::testing::ScriptedHttpServer;
using testing::DownloadTest;
using testing::SigningKey;

// How the server answers the package's request.
enum class Answer { Whole, Empty, NoContent, HtmlPage, CutWithoutLength, CutWithLength, Silent, Trickle, EndlessHeader };

// Must not be empty: ReadAll returns an empty array for a missing file, and the comparison with
// this text then fails.
const QByteArray kOldProgram = "#!/bin/sh\necho old program\n";

// Each test picks an answer, publishes claims with Offer and calls Run. The server's handler reads
// answer, sent and index when a request arrives, so they can change between runs without
// installing a new handler.
class HostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(executable, kOldProgram));
        package = QByteArray("#!/bin/sh\necho new program\n").repeated(2000);
        // Returns true only for the two paths it answers itself, the index and the package.
        server.handler = [this](const QByteArray& line, QTcpSocket* socket) {
            if (line.startsWith("GET /Tallyvane.xml ")) {
                socket->write(ScriptedHttpServer::Head(200, "OK", index.size()) + index);
                socket->disconnectFromHost();
            } else if (line.startsWith("GET /gaugeloft-3.0 ")) {
                SendPackage(socket);
            } else {
                return false;
            }
            return true;
        };
        // Short limits keep the cases that never finish down to about a second each.
        client.ConnectTimeoutMs = 400;
        client.StallTimeoutMs = 700;
    }

    // The claims go into the element as they are. The size is that of the real package, whatever
    // the server later sends, so a wrong length can be noticed.
    void Offer(const QByteArray& claims)
    {
        index = "<update version=1.0 created=45123.5><portable file=gaugeloft-3.0 version=3.0.0.0 size="
                + QByteArray::number(package.size()) + " " + claims + "></update>";
    }

    // Cases that break close the connection at the end; Silent, EndlessHeader and Trickle return
    // early and leave it open, so the client has to give up by itself.
    void SendPackage(QTcpSocket* socket)
    {
        // The package is 27 bytes repeated 2000 times, 54000 in all, so the half is the 27000
        // bytes named in the expected message.
        const qint64 half = package.size() / 2;
        switch (answer) {
        case Answer::Whole:
            // The header gives the length of what is really sent, so altered data still makes a
            // well-formed answer and must be caught by the checks on the file.
            socket->write(ScriptedHttpServer::Head(200, "OK", sent.size()) + sent);
            break;
        case Answer::Empty:
            socket->write(ScriptedHttpServer::Head(200, "OK", 0));
            break;
        case Answer::NoContent:
            socket->write(ScriptedHttpServer::Head(204, "No Content", -1));
            break;
        case Answer::HtmlPage: {
            // This text is 59 bytes long, and the table below expects that number in the message.
            const QByteArray page = "<html><body>Log in to the Wi-Fi to continue.</body></html>\n";
            socket->write(ScriptedHttpServer::Head(200, "OK", page.size()) + page);
            break;
        }
        case Answer::CutWithoutLength:
            // With no length given, closing the connection marks the end, so half a package looks
            // like a complete answer until its size is compared with the index.
            socket->write(ScriptedHttpServer::Head(200, "OK", -1) + package.left(half));
            break;
        case Answer::CutWithLength:
            // Here the header promises 54000 bytes and the connection closes after 27000, so the
            // transfer itself fails.
            socket->write(ScriptedHttpServer::Head(200, "OK", package.size()) + package.left(half));
            break;
        case Answer::Silent:
            return;
        case Answer::EndlessHeader: {
            // No line end follows, so the header never finishes and the body never begins.
            socket->write("HTTP/1.1 200 OK\r\nX-Padding: ");
            // The timer is a child of the socket and is destroyed with it, so it cannot fire on a
            // dead connection.
            auto* pump = new QTimer(socket);
            QObject::connect(pump, &QTimer::timeout, socket, [socket] {
                // Adds 16 KiB only while less than 64 KiB is waiting, which bounds the memory used
                // if the client stops reading.
                if (socket->bytesToWrite() < (1 << 16))
                    socket->write(QByteArray(16 * 1024, 'a'));
            });
            pump->start(5);
            return;
        }
        case Answer::Trickle: {
            socket->write(ScriptedHttpServer::Head(200, "OK", package.size()));
            auto* drip = new QTimer(socket);
            // A byte every 100 ms never leaves a gap of 700 ms, yet the table expects a timeout. A
            // limit that any single byte resets would let this run for about 90 minutes.
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("#"); });
            drip->start(100);
            return;
        }
        }
        // Qt sends the data still waiting before it closes the connection, so the answers written
        // above are not cut short.
        socket->disconnectFromHost();
    }

    // A short write counts as failure, as does a file that cannot be opened.
    static bool WriteFile(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One run of a portable copy in its own folder; returns the run's result.
    bool Run()
    {
        // Builds a new component for each run, while store, view, client and started are shared.
        // Callers clear view.calls and started when they need a fresh record.
        WebUpdateHost host;
        host.Store = &store;
        host.ExecutablePath = executable;
        host.ApplicationTitle = QStringLiteral("Gaugeloft");
        host.InstalledCopy = [] { return false; };
        host.StartDetached = [this](const QString& program, const QStringList& arguments, const QString&) {
            started << (QStringList {program} + arguments);
            return true;
        };
        TMyWebUpdate component(host);
        // Read again on each run, so a restarted server is found even if its address has changed.
        component.UpdatesRoot = server.Root();
        component.SetIndexName(QStringLiteral("Tallyvane"));
        component.CurrentVersion = QStringLiteral("2.1.0.7");
        component.UpdatesKey = key.Public();
        component.Loaded({});
        // Captures the local component by reference, which is sound because the callback is a
        // member of that component and ends with it.
        component.Run = [&](bool installed) { return RunUpdate(component, view, client, installed); };
        view.answer.Install = true;
        const bool ok = component.Execute();
        // Copied out because the component is destroyed on return.
        lastCheck = component.LastCheck;
        return ok;
    }

    ScriptedHttpServer server;
    SigningKey key;
    QTemporaryDir programFolder;
    QTemporaryDir temp;
    // Members are initialised in the order they are declared, so temp must stay above this line,
    // as programFolder must above executable and storeFolder above store.
    ScopedEnv tmpdir {"TMPDIR", QFile::encodeName(temp.path())};
    QString executable = programFolder.filePath("gaugeloft");
    // The settings get a folder of their own; in programFolder their file would break the check
    // that only the program is left there.
    QTemporaryDir storeFolder;
    platform::SettingsStore store {storeFolder.filePath("registry.reg")};
    RecordingView view;
    WebClient client;
    QByteArray package;
    QByteArray sent;   // what a whole answer sends
    QByteArray index;
    Answer answer = Answer::Whole;
    QList<QStringList> started;
    double lastCheck = 0;
};

TEST_F(HostileServer, NothingButTheSignedPackageIsInstalled)
{
    const SigningKey stranger;
    const QByteArray signedClaims = key.Attributes(package);
    // Replaces one byte of the first "echo" and keeps the length, so the size check passes and
    // only the signature can reveal the change.
    const QByteArray flipped = QByteArray(package).replace(10, 1, "X");
    // Each row pairs an answer with the claims in the index. The sha256 row joins the start of the
    // claims for other data to the rest of the genuine ones, so the size fits but the digest does
    // not. The rows with only a signature leave the digest out, so the signature check has to
    // refuse them.
    const struct {
        const char* name;
        Answer answer;
        QByteArray sent;
        QByteArray claims;
        const char* message;  // the start of what the user reads
    } cases[] = {
        {"empty 200", Answer::Empty, {}, signedClaims, "The update server sent an empty file"},
        {"204 No Content", Answer::NoContent, {}, signedClaims, "The update server answered HTTP 204"},
        {"an HTML page", Answer::HtmlPage, {}, signedClaims, "The downloaded update has 59 bytes instead of"},
        {"cut without length", Answer::CutWithoutLength, {}, signedClaims, "The downloaded update has 27000 bytes instead of"},
        {"cut with length", Answer::CutWithLength, {}, signedClaims, "Connection closed"},
        {"wrong size", Answer::Whole, package + "more", signedClaims, "The downloaded update has 54004 bytes"},
        {"wrong sha256", Answer::Whole, package, key.Attributes(package + "x").left(71) + key.Attributes(package).mid(71),
         "The downloaded update is damaged"},
        {"one byte flipped", Answer::Whole, flipped, "signature=\"" + key.Sign(package).toBase64() + "\"",
         "The downloaded update is not signed by Marrowind"},
        {"unsigned with a key set", Answer::Whole, package, "", "The downloaded update is not signed by Marrowind"},
        {"signature of another file", Answer::Whole, package, "signature=\"" + key.Sign(flipped).toBase64() + "\"",
         "The downloaded update is not signed by Marrowind"},
        {"signed by another key", Answer::Whole, package, stranger.Attributes(package),
         "The downloaded update is not signed by Marrowind"},
        {"never answers", Answer::Silent, {}, signedClaims, "The update server did not answer"},
        {"one byte at a time", Answer::Trickle, {}, signedClaims, "The update server did not answer"},
        {"a header line without end", Answer::EndlessHeader, {}, signedClaims, "The update server did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        sent = c.sent;
        Offer(c.claims);
        // Without this, the last call could be one from the previous case.
        view.calls.clear();
        started.clear();
        EXPECT_FALSE(Run());
        EXPECT_TRUE(started.isEmpty()) << "nothing was started";
        EXPECT_EQ(ReadAll(executable), kOldProgram) << "the program is unchanged";
        // An exact match: a private folder left beside the program would appear in the list.
        EXPECT_EQ(testing::LeftIn(programFolder.path()), QStringList {"gaugeloft"});
        EXPECT_TRUE(testing::LeftIn(temp.path()).isEmpty());
        // last() must not be called on an empty list, so the test stops here instead.
        ASSERT_FALSE(view.calls.isEmpty());
        EXPECT_TRUE(view.calls.last().startsWith(QStringLiteral("Failure Downloading new version failed: ")
                                                 + QLatin1String(c.message)))
            << view.calls.last().toStdString();
    }

    // and the same server, honest at last (its misbehaving connections dropped): the update is
    // handed over
    server.Stop();
    ASSERT_TRUE(server.Start());
    // Waiting runs the event loop, so the closing of the old connections can be handled before the
    // next run.
    QTest::qWait(1000);
    answer = Answer::Whole;
    sent = package;
    Offer(signedClaims);
    EXPECT_TRUE(Run()) << view.calls.join('\n').toStdString();
    // The last case cleared this list and expected it to stay empty, so the one entry belongs to
    // this run.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].value(0), "/bin/sh");
}

// The program's end while a package downloads: the transfer is cancelled, not completed, and
// the check is not counted.
TEST_F(HostileServer, QuittingDuringATransferInstallsNothing)
{
    answer = Answer::Trickle;
    // Far longer than the test needs, so the quit ends the transfer and not the stall limit.
    client.StallTimeoutMs = 10000;
    Offer(key.Attributes(package));
    // Quits at the first progress report, while nearly all of the package is still to come.
    view.onProgress = [](qint64) { QCoreApplication::exit(0); };
    // Starts as true so that the check below fails if Run never returns a result.
    bool ok = true;
    // Run has to start inside exec(), because exit() has no effect before an event loop is
    // running. exec() returns only after Run has, so ok and lastCheck are set by then.
    QTimer::singleShot(0, [&] { ok = Run(); });
    QCoreApplication::exec();
    EXPECT_FALSE(ok);
    EXPECT_EQ(lastCheck, 0) << "LastCheck unchanged";
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(ReadAll(executable), kOldProgram);
    EXPECT_EQ(testing::LeftIn(programFolder.path()), QStringList {"gaugeloft"});
}

} // namespace
} // namespace gaugeloft::update
