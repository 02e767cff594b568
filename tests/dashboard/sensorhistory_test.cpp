// The 24-hour history of a sensor: every reading of the last hour, 10-second minimum and
// maximum before that, nothing older than a day, and bounded memory.

#include "dashboard/sensorhistory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gaugeloft {
namespace {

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
        if (p.TimeMs <= now - kHour) {
            ++thinned;
            EXPECT_EQ(p.TimeMs % SensorHistory::kBucketMs, 0);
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
    EXPECT_EQ(recent.size(), 301u);
    EXPECT_EQ(recent.back().TimeMs, now);
}

TEST(SensorHistory, ForgetsWhatIsOlderThanADayAndStaysWithinItsBounds)
{
    SensorHistory h;
    const qint64 seconds = 26 * 3600;
    for (qint64 s = 0; s < seconds; ++s)
        h.Add(kStart + s * 1000, 20.0 + double(s % 7));
    const qint64 now = kStart + (seconds - 1) * 1000;
    const std::vector<HistoryPoint> all = h.Range(0, now);
    ASSERT_FALSE(all.empty());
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
    EXPECT_EQ(all.front().TimeMs, kStart);
    EXPECT_EQ(all.front().Max, 1000.0f) << "the peak survives in its bucket";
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
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Min, 6.0f);
}

TEST(HistoryStore, FindsByIdentifierInAnyCaseAndKeepsOnlyWhatIsAsked)
{
    HistoryStore store;
    store.For(QStringLiteral("/intelcpu/0/temperature/0")).Add(kStart, 50);
    store.For(QStringLiteral("/NVIDIAGPU/0/load/0")).Add(kStart, 10);
    ASSERT_NE(store.Find(QStringLiteral("/IntelCPU/0/Temperature/0")), nullptr);
    store.KeepOnly({QStringLiteral("/nvidiagpu/0/load/0")});
    EXPECT_EQ(store.Find(QStringLiteral("/intelcpu/0/temperature/0")), nullptr);
    EXPECT_NE(store.Find(QStringLiteral("/nvidiagpu/0/load/0")), nullptr);
    EXPECT_EQ(store.Count(), 1u);
}

} // namespace
} // namespace gaugeloft
