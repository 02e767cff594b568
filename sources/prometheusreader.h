#pragma once

// Prometheus as a remote provider: an address ending in /metrics is one node exporter's page
// (one machine); any other address is a Prometheus server, asked one instant query per poll
// for the node exporter families of every machine it scrapes. Between whole answers (the
// first, then one in kWholeAnswerEvery) the server is asked for news only: the families of the
// targets scraped since its last answer, the others kept as they were; a server that scrapes
// every 15 s answers each second with about a fifteenth of its fleet. Once the window says
// which machines the user looks at (Watch), news is asked of those only, and of the targets
// whose state would otherwise be wrong (new ones, and those not answering); the others are
// refreshed by whole answers, then one in kWholeAnswerWhileWatchingEvery. A machine the user
// turns to is asked whole at the next request. Such a query asks the scrape times of the
// machines it names only, and the number of targets: when that number is not the one known,
// the next asks every target's scrape time, and sees which came or went (a target that goes
// while another comes is seen at the next whole answer).

#include "sources/nodemetrics.h"
#include "sources/remotesource.h"

namespace gaugeloft::sources {

class PrometheusRemoteReader final : public RemoteReader {
public:
    QUrl RequestUrl(const QUrl& address) override;
    bool Read(const QByteArray& body, std::int64_t receivedMs, SensorDocument& out) override;
    void Reset() override;
    void Watch(const QStringList& identifiers) override { m_watchedIds = identifiers; }

    static constexpr int kWholeAnswerEvery = 30;
    static constexpr int kWholeAnswerWhileWatchingEvery = 300;
    // More targets than this in one query: news is asked of every target, as without Watch.
    static constexpr int kMostNamedTargets = 64;
    // News is asked from this long before the last answer: a scrape that ended just before
    // it may have been stored just after (and one stored later still comes with the target's
    // next scrape).
    static constexpr qint64 kNewsMarginMs = 250;

private:
    bool m_page = false;  // the last address asked was a node exporter's page
    bool m_newsOnly = false;  // the last query asked for news only
    int m_answersSinceWhole = 0;
    std::optional<QStringList> m_watchedIds;
    QStringList m_named;       // the targets whose news the request under way asks
    QStringList m_namedAnswered;  // and those of the last good answer
    bool m_everyTarget = true; // the request under way asks every target (whole or news)
    bool m_everyAnswered = false; // and the last good answer did
    NodeMetrics m_metrics;
};

} // namespace gaugeloft::sources
