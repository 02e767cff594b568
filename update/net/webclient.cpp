/*
 * Performs one HTTP GET at a time and holds the caller in a local event loop until it ends. Get
 * builds the proxy and the request, then handlers on the reply's signals write the data, restart a
 * single timer and set a flag before they abort. After the loop the flags and Qt's error code
 * become one result. m_reply marks the running transfer: it lets Disconnect abort from another
 * handler and makes a nested Get fail at once.
 */
#include "update/net/webclient.h"

#include "platform/safefile.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace gaugeloft::update {

QByteArray ReadTrustFile()
{
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty())
        return {};
    QByteArray data;
    QString reason;
    // A missing file is passed over silently and a failed read is logged. Both return empty, so
    // https requests then rely on the system's authorities alone.
    switch (platform::ReadRegularFile(path, kMostTrustFileBytes, &data, &reason)) {
    case platform::ReadStatus::Read:
        return data;
    case platform::ReadStatus::Missing:
        return {};
    case platform::ReadStatus::Failed:
        break;
    }
    qWarning().noquote() << "SSL_CERT_FILE is ignored:" << reason;
    return {};
}

namespace {

// The authorities of SSL_CERT_FILE (read at each request: a run makes only a few).
QList<QSslCertificate> ExtraAuthorities()
{
    const QByteArray pem = ReadTrustFile();
    if (pem.isEmpty())
        return {};
    return QSslCertificate::fromData(pem, QSsl::Pem);
}

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible)");
    request.setRawHeader("Cache-Control", "nocache");
    request.setRawHeader("Pragma", "no-cache");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // never from https to http, at most 15 hops
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(WebClient::kMostRedirects);
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // once a list is set, Qt stops loading the system's authorities on demand: both, then
        if (const QList<QSslCertificate> extra = ExtraAuthorities(); !extra.isEmpty())
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkProxy MakeProxy(const ProxySettings& settings)
{
    // NoProxy is set explicitly, because Qt's default proxy type would fall back to a proxy set
    // for the whole application.
    if (settings.Host.isEmpty() || settings.Port == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(settings.Socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, settings.Host,
                        static_cast<quint16>(settings.Port));
    if (settings.BasicAuth) {
        proxy.setUser(settings.User);
        proxy.setPassword(settings.Password);
    }
    return proxy;
}

QString StatusLine(int status, const QByteArray& reason)
{
    return QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(QString::fromLatin1(reason));
}

} // namespace

WebClient::WebClient(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

WebClient::~WebClient()
{
    Disconnect();
}

// This only aborts. Get is still waiting in its loop, and it is Get that reports the cancel,
// clears m_reply and deletes the reply.
void WebClient::Disconnect()
{
    if (m_reply)
        m_reply->abort();
}

TransferResult WebClient::Get(const QUrl& url, QIODevice& target, qint64 maxBytes)
{
    TransferResult result;
    // Progress handlers may run the event loop, so a second call can arrive while the first still
    // waits. Going on would overwrite m_reply, and Disconnect could no longer reach the first
    // transfer.
    if (m_reply) {
        result.Error = QStringLiteral("A transfer is already running");
        return result;
    }
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        result.Error = QStringLiteral("Unsupported address: %1").arg(url.toString());
        return result;
    }
    // The proxy is set anew for each transfer, so a change to Proxy takes effect with the next
    // Get.
    m_manager->setProxy(MakeProxy(Proxy));
    QNetworkRequest request = MakeRequest(url);
    // known credentials go with the first request, as a proxy would ask for them anyway (a
    // tunnel for https is asked for by Qt, which answers the proxy's challenge itself)
    if (Proxy.BasicAuth && !Proxy.Socks && !Proxy.Host.isEmpty() && !Proxy.User.isEmpty()
        && url.scheme() == QLatin1String("http"))
        request.setRawHeader("Proxy-Authorization",
                             "Basic " + (Proxy.User + u':' + Proxy.Password).toUtf8().toBase64());
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // Qt's network thread reads ahead only this far, even after an abort
    reply->setReadBufferSize(kReadBufferBytes);
    bool begun = false;
    bool writeFailed = false;
    bool tooLarge = false;
    bool timedOut = false;
    qint64 sinceLastBeat = 0;
    // The loop is the context object of the connections below. They end when it is destroyed, so a
    // reply that lives on until deleteLater cannot call a lambda whose captured locals are gone.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The flag must be set before the abort, because aborting finishes the reply and ends the
    // loop, and the reason is read from the flag afterwards.
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(ConnectTimeoutMs);
    // Runs its body once, from whichever comes first, the final headers or the first data. It
    // moves the timer from the connect limit to the stall limit.
    const auto begin = [&] {
        if (begun)
            return;
        begun = true;
        deadline.start(StallTimeoutMs);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An unknown length is kept as -1 in the result but passed to OnWorkBegin as 0.
        result.ContentLength = length.isValid() ? length.toLongLong() : -1;
        if (OnWorkBegin)
            OnWorkBegin(length.isValid() ? length.toLongLong() : 0);
    };
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        // a redirect's headers are not the transfer's; the next hop has its own time to answer
        if (!reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            begin();
        else if (!begun)
            deadline.start(ConnectTimeoutMs);
    });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        begin();
        const QByteArray chunk = reply->readAll();
        // The timer restarts only after StallBytes have gathered, not on every chunk. With the
        // default 1024, chunks of 600 and 600 restart it at the second, while one byte every ten
        // seconds still runs into the 30 second limit.
        sinceLastBeat += chunk.size();
        if (sinceLastBeat >= StallBytes) {
            sinceLastBeat = 0;
            deadline.start(StallTimeoutMs);
        }
        // Tested before writing, so the target never gets more than maxBytes: with a limit of 100
        // and 90 received, a chunk of 20 is dropped whole. A limit of 0 means none.
        if (maxBytes > 0 && result.Received + chunk.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        // A short write counts as a failure too, since the rest of the chunk would be missing from
        // the target.
        if (target.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        result.Received += chunk.size();
        if (OnWork)
            OnWork(result.Received);
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished has sent its signal, and a loop started after that would
    // wait for a quit that does not come.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    // the application is ending: its event loops return before the reply finished
    const bool interrupted = !reply->isFinished();
    // The state was noted first, because abort finishes the reply and would hide the interruption.
    if (interrupted)
        reply->abort();

    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // The order matters: aborts made here also give OperationCanceledError, so the flags are asked
    // first. What then remains under that code is an abort from Disconnect.
    if (interrupted) {
        result.Cancelled = true;
        result.Error = QStringLiteral("The transfer was cancelled");
    } else if (timedOut) {
        result.TimedOut = true;
        result.Error = QStringLiteral("The update server did not answer");
    } else if (tooLarge) {
        result.Error = QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes);
    } else if (writeFailed) {
        result.Error = QStringLiteral("Could not write the downloaded file: %1").arg(target.errorString());
    } else if (error == QNetworkReply::OperationCanceledError) {
        result.Cancelled = true;
        result.Error = QStringLiteral("The transfer was cancelled");
    } else if (error == QNetworkReply::RemoteHostClosedError && result.Status == 0) {
        // Only a close with no status at all lands here, which FetchIndex takes as the sign to try
        // again. A close after a response has begun is reported as an ordinary error.
        result.ClosedGracefully = true;
        result.Error = QStringLiteral("Connection closed gracefully.");
    } else if (result.Status >= 400) {
        // Tested ahead of Qt's general error, so the caller reads a line such as HTTP/1.1 404 Not
        // Found.
        result.Error = StatusLine(result.Status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    } else if (error != QNetworkReply::NoError) {
        result.Error = reply->errorString();
    } else {
        result.Ok = true;
    }
    // Called only if OnWorkBegin had its turn, so the two stay paired. m_reply is still set here,
    // so a Get started from this handler is refused.
    if (begun && OnWorkEnd)
        OnWorkEnd();
    m_reply = nullptr;
    reply->deleteLater();
    if (timedOut) {
        // Qt's network thread may go on reading a connection it was told to drop (a header
        // without end): a new manager starts with none of its connections
        m_manager->deleteLater();
        m_manager = new QNetworkAccessManager(this);
    }
    return result;
}

TransferResult WebClient::GetText(const QUrl& url, QString* text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TransferResult result = Get(url, buffer, kMostTextBytes);
    // A failed transfer may have left part of the body in the buffer; the caller gets an empty
    // text instead of that part.
    if (text)
        *text = result.Ok ? QString::fromUtf8(bytes) : QString();
    return result;
}

} // namespace gaugeloft::update
