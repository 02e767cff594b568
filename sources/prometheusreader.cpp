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
    m_newsOnly = evaluatedAtMs && m_answersSinceWhole + 1 < kWholeAnswerEvery;
    if (!m_newsOnly)
        return PromQueryUrl(address);
    return PromQueryUrl(address, double(*evaluatedAtMs - kNewsMarginMs) / 1000.0);
}

bool PrometheusRemoteReader::Read(const QByteArray& body, std::int64_t receivedMs, SensorDocument& out)
{
    if (m_page)
        return m_metrics.ReadExposition(body, receivedMs, out);
    if (!m_metrics.ReadQueryAnswer(body, out, m_newsOnly))
        return false;
    m_answersSinceWhole = m_newsOnly ? m_answersSinceWhole + 1 : 0;
    return true;
}

void PrometheusRemoteReader::Reset()
{
    m_metrics = NodeMetrics();
    m_answersSinceWhole = 0;
}

} // namespace gaugeloft::sources
