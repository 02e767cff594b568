#pragma once

// Prometheus as a remote provider: an address ending in /metrics is one node exporter's page
// (one machine); any other address is a Prometheus server, asked one instant query per poll
// for the node exporter families of every machine it scrapes. Between whole answers (the
// first, then one in kWholeAnswerEvery) the server is asked for news only: the families of the
// targets scraped since its last answer, the others kept as they were; a server that scrapes
// every 15 s answers each second with about a fifteenth of its fleet.

#include "sources/nodemetrics.h"
#include "sources/remotesource.h"

namespace gaugeloft::sources {

class PrometheusRemoteReader final : public RemoteReader {
public:
    QUrl RequestUrl(const QUrl& address) override;
    bool Read(const QByteArray& body, std::int64_t receivedMs, SensorDocument& out) override;
    void Reset() override;

    static constexpr int kWholeAnswerEvery = 30;
    // News is asked from this long before the last answer: a scrape that ended just before
    // it may have been stored just after (and one stored later still comes with the target's
    // next scrape).
    static constexpr qint64 kNewsMarginMs = 250;

private:
    bool m_page = false;  // the last address asked was a node exporter's page
    bool m_newsOnly = false;  // the last query asked for news only
    int m_answersSinceWhole = 0;
    NodeMetrics m_metrics;
};

} // namespace gaugeloft::sources
