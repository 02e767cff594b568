#pragma once

// A Prometheus server's answer to an instant query (/api/v1/query):
//   {"status":"success","data":{"resultType":"vector","result":[
//       {"metric":{"__name__":"...","instance":"...",...},"value":[<seconds>,"<value>"]},...]}}
// read into the samples an exposition page gives, each with its timestamp. The per-poll
// query a remote Prometheus source sends is built here too.

#include "sources/promtext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace gaugeloft::sources {

// Reads a query answer; false, and `out` empty, on an error answer, any other shape or a
// document past the bounds of promtext.h.
bool ReadPromQueryAnswer(const QByteArray& json, PromSamples& out);

// The name the scrape time of each target is given in the query's answer (seconds, as value).
inline constexpr char kScrapeTimeMetric[] = "gaugeloft_scrape_timestamp_seconds";

// The name the targets with news are given in an answer to a query for news only.
inline constexpr char kNewsMetric[] = "gaugeloft_news_since";

// The name the number of targets (instances) is given when some targets' scrape times only
// are asked.
inline constexpr char kTargetCountMetric[] = "gaugeloft_target_count";

// What one query asks for: every target whole, or news only. News is what targets scraped
// since `newsAfterSeconds` (the server's clock) hold: of every target, or only of those in
// `newsOf`; the targets of `wholeOf` and the targets that are down come whatever their scrape
// time. With `newsOf`, unless `everyScrapeTime`, the scrape times come only of the targets
// named and of those down, and the number of targets under kTargetCountMetric.
struct NodeQueryScope {
    std::optional<double> newsAfterSeconds;
    std::optional<QStringList> newsOf;
    QStringList wholeOf;
    bool everyScrapeTime = true;
};

// One instant query for every family the node metrics reader uses, plus each target's scrape
// time (so that rates use the time the counters were read, not the time of the query).
// Asking for news, the families come only from the targets the scope names, and those targets
// are listed under kNewsMetric; every target's scrape time comes all the same (unless the
// scope says otherwise), so a target gone from the server is seen to be gone. nullopt when a target's name cannot be put in a
// query (a control character).
std::optional<QString> NodeMetricsQuery(const NodeQueryScope& scope);
inline QString NodeMetricsQuery(std::optional<double> newsAfterSeconds = std::nullopt)
{
    return *NodeMetricsQuery(NodeQueryScope{newsAfterSeconds, std::nullopt, {}});
}

// A regular expression (RE2, as Prometheus matches labels) of exactly these texts, quoted as a
// PromQL string; nullopt for a text with a control character.
std::optional<QString> PromAnyOfPattern(const QStringList& texts);

// The URL of the per-poll query for a server's base address, which keeps its path
// ("http://host/prometheus/" → "http://host/prometheus/api/v1/query?query=..."); nullopt as
// for NodeMetricsQuery.
std::optional<QUrl> PromQueryUrl(const QUrl& serverAddress, const NodeQueryScope& scope);
inline QUrl PromQueryUrl(const QUrl& serverAddress, std::optional<double> newsAfterSeconds = std::nullopt)
{
    return *PromQueryUrl(serverAddress, NodeQueryScope{newsAfterSeconds, std::nullopt, {}});
}

// Whether an address is an exporter's page rather than a server ("…/metrics").
bool IsExpositionAddress(const QUrl& address);

} // namespace gaugeloft::sources
