#include "sources/remotesource.h"

#include "platform/background.h"
#include "sources/classrefresher.h"
#include "sources/gunzip.h"
#include "sources/lhmdocument.h"
#include "sources/remoteaddress.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace gaugeloft::sources {

namespace {
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// after reading an answer this large, the freed heap goes back to the system
constexpr qsizetype kTrimAfterBytes = 4 * 1024 * 1024;

Q_LOGGING_CATEGORY(lcRemote, "gaugeloft.remote")

QString TooLargeProblem(qint64 mostBytes)
{
    return QStringLiteral("The answer is larger than %1 MB.").arg(mostBytes / (1024 * 1024));
}

} // namespace

RemoteSource::RemoteSource(std::unique_ptr<RemoteReader> reader, RemoteLimits limits)
    : m_reader(std::move(reader))
    , m_limits(limits)
    , m_home(std::make_unique<QObject>())
{
    m_workers.setMaxThreadCount(1);
    m_clock.start();
}

RemoteSource::~RemoteSource()
{
    m_workers.waitForDone();  // a reading under way ends before its reader and receiver go
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        reply->disconnect();
        reply->abort();
        delete reply;
    }
}

void RemoteSource::SetAddress(const QUrl& address)
{
    if (address == m_address)
        return;
    m_address = address;
    ++m_generation;  // an answer still on its way belongs to the old address
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply.clear();
        reply->abort();
    }
    m_hasDocument = false;
    LetGo(std::exchange(m_document, {}));
    LetGo(std::exchange(m_previous, {}));
    m_problem.clear();
    if (m_reading)
        m_resetPending = true;  // the worker holds the reader; it is reset when done
    else
        m_reader->Reset();
}

bool RemoteSource::IsAnswering() const
{
    return m_hasDocument && m_clock.elapsed() - m_answeredAtMs < m_limits.staleAfterMs;
}

bool RemoteSource::Enumerate(const QString& className, SourceObjectSet& out)
{
    out.clear();
    Ask();
    if (!IsAnswering()) {
        if (m_hasDocument) {
            m_hasDocument = false;  // nothing recent: the old document is of no more use
            LetGo(std::exchange(m_document, {}));
            LetGo(std::exchange(m_previous, {}));
        }
        return false;
    }
    if (className.compare(kHardwareClass, Qt::CaseInsensitive) == 0)
        out = m_document.hardware;
    else if (className.compare(kSensorClass, Qt::CaseInsensitive) == 0)
        out = m_document.sensors;
    else
        return false;
    return true;
}

std::unique_ptr<SensorRefresher> RemoteSource::CreateRefresher()
{
    return std::make_unique<ClassRefresher>([this](SourceObjectSet& hardware, SourceObjectSet& sensors) {
        return Enumerate(kHardwareClass, hardware) && Enumerate(kSensorClass, sensors);
    });
}

void RemoteSource::Ask()
{
    if (m_reply || m_reading || !m_address.isValid() || m_address.isEmpty())
        return;
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // sensors on the local network are asked directly, whatever proxy the updater uses
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    if (m_watched)
        m_reader->Watch(*m_watched);
    QNetworkRequest request(m_reader->RequestUrl(m_address));
    request.setMaximumRedirectsAllowed(m_limits.mostRedirects);
    request.setTransferTimeout(m_limits.requestTimeoutMs);
    request.setRawHeader("Accept", "application/json, text/plain;q=0.9, */*;q=0.1");
    // Asked for by name, a compressed answer is left as it came: it is inflated on the worker,
    // bounded, instead of on the window's thread as it arrives.
    request.setRawHeader("Accept-Encoding", "gzip");

    m_body.clear();
    m_bodyTooLarge = false;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // Qt's network thread reads ahead only this far, so the cap holds on what has arrived
    // whatever the framing, and an aborted answer stops growing
    reply->setReadBufferSize(kReadBufferBytes);
    const std::uint64_t generation = m_generation;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, generation] {
        if (generation == m_generation)
            Collect(reply);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, generation] {
        Finish(reply, generation);
    });
    // the transfer timeout only notices silence; a server that trickles is given up too
    QTimer::singleShot(m_limits.requestTimeoutMs, reply, [reply] { reply->abort(); });
}

void RemoteSource::Collect(QNetworkReply* reply)
{
    if (m_bodyTooLarge)
        return;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_body.size() + reply->bytesAvailable() > m_limits.mostBytes
        || (announced.isValid() && announced.toLongLong() > m_limits.mostBytes)) {
        m_bodyTooLarge = true;
        m_body.clear();
        reply->abort();
        return;
    }
    if (m_body.isEmpty() && announced.isValid() && announced.toLongLong() > 0)
        m_body.reserve(announced.toLongLong());  // no copying as the body grows
    m_body += reply->readAll();
}

void RemoteSource::Finish(QNetworkReply* reply, std::uint64_t generation)
{
    reply->deleteLater();
    if (generation != m_generation)
        return;  // a late answer for an address no longer asked
    if (m_reply == reply)
        m_reply.clear();
    if (reply->isOpen())
        Collect(reply);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_bodyTooLarge) {
        Fail(TooLargeProblem(m_limits.mostBytes));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        Fail(QStringLiteral("No answer within %1 s.").arg(m_limits.requestTimeoutMs / 1000.0));
    } else if (status != 0 && status != 200) {
        Fail(QStringLiteral("The server answered with HTTP status %1.").arg(status));
    } else if (reply->error() != QNetworkReply::NoError) {
        Fail(reply->errorString());
    } else {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        const bool gzipped = encoding == "gzip" || encoding == "x-gzip";
        if (gzipped || encoding.isEmpty() || encoding == "identity") {
            ReadOnWorker(std::exchange(m_body, {}), gzipped, generation);
            return;
        }
        Fail(QStringLiteral("The answer is in an encoding not asked for."));
    }
    Ended();
}

void RemoteSource::Ended()
{
    m_body.clear();
    m_body.squeeze();
    if (onRequestEnded)
        onRequestEnded();
}

void RemoteSource::ReadOnWorker(QByteArray body, bool gzipped, std::uint64_t generation)
{
    m_reading = true;
    const std::int64_t receivedMs = m_clock.elapsed();
    RemoteReader* reader = m_reader.get();
    QObject* home = m_home.get();
    const qint64 mostBytes = m_limits.mostBytes;
    m_workers.start([this, reader, home, body = std::move(body), gzipped, mostBytes, receivedMs, generation]() mutable {
        platform::GiveWayToTheWindow();
        auto document = std::make_shared<SensorDocument>();
        QString problem;
        if (gzipped) {
            Inflated inflated = Gunzip(body, mostBytes);
            body = inflated.body.value_or(QByteArray());
            if (!inflated.body)
                problem = inflated.tooLarge ? TooLargeProblem(mostBytes)
                                            : QStringLiteral("The answer's compression is damaged.");
        }
        const bool read = problem.isEmpty() && reader->Read(body, receivedMs, *document);
        if (problem.isEmpty() && !read)
            problem = QStringLiteral("The answer is not a sensor document.");
        // Memory goes back to the system when the answers have shrunk, not after every large
        // one: a steady large answer would need it again at once.
        const bool shrank = m_lastBodyBytes > kTrimAfterBytes && body.size() < m_lastBodyBytes / 2;
        m_lastBodyBytes = body.size();
        body = {};
        if (shrank)
            platform::GiveBackFreedMemory();
        QMetaObject::invokeMethod(
            home, [this, document, problem, generation] { Published(document, problem, generation); },
            Qt::QueuedConnection);
    });
}

void RemoteSource::Published(std::shared_ptr<SensorDocument> document, const QString& problem,
                             std::uint64_t generation)
{
    m_reading = false;
    if (m_resetPending) {
        m_resetPending = false;
        m_reader->Reset();
    }
    if (generation != m_generation) {
        Ended();
        return;  // read for an address no longer asked
    }
    if (!problem.isEmpty()) {
        Fail(problem);
        Ended();
        return;
    }
    for (const QString& kind : std::as_const(document->skipped)) {
        if (!m_toldSkipped.contains(kind) && m_toldSkipped.size() < 64) {
            m_toldSkipped.insert(kind);
            qCInfo(lcRemote).noquote() << "Sensors of the kind" << kind << "are not shown: no unit of ours fits them.";
        }
    }
    // The query layer holds the current document until its next poll; the one before is
    // held by nothing else by now, so the worker is the one to free it.
    LetGo(std::exchange(m_previous, std::exchange(m_document, std::move(*document))));
    m_hasDocument = true;
    m_answeredAtMs = m_clock.elapsed();
    m_problem.clear();
    Ended();
}

void RemoteSource::LetGo(SensorDocument&& document)
{
    if (document.sensors.size() + document.hardware.size() < 1000)
        return;  // small: freed here at once
    // a large table is freed on the worker, which takes a while (unless the window's thread
    // still shares it: then the last of them frees it)
    const qsizetype current = m_document.sensors.size() + m_document.hardware.size();
    const bool shrank = document.sensors.size() + document.hardware.size() > 2 * current;
    auto old = std::make_shared<SensorDocument>(std::move(document));
    m_workers.start([old = std::move(old), shrank]() mutable {
        old.reset();
        if (shrank)
            platform::GiveBackFreedMemory();
    });
}

void RemoteSource::Fail(const QString& problem)
{
    m_problem = problem;
}

QUrl LhmRemoteReader::RequestUrl(const QUrl& address)
{
    if (address.path().endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return address;
    return ResolveInFolder(address, QStringLiteral("data.json"));
}

bool LhmRemoteReader::Read(const QByteArray& body, std::int64_t, SensorDocument& out)
{
    return ReadLhmDocument(body, out);
}

} // namespace gaugeloft::sources
