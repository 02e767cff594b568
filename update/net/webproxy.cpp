/*
 * Selects the proxy for a client and requests the index through it. ApplyProxy writes client.Proxy
 * and FetchIndex reads it, so the choice has to be applied before the request. FetchIndex also
 * fills in a missing login and repeats the request only after an answerless close.
 */
#include "update/net/webproxy.h"

#include <exception>

namespace gaugeloft::update {

void ApplyProxy(WebClient& client, const ProxyChoice& choice, const EnvironmentReader& environment)
{
    ProxySettings& proxy = client.Proxy;
    // User and password are left alone, so a proxy chosen later can still use them.
    const auto none = [&] {
        proxy.BasicAuth = false;
        proxy.Host.clear();
        proxy.Port = 0;
        proxy.Socks = false;
    };
    switch (choice.Mode) {
    case pmAuto: {
        // A bad port throws here, before any field is touched, so the client keeps its earlier
        // proxy.
        const SystemProxy user = ReadSystemProxy(environment);
        if (!user.Found) {
            none();
            return;
        }
        // Switched on even without a user name: FetchIndex may still supply one, and Get adds no
        // login header while the name is empty.
        proxy.BasicAuth = true;
        proxy.Host = user.Host;
        proxy.Port = user.Port;
        proxy.Socks = user.Socks;
        // Name and password are replaced together, so an old password is not paired with a new
        // name.
        if (!user.User.isEmpty()) {
            proxy.User = user.User;
            proxy.Password = user.Password;
        }
        return;
    }
    case pmManual:
        if (choice.Host.isEmpty() || choice.Port == 0) {
            none();
            return;
        }
        proxy.BasicAuth = true;
        proxy.Host = choice.Host;
        proxy.Port = choice.Port;
        proxy.Socks = false;
        return;
    case pmNone:
    default:
        none();
        return;
    }
}

IndexAnswer FetchIndex(WebClient& client, const QUrl& url, const std::function<ProxyCredentials()>& loadCredentials)
{
    IndexAnswer answer;
    // Counts from 0 to 3, so there are at most four requests: the first and three retries.
    for (int attempt = 0; attempt <= kMostRetriesAfterClose; ++attempt) {
        ProxySettings& proxy = client.Proxy;
        // Once a name is filled in, later attempts skip the loader; an empty saved name makes them
        // ask again.
        if (!proxy.Host.isEmpty() && proxy.Port != 0 && proxy.User.isEmpty() && loadCredentials) {
            try {
                const ProxyCredentials saved = loadCredentials();
                proxy.User = saved.User;
                proxy.Password = saved.Password;
            } catch (const std::exception& error) {
                answer.Error = QString::fromUtf8(error.what());
                return answer;
            }
        }
        const TransferResult result = client.GetText(url, &answer.Text);
        answer.Status = result.Status;
        answer.Cancelled = result.Cancelled;
        if (result.Ok) {
            answer.Ok = true;
            answer.Error.clear();
            return answer;
        }
        answer.Error = result.Error;
        answer.Text.clear();
        if (!result.ClosedGracefully)
            return answer;
    }
    return answer;
}

} // namespace gaugeloft::update
