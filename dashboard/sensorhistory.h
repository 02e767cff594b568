#pragma once

// The readings of a sensor over the last 24 hours, kept in memory for the history window.
// The last hour holds every reading (one a poll, at most kRawCapacity); older readings are
// thinned to the lowest and highest of each 10 seconds (at most kBucketCapacity buckets, 24
// hours). Both rings grow as readings come, so a sensor watched for a minute costs little.
// Full, a history takes kRawCapacity * 16 + kBucketCapacity * 12 bytes (about 168 KB).
// (The history window's "24 h" shows all of it.)

#include <QHash>
#include <QSet>
#include <QString>

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace gaugeloft {

struct HistoryPoint {
    qint64 TimeMs = 0;  // a reading's time; a thinned bucket's start
    float Min = 0;
    float Max = 0;      // equal to Min for a single reading
    bool AfterGap = false;  // a poll without a reading came between it and the point before
};

// A ring buffer that grows up to `capacity` elements, then replaces its oldest.
template <typename T>
class GrowingRing {
public:
    explicit GrowingRing(std::size_t capacity) : m_capacity(capacity) {}
    std::size_t Count() const { return m_count; }
    bool Full() const { return m_count == m_capacity; }
    const T& At(std::size_t i) const { return m_items[(m_first + i) % m_items.size()]; }
    T& Last() { return m_items[(m_first + m_count - 1) % m_items.size()]; }
    void PopFirst()
    {
        m_first = (m_first + 1) % m_items.size();
        --m_count;
    }
    void Push(const T& item)
    {
        if (m_count < m_items.size()) {
            m_items[(m_first + m_count++) % m_items.size()] = item;
        } else if (m_items.size() < m_capacity) {
            std::rotate(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_first), m_items.end());
            m_first = 0;
            if (m_items.size() == m_items.capacity())
                m_items.reserve(std::min(std::max<std::size_t>(64, m_items.size() * 2), m_capacity));
            m_items.push_back(item);
            ++m_count;
        } else {
            m_items[m_first] = item;
            m_first = (m_first + 1) % m_items.size();
        }
    }
    std::size_t MemoryBytes() const { return m_items.capacity() * sizeof(T); }

private:
    std::vector<T> m_items;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::size_t m_capacity;
};

class SensorHistory {
public:
    static constexpr qint64 kRawSpanMs = 3'600'000;
    static constexpr qint64 kBucketMs = 10'000;
    static constexpr qint64 kSpanMs = 24 * 3'600'000LL;
    static constexpr std::size_t kRawCapacity = 4096;
    static constexpr std::size_t kBucketCapacity = std::size_t(kSpanMs / kBucketMs);

    // Time set back by more than this starts the history over (see Add).
    static constexpr qint64 kClockSetBackMs = 60'000;

    // A reading at `timeMs` (milliseconds since the epoch). NaN and infinities are no reading:
    // left out, and the next reading starts a new stretch of the line (a gap). A stamp older
    // than the newest kept is dropped; older by more than kClockSetBackMs, the history starts
    // over from it.
    void Add(qint64 timeMs, double value);
    // The points from `fromMs` to `toMs`, oldest first: thinned buckets, then readings.
    std::vector<HistoryPoint> Range(qint64 fromMs, qint64 toMs) const;
    bool Empty() const { return m_raw.Count() == 0 && m_buckets.Count() == 0; }
    // The stamp of the newest reading kept; 0 when empty.
    qint64 NewestMs() const { return m_newestMs; }
    std::size_t MemoryBytes() const;

private:
    struct Reading {
        qint64 TimeMs;
        float Value;
        bool AfterGap;  // in the padding: 16 bytes either way
    };
    struct Bucket {
        qint32 Index;  // start / kBucketMs
        float Min;
        float Max;
    };
    void Thin(const Reading& reading);

    GrowingRing<Reading> m_raw{kRawCapacity};
    GrowingRing<Bucket> m_buckets{kBucketCapacity};
    qint64 m_newestMs = 0;
    bool m_gap = false;  // a missing reading since the last one kept
};

// The histories of the sensors on tiles, by identifier (letter case ignored, as the tree does).
class HistoryStore {
public:
    SensorHistory& For(const QString& identifier) { return ForLowerCase(identifier.toLower()); }
    SensorHistory& ForLowerCase(const QString& lowerCaseIdentifier) { return m_histories[lowerCaseIdentifier]; }
    const SensorHistory* Find(const QString& identifier) const;
    // Drops the histories of sensors no longer on a tile (identifiers in lower case).
    void KeepOnly(const QSet<QString>& lowerCaseIdentifiers);
    std::size_t Count() const { return std::size_t(m_histories.size()); }
    std::size_t MemoryBytes() const;

private:
    QHash<QString, SensorHistory> m_histories;
};

} // namespace gaugeloft
