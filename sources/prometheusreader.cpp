/*
 * Works as a pair for each poll: RequestUrl decides what to ask and keeps that decision in
 * members, and Read interprets the body by them, so a Read must follow the RequestUrl whose answer
 * it gets. Only a good server answer moves the decision on to m_namedAnswered and m_everyAnswered.
 * After a failed one, a target just turned to is therefore still missing there and is asked whole
 * again.
 */
#include "sources/prometheusreader.h"

#include "sources/promquery.h"

namespace gaugeloft::sources {

QUrl PrometheusRemoteReader::RequestUrl(const QUrl& address)
{
    // asked once per request, before its answer is read
    m_page = IsExpositionAddress(address);
    if (m_page)
        return address;
    const std::optional<qint64> evaluatedAtMs = m_metrics.EvaluatedAtMs();
    NodeQueryScope scope;
    m_everyTarget = true;
    m_named.clear();
    if (evaluatedAtMs && m_watchedIds) {
        m_named = m_metrics.InstancesOf(*m_watchedIds);
        QStringList whole = m_metrics.TargetsToAskWhole();
        for (const QString& target : std::as_const(m_named)) {
            if (!m_everyAnswered && !m_namedAnswered.contains(target) && !whole.contains(target))
                whole.push_back(target);  // turned to since the last answer
        }
        // A target in both lists counts twice, as each list becomes a pattern of its own: 40 named
        // and 25 whole make 65, past the 64.
        if (m_named.size() + whole.size() <= kMostNamedTargets) {
            scope.newsOf = m_named;
            scope.wholeOf = whole;
            scope.everyScrapeTime = m_metrics.TargetsInDoubt();
            m_everyTarget = false;
        }
    }
    const int wholeEvery = m_everyTarget ? kWholeAnswerEvery : kWholeAnswerWhileWatchingEvery;
    // With 30, a whole answer sets the count to 0 and 29 news answers raise it to 29; then 29 + 1
    // < 30 fails and the next request is whole.
    m_newsOnly = evaluatedAtMs && m_answersSinceWhole + 1 < wholeEvery;
    if (!m_newsOnly) {
        m_everyTarget = true;
        return PromQueryUrl(address);
    }
    scope.newsAfterSeconds = double(*evaluatedAtMs - kNewsMarginMs) / 1000.0;
    if (const std::optional<QUrl> url = PromQueryUrl(address, scope))
        return *url;
    m_everyTarget = true;  // a target's name that cannot be put in a query
    return PromQueryUrl(address, scope.newsAfterSeconds);
}

bool PrometheusRemoteReader::Read(const QByteArray& body, std::int64_t receivedMs, SensorDocument& out)
{
    if (m_page)
        return m_metrics.ReadExposition(body, receivedMs, out);
    if (!m_metrics.ReadQueryAnswer(body, out, m_newsOnly))
        return false;
    m_answersSinceWhole = m_newsOnly ? m_answersSinceWhole + 1 : 0;
    // what the answer brought is up to date: with every target asked, every machine
    m_namedAnswered = m_named;
    m_everyAnswered = m_everyTarget;
    return true;
}

void PrometheusRemoteReader::Reset()
{
    m_metrics = NodeMetrics();
    m_answersSinceWhole = 0;
    m_named.clear();
    m_namedAnswered.clear();
    m_everyAnswered = false;
}

} // namespace gaugeloft::sources
