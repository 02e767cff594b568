// A tile's alarm over a series of readings: four states (normal, high, low, no reading), raising
// after two polls, clearing inside a hysteresis that fits the sensor's type, notifications at
// most once a minute (back to normal only after a raised one was told), the command at most
// once a minute per raised state.

#include "dashboard/tilealarm.h"

#include "sensors/typetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gaugeloft {
namespace {

const double kNan = std::nan("");

char StateLetter(AlarmState state)
{
    switch (state) {
    case AlarmState::Normal:
        return 'n';
    case AlarmState::High:
        return 'h';
    case AlarmState::Low:
        return 'l';
    case AlarmState::NoReading:
        return '?';
    }
    return '!';
}

// One poll every `spacingMs`. Per poll the state after it (n normal, h high, l low, ? no reading)
// and what happened: R raised, C cleared, N notify, X run the command.
std::string Play(AlarmWatch& watch, const std::vector<double>& readings, qint64 spacingMs = 1000, qint64 start = 1'000'000)
{
    std::string out;
    qint64 now = start;
    for (double value : readings) {
        const AlarmEvents e = watch.Feed(value, now);
        if (!out.empty())
            out += ' ';
        out += StateLetter(watch.State());
        if (e.Cleared)
            out += 'C';
        if (e.Raised)
            out += 'R';
        if (e.Notify)
            out += 'N';
        if (e.RunCommand)
            out += 'X';
        now += spacingMs;
    }
    return out;
}

int Count(const std::string& played, char letter)
{
    return int(std::count(played.begin(), played.end(), letter));
}

AlarmSettings Thresholds(std::optional<double> high, std::optional<double> low, QString command = {})
{
    return {high, low, ThresholdUnit::Stated, true, std::move(command)};
}

struct AlarmCase {
    const char* name;
    std::optional<double> high, low;
    std::vector<double> readings;
    const char* expected;
    int type = stTemperature;  // in 'C unless said
};

TEST(TileAlarm, FourStatesRaisedAfterTwoPollsAndClearedInsideTheHysteresis)
{
    const AlarmCase cases[] = {
        {"one poll past is no alarm", 85, {}, {80, 86, 84, 86, 80}, "n n n n n"},
        {"two polls past raise it once", 85, {}, {80, 86, 87, 90, 91}, "n n hRN h h"},
        {"the threshold itself is inside", 85, {}, {85, 85, 85}, "n n n"},
        {"a temperature clears 2 'C inside", 85, {}, {86, 86, 84, 83.5, 83}, "n hRN h h nCN"},
        {"below the low threshold", {}, 10, {9, 9, 11, 12.5}, "n lRN l nCN"},
        {"no reading after two polls in a row", 85, {}, {80, kNan, 80, kNan, kNan, 80}, "n n n n ?RN nCN"},
        {"a missing reading breaks a streak", 85, {}, {86, kNan, 86, 86}, "n n n hRN"},
        {"one missing reading keeps a raised alarm", 85, {}, {86, 86, kNan, 86}, "n hRN h h"},
        {"high turns to no reading", 85, {}, {86, 86, kNan, kNan}, "n hRN h ?R"},
        {"no reading turns to high in two polls", 85, {}, {kNan, kNan, 90, 90}, "n ?RN ? hR"},
        {"high turns to low without normal between", 85, 5, {90, 90, 2, 2}, "n hRN h lR"},
        {"the band stops halfway to the other threshold", 10, 9, {11, 11, 9.6, 9.5}, "n hRN h nCN"},
        {"a voltage clears 2 % inside", 12, {}, {12.5, 12.5, 11.8, 11.7}, "n hRN h nCN", stVoltage},
        {"a fan clears 5 % inside", {}, 600, {500, 500, 620, 630}, "n lRN l nCN", stFan},
        {"a load clears 5 points inside", 90, {}, {95, 95, 86, 85}, "n hRN h nCN", stLoad},
        {"no thresholds, no alarm", {}, {}, {1e9, kNan, kNan, -1e9}, "n n n n"},
    };
    for (const AlarmCase& c : cases) {
        AlarmWatch watch;
        watch.SetSensorKind(c.type, false);
        watch.SetSettings(Thresholds(c.high, c.low));
        EXPECT_EQ(Play(watch, c.readings), c.expected) << c.name;
    }
}

TEST(TileAlarm, HysteresisFitsTheSensorsType)
{
    struct Case {
        int type;
        bool fahrenheit;
        double threshold;
        double expected;
    };
    const Case cases[] = {
        {stTemperature, false, 85, 2},   {stTemperature, true, 185, 3.6}, {stTemperature, false, 0, 2},
        {stVoltage, false, 12, 0.24},    {stVoltage, false, 1.2, 0.024},  {stVoltage, false, -12, 0.24},
        {stVoltage, false, 0, 0.01},     {stCurrent, false, 10, 0.2},     {stPower, false, 200, 4},
        {stFan, false, 1000, 50},        {stFan, false, 0, 10},           {stClock, false, 4000, 200},
        {stThroughput, false, 10240, 512}, {stFrequency, false, 50, 2.5}, {stFlow, false, 100, 5},
        {stLoad, false, 90, 5},          {stLevel, false, 20, 5},         {stControl, false, 50, 5},
        {stData, false, 16, 0.32},       {stSmallData, false, 2048, 40.96}, {stEnergy, false, 50000, 1000},
        {stFactor, false, 1.5, 0.03},    {-1, false, 100, 2},             {99, false, 0, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AlarmHysteresis(c.type, c.fahrenheit, c.threshold), c.expected, 1e-9)
            << "type " << c.type << " at " << c.threshold;
}

TEST(TileAlarm, FlappingNotifiesAtMostTwiceAMinuteAndRunsTheCommandOnceAMinute)
{
    AlarmWatch watch;
    watch.SetSensorKind(stTemperature, false);
    watch.SetSettings(Thresholds(85.0, {}, QStringLiteral("logger hot")));
    // raised, cleared and raised again every 4 s for a minute and a half
    std::vector<double> readings;
    for (int i = 0; i < 24; ++i)
        readings.insert(readings.end(), {90, 90, 80, 80});
    const std::string played = Play(watch, readings);
    EXPECT_EQ(Count(played, 'R'), 24);
    // raised at 1 s and told, back to normal at 2 s and told; the raises in between are held
    // back until 61 s, whose raise is told and its clearing at 62 s
    EXPECT_EQ(Count(played, 'N'), 4) << played;
    EXPECT_EQ(Count(played, 'X'), 2) << "at 1 s and at 61 s: " << played;
}

TEST(TileAlarm, ARaiseHeldBackIsToldWhenTheMinuteIsUpIfItStillStands)
{
    AlarmWatch watch;
    watch.SetSensorKind(stTemperature, false);
    watch.SetSettings(Thresholds(85.0, {}, QStringLiteral("logger hot")));
    EXPECT_EQ(Play(watch, {90, 90, 80, 90, 90}, 1000, 0), "n hRNX nCN n hR");
    // still high: nothing more until a minute after the first was told, then it and the command
    EXPECT_EQ(Play(watch, {90, 90}, 1000, 30'000), "h h");
    EXPECT_EQ(Play(watch, {90, 90}, 1000, 60'999), "h hNX");
    EXPECT_EQ(Play(watch, {90}, 1000, 62'000), "h") << "told once";
    // a held-back raise that ends before its minute is never told, nor its clearing
    EXPECT_EQ(Play(watch, {80, 90, 90, 80}, 1000, 63'000), "nCN n hR nC");
}

TEST(TileAlarm, TellsWhatWasPassedAndStartsAfreshWithNewThresholdsOnly)
{
    AlarmWatch watch;
    watch.SetSensorKind(stTemperature, false);
    const AlarmSettings settings {85.0, 10.0, ThresholdUnit::Stated, false, {}};
    watch.SetSettings(settings);
    EXPECT_TRUE(std::isnan(watch.Threshold()));
    EXPECT_EQ(Play(watch, {5, 5}), "n lR") << "no notification asked for";
    EXPECT_TRUE(watch.Raised());
    EXPECT_EQ(watch.Threshold(), 10.0);
    watch.SetSettings(settings);
    EXPECT_EQ(watch.State(), AlarmState::Low) << "the same thresholds change nothing";
    watch.SetSettings({85.0, {}, ThresholdUnit::Stated, false, {}});
    EXPECT_FALSE(watch.Raised());
    EXPECT_EQ(Play(watch, {kNan, kNan}), "n ?R");
    EXPECT_TRUE(std::isnan(watch.Threshold())) << "no reading passed no threshold";
    EXPECT_FALSE(AlarmSettings {}.Active());
    EXPECT_TRUE((AlarmSettings {{}, 3.0, ThresholdUnit::Stated, false, {}}.Active()));
}

} // namespace
} // namespace gaugeloft
