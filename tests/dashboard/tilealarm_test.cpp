// A tile's alarm over a series of readings: raising after two polls past a threshold, clearing
// inside the hysteresis, at most one notification a minute, the command once per raise.

#include "dashboard/tilealarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gaugeloft {
namespace {

// One poll a second. Letters per poll: R raised, C cleared, N notify, X run the command, . nothing.
std::string Play(AlarmWatch& watch, const std::vector<double>& readings, qint64 spacingMs = 1000)
{
    std::string out;
    qint64 now = 1'000'000;
    for (double value : readings) {
        const AlarmEvents e = watch.Feed(value, now);
        std::string step;
        if (e.Cleared)
            step += 'C';
        if (e.Raised)
            step += 'R';
        if (e.Notify)
            step += 'N';
        if (e.RunCommand)
            step += 'X';
        out += step.empty() ? "." : step;
        out += ' ';
        now += spacingMs;
    }
    return out;
}

const double kNan = std::nan("");

struct AlarmCase {
    const char* name;
    std::optional<double> high, low;
    std::vector<double> readings;
    const char* expected;
};

TEST(TileAlarm, RaisesAfterTwoPollsAndClearsInsideTheHysteresis)
{
    const AlarmCase cases[] = {
        {"one poll past is no alarm", 85, {}, {80, 86, 84, 86, 80}, ". . . . . "},
        {"two polls past raise it once", 85, {}, {80, 86, 87, 90, 91}, ". . RN . . "},
        {"the threshold itself is inside", 85, {}, {85, 85, 85}, ". . . "},
        // one unit of hysteresis with only a high threshold: 84.5 is still in alarm, 84 clears
        {"clears one unit inside", 85, {}, {86, 86, 84.5, 84, 84}, ". RN . C . "},
        // 2 % of 85 - 5 = 1.6 with both thresholds
        {"2 % of the range with both", 85, 5, {86, 86, 84, 83.5, 83}, ". RN . . C "},
        {"below the low threshold", {}, 10, {9, 9, 10.5, 11}, ". RN . C "},
        {"a missing reading breaks the streak", 85, {}, {86, kNan, 86, 86}, ". . . RN "},
        {"a missing reading keeps a raised alarm", 85, {}, {86, 86, kNan, 86}, ". RN . . "},
        {"from above to below", 85, 5, {90, 90, 2, 2}, ". RN C R "},
        {"no thresholds, no alarm", {}, {}, {1e9, 1e9, -1e9}, ". . . "},
    };
    for (const AlarmCase& c : cases) {
        AlarmWatch watch;
        watch.SetSettings({c.high, c.low, true, {}});
        EXPECT_EQ(Play(watch, c.readings), c.expected) << c.name;
    }
}

TEST(TileAlarm, FlappingNotifiesAtMostOnceAMinute)
{
    AlarmWatch watch;
    watch.SetSettings({85.0, {}, true, QStringLiteral("logger hot")});
    // raised, cleared and raised again every 4 s for a minute and a half
    std::vector<double> readings;
    for (int i = 0; i < 24; ++i)
        readings.insert(readings.end(), {90, 90, 80, 80});
    const std::string played = Play(watch, readings);
    int raised = 0, notified = 0, commands = 0;
    for (char c : played) {
        raised += c == 'R';
        notified += c == 'N';
        commands += c == 'X';
    }
    EXPECT_EQ(raised, 24);
    EXPECT_EQ(commands, 24) << "the command runs once per raise";
    EXPECT_EQ(notified, 2) << "at 0 s and at 60 s of 96 s: " << played;
}

TEST(TileAlarm, TellsWhatWasPassedAndStartsAfreshWithNewThresholds)
{
    AlarmWatch watch;
    watch.SetSettings({85.0, 10.0, false, {}});
    EXPECT_TRUE(std::isnan(watch.Threshold()));
    EXPECT_EQ(Play(watch, {5, 5}), ". R ") << "no notification asked for";
    EXPECT_TRUE(watch.Raised());
    EXPECT_EQ(watch.Side(), AlarmSide::Below);
    EXPECT_EQ(watch.Threshold(), 10.0);
    watch.SetSettings({85.0, {}, false, {}});
    EXPECT_FALSE(watch.Raised());
    EXPECT_FALSE(AlarmSettings{}.Active());
    EXPECT_TRUE((AlarmSettings{{}, 3.0, false, {}}.Active()));
}

} // namespace
} // namespace gaugeloft
