// The 24-hour history of a sensor: every reading of the last hour, 10-second minimum and
// maximum before that, nothing older than a day, and bounded memory.

#include "dashboard/sensorhistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace gaugeloft {
namespace {

// Feeds histories with stamped readings, mostly at a steady pace, and reads them back through
// Range as points with a minimum and a maximum. Recent readings come back singly and older ones
// merged into buckets, so the tests count points and compare stamps to see where one form gives
// way to the other. The last test covers the store that keeps one history per identifier. The
// start must stay a multiple of 10 s, or the saw and the peak below would no longer line up with
// the buckets.
constexpr qint64 kStart = 1'765'000'000'000;  // a multiple of 10 s
constexpr qint64 kHour = 3'600'000;

TEST(SensorHistory, KeepsEveryReadingOfTheLastHourAndThinsOlderOnesToTenSeconds)
{
    SensorHistory h;
    // two hours, one reading a second: a saw from 0 to 9 within each 10 s
    for (qint64 s = 0; s < 2 * 3600; ++s)
        h.Add(kStart + s * 1000, double(s % 10));
    const qint64 now = kStart + (2 * 3600 - 1) * 1000;
    const std::vector<HistoryPoint> all = h.Range(kStart, now);
    std::size_t thinned = 0;
    for (const HistoryPoint& p : all) {
        // The last reading is at second 7199, so the border lies at 3599: seconds 0 to 3599 make
        // 360 buckets, and 3600 to 7199 stay as 3600 single readings.
        if (p.TimeMs <= now - kHour) {
            ++thinned;
            EXPECT_EQ(p.TimeMs % SensorHistory::kBucketMs, 0);
            // Each bucket covers one full tooth of the saw, so its extremes are exactly 0 and 9.
            EXPECT_EQ(p.Min, 0.0f);
            EXPECT_EQ(p.Max, 9.0f);
        } else {
            EXPECT_EQ(p.Min, p.Max);
        }
    }
    EXPECT_EQ(thinned, 360u) << "the first hour in 10-s buckets";
    EXPECT_EQ(all.size() - thinned, 3600u) << "the last hour reading by reading";
    for (std::size_t i = 1; i < all.size(); ++i)
        ASSERT_LT(all[i - 1].TimeMs, all[i].TimeMs) << "oldest first";
    // a range cuts both ends
    const std::vector<HistoryPoint> recent = h.Range(now - 5 * 60'000, now);
    // Both ends count: 300 seconds apart makes 301 readings.
    EXPECT_EQ(recent.size(), 301u);
    EXPECT_EQ(recent.back().TimeMs, now);
}

TEST(SensorHistory, ForgetsWhatIsOlderThanADayAndStaysWithinItsBounds)
{
    SensorHistory h;
    // Two hours more than the history may span, so the oldest buckets have to go.
    const qint64 seconds = 26 * 3600;
    for (qint64 s = 0; s < seconds; ++s)
        h.Add(kStart + s * 1000, 20.0 + double(s % 7));
    const qint64 now = kStart + (seconds - 1) * 1000;
    const std::vector<HistoryPoint> all = h.Range(0, now);
    ASSERT_FALSE(all.empty());
    // A bucket carries the stamp of its start, so one that straddles the limit may look up to 10 s
    // too old.
    EXPECT_GE(all.front().TimeMs, now - SensorHistory::kSpanMs - SensorHistory::kBucketMs);
    EXPECT_LE(all.size(), SensorHistory::kBucketCapacity + SensorHistory::kRawCapacity);
    EXPECT_LE(h.MemoryBytes(), sizeof(SensorHistory) + SensorHistory::kRawCapacity * 16 + SensorHistory::kBucketCapacity * 12);
}

TEST(SensorHistory, ReadingsFasterThanOneASecondAreThinnedEarlyNotLost)
{
    SensorHistory h;
    // 10 readings a second for 10 minutes: more than the raw ring holds
    for (qint64 i = 0; i < 6000; ++i)
        h.Add(kStart + i * 100, i == 10 ? 1000.0 : 1.0);
    const std::vector<HistoryPoint> all = h.Range(0, kStart + 6000 * 100);
    ASSERT_FALSE(all.empty());
    // The peak is the eleventh reading, 1 s after the start, so it belongs to the first bucket.
    // That bucket exists although the readings are under an hour old, because the full ring pushes
    // its oldest ones out early.
    EXPECT_EQ(all.front().TimeMs, kStart);
    EXPECT_EQ(all.front().Max, 1000.0f) << "the peak survives in its bucket";
    // Ten minutes fill about 60 buckets, well within the extra 200.
    EXPECT_LE(all.size(), SensorHistory::kRawCapacity + 200);
}

TEST(SensorHistory, MissingReadingsAreLeftOutAndADayAwayForgetsTheRest)
{
    SensorHistory h;
    h.Add(kStart, std::nan(""));
    h.Add(kStart + 1000, INFINITY);
    EXPECT_TRUE(h.Empty());
    h.Add(kStart + 2000, 5);
    // the machine slept for two days
    h.Add(kStart + 2 * 24 * kHour, 6);
    const std::vector<HistoryPoint> all = h.Range(0, kStart + 3 * 24 * kHour);
    // The requested range covers both readings, so it is the adding of the 6 that dropped the 5.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Min, 6.0f);
}

// Stamps as a wall clock set back gives them: the history stays in order, oldest first.
TEST(SensorHistory, NeverGoesBackInTime)
{
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, double>> added;  // seconds after kStart, value
        std::vector<std::pair<qint64, float>> kept;
    };
    // A step back of up to 60 s drops readings until the clock reaches the newest stamp again; a
    // reading with that same stamp is kept, as the second 10 shows. The step from 3601 to 0 is far
    // beyond that, and clears what was there.
    const Case cases[] = {
        {"in order", {{0, 1}, {1, 2}, {2, 3}}, {{0, 1}, {1, 2}, {2, 3}}},
        {"set back by a few seconds: dropped until the clock passes the newest",
         {{0, 1}, {10, 2}, {5, 3}, {10, 4}, {11, 5}},
         {{0, 1}, {10, 2}, {10, 4}, {11, 5}}},
        {"set back by the allowance exactly: still dropped", {{0, 1}, {60, 2}, {0, 3}, {61, 4}}, {{0, 1}, {60, 2}, {61, 4}}},
        {"set back by an hour: the history starts over", {{3600, 1}, {3601, 2}, {0, 3}, {1, 4}}, {{0, 3}, {1, 4}}},
        {"a missing reading set back is no reading either", {{0, 1}, {10, 2}, {5, NAN}, {11, 3}}, {{0, 1}, {10, 2}, {11, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SensorHistory h;
        for (const auto& [seconds, value] : c.added)
            h.Add(kStart + seconds * 1000, value);
        const std::vector<HistoryPoint> all = h.Range(0, kStart + 10 * kHour);
        std::vector<std::pair<qint64, float>> kept;
        // Min alone is enough: the kept readings lie within about a minute, so none are merged.
        for (const HistoryPoint& p : all)
            kept.emplace_back((p.TimeMs - kStart) / 1000, p.Min);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(h.NewestMs(), kStart + c.kept.back().first * 1000);
    }
}

// A missing reading adds no point but marks the next good one, and two in a row mark it just once.
// Of the points 1, 2, 3 and 4 only the 3 follows a gap.
TEST(SensorHistory, AReadingAfterAMissingOneStartsANewStretch)
{
    SensorHistory h;
    h.Add(kStart, std::nan(""));  // nothing before it: no gap to mark
    h.Add(kStart + 1000, 1);
    h.Add(kStart + 2000, 2);
    h.Add(kStart + 3000, std::nan(""));
    h.Add(kStart + 4000, INFINITY);
    h.Add(kStart + 5000, 3);
    h.Add(kStart + 6000, 4);
    std::vector<bool> afterGap;
    for (const HistoryPoint& p : h.Range(0, kStart + 10'000))
        afterGap.push_back(p.AfterGap);
    EXPECT_EQ(afterGap, std::vector<bool>({false, false, true, false}));
}

TEST(HistoryStore, FindsByIdentifierInAnyCaseAndKeepsOnlyWhatIsAsked)
{
    HistoryStore store;
    store.For(QStringLiteral("/intelcpu/0/temperature/0")).Add(kStart, 50);
    store.For(QStringLiteral("/NVIDIAGPU/0/load/0")).Add(kStart, 10);
    ASSERT_NE(store.Find(QStringLiteral("/IntelCPU/0/Temperature/0")), nullptr);
    // The kept identifier is spelled in another case than the stored one, so a case-sensitive
    // comparison would drop both histories.
    store.KeepOnly({QStringLiteral("/nvidiagpu/0/load/0")});
    EXPECT_EQ(store.Find(QStringLiteral("/intelcpu/0/temperature/0")), nullptr);
    EXPECT_NE(store.Find(QStringLiteral("/nvidiagpu/0/load/0")), nullptr);
    // The failed lookup above must not have created an entry, or the count would be 2.
    EXPECT_EQ(store.Count(), 1u);
}

} // namespace
} // namespace gaugeloft
