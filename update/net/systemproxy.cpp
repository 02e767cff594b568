/*
 * Turns the proxy variables of the environment into host, port, kind and login. The first variable
 * that is not blank decides: its value is parsed and returned, or its bad port throws, and later
 * variables are not consulted either way. Parsing strips scheme, path and login in turn, so the
 * final split into host and port sees only those two.
 */
#include "update/net/systemproxy.h"

#include "platform/version/versioncompare.h"

#include <QUrl>

namespace gaugeloft::update {

namespace {

// The first of the two spellings that is set.
QString EitherCase(const EnvironmentReader& environment, const char* lower, const char* upper)
{
    // Trimming comes before the test, so a value of blanks counts as unset and the upper-case name
    // gets its turn.
    const QString value = environment(lower).trimmed();
    return value.isEmpty() ? environment(upper).trimmed() : value;
}

SystemProxy ParseProxy(QString value)
{
    SystemProxy proxy;
    proxy.Found = true;
    if (const qsizetype scheme = value.indexOf(QStringLiteral("://")); scheme >= 0) {
        proxy.Socks = value.left(scheme).startsWith(QStringLiteral("socks"), Qt::CaseInsensitive);
        value = value.mid(scheme + 3);
    }
    if (const qsizetype slash = value.indexOf(u'/'); slash >= 0)
        value.truncate(slash);
    // The last @ ends the login, so me:a@b@host:80 still gives the host as host. Percent escapes
    // are decoded only after the split at the first colon, which lets %3A stand for a colon inside
    // a user name.
    if (const qsizetype at = value.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = value.left(at);
        value = value.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        proxy.User = QUrl::fromPercentEncoding(userInfo.left(colon < 0 ? userInfo.size() : colon).toUtf8());
        if (colon >= 0)
            proxy.Password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
    }
    // host:port, or [v6 address]:port
    const qsizetype bracket = value.startsWith(u'[') ? value.indexOf(u']') : -1;
    // The search starts at the closing bracket to pass over the colons of a v6 address. In
    // [::1]:3128 the bracket is at 4 and the colon at 5, leaving ::1 and 3128.
    const qsizetype colon = value.indexOf(u':', bracket < 0 ? 0 : bracket);
    const QString portText = colon < 0 ? QString() : value.mid(colon + 1);
    proxy.Host = colon < 0 ? value : value.left(colon);
    if (bracket > 0)
        proxy.Host = proxy.Host.mid(1, bracket - 1);
    bool ok = false;
    // An address without a port leaves an empty text here, which toInt refuses, so no default port
    // is assumed.
    proxy.Port = portText.toInt(&ok, 10);
    if (!ok || proxy.Port < 0 || proxy.Port > 65535)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(portText).toStdString());
    return proxy;
}

} // namespace

QString EnvironmentValue(const char* name)
{
    return qEnvironmentVariable(name);
}

SystemProxy ReadSystemProxy(const EnvironmentReader& environment)
{
    for (const auto& [lower, upper] : {std::pair {"http_proxy", "HTTP_PROXY"}, std::pair {"all_proxy", "ALL_PROXY"},
                                       std::pair {"https_proxy", "HTTPS_PROXY"}}) {
        const QString value = EitherCase(environment, lower, upper);
        if (!value.isEmpty())
            return ParseProxy(value);
    }
    return {};
}

} // namespace gaugeloft::update
