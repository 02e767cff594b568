#include "dashboard/sensorhistory.h"

#include <algorithm>
#include <cmath>

namespace gaugeloft {

void SensorHistory::Thin(const Reading& reading)
{
    const auto index = qint32(reading.TimeMs / kBucketMs);
    if (m_buckets.Count() > 0 && m_buckets.Last().Index == index) {
        Bucket& last = m_buckets.Last();
        last.Min = std::min(last.Min, reading.Value);
        last.Max = std::max(last.Max, reading.Value);
        return;
    }
    m_buckets.Push({index, reading.Value, reading.Value});
}

void SensorHistory::Add(qint64 timeMs, double value)
{
    if (!Empty() && timeMs < m_newestMs) {
        // The wall clock was set back. The plot, the export and the thinning rely on readings
        // in order, so a stamp the history has already passed is dropped rather than clamped to
        // the newest (which would pile readings on one instant). Set back by more than a minute,
        // the kept readings stand at times yet to come and nothing would be kept until then:
        // the history starts over.
        if (m_newestMs - timeMs <= kClockSetBackMs)
            return;
        *this = SensorHistory();
    }
    if (!std::isfinite(value)) {
        m_gap = !Empty();
        return;
    }
    // readings older than an hour (or past the ring's room) move into the thinned buckets
    while (m_raw.Count() > 0 && (m_raw.At(0).TimeMs <= timeMs - kRawSpanMs || m_raw.Full())) {
        Thin(m_raw.At(0));
        m_raw.PopFirst();
    }
    // and buckets older than a day go
    const auto oldest = qint32((timeMs - kSpanMs) / kBucketMs);
    while (m_buckets.Count() > 0 && m_buckets.At(0).Index < oldest)
        m_buckets.PopFirst();
    m_raw.Push({timeMs, float(std::clamp(value, -3.0e38, 3.0e38)), m_gap});
    m_newestMs = timeMs;
    m_gap = false;
}

std::vector<HistoryPoint> SensorHistory::Range(qint64 fromMs, qint64 toMs) const
{
    std::vector<HistoryPoint> points;
    for (std::size_t i = 0; i < m_buckets.Count(); ++i) {
        const Bucket& b = m_buckets.At(i);
        const qint64 start = qint64(b.Index) * kBucketMs;
        if (start + kBucketMs > fromMs && start <= toMs)
            points.push_back({start, b.Min, b.Max});
    }
    for (std::size_t i = 0; i < m_raw.Count(); ++i) {
        const Reading& r = m_raw.At(i);
        if (r.TimeMs >= fromMs && r.TimeMs <= toMs)
            points.push_back({r.TimeMs, r.Value, r.Value, r.AfterGap});
    }
    return points;
}

std::size_t SensorHistory::MemoryBytes() const
{
    return sizeof(*this) + m_raw.MemoryBytes() + m_buckets.MemoryBytes();
}

const SensorHistory* HistoryStore::Find(const QString& identifier) const
{
    const auto it = m_histories.constFind(identifier.toLower());
    return it == m_histories.cend() ? nullptr : &it.value();
}

void HistoryStore::KeepOnly(const QSet<QString>& lowerCaseIdentifiers)
{
    for (auto it = m_histories.begin(); it != m_histories.end();) {
        if (lowerCaseIdentifiers.contains(it.key()))
            ++it;
        else
            it = m_histories.erase(it);
    }
}

std::size_t HistoryStore::MemoryBytes() const
{
    std::size_t bytes = 0;
    for (const SensorHistory& history : m_histories)
        bytes += history.MemoryBytes() + sizeof(QString) + 64;
    return bytes;
}

} // namespace gaugeloft
