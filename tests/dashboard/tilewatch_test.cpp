// The tiles' readings after each poll: each sensor on a tile feeds its history in the unit it
// is stated in (temperatures in Celsius), each tile with thresholds its alarm in the thresholds'
// unit; a raised alarm shows on the tile and is handed back to be announced with the tile's
// name, the reading, the threshold and the command's environment.

#include "dashboard/tilewatch.h"

#include "dashboard/tilefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gaugeloft {
namespace {

using testing::TileWorld;

// Poll times are in milliseconds: the tests add 1000 for a poll one second later, and 61'000 to
// get past the minute between announcements.
constexpr qint64 kStart = 1'765'000'000'000;
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Returns the first value under the name, or "(missing)" when the name is absent. A test that
// expects an empty QString therefore also proves that the variable is set, only without a value.
QString EnvOf(const AlarmAnnouncement& a, const char* name)
{
    for (const auto& [key, value] : a.Environment) {
        if (key == QLatin1String(name))
            return value;
    }
    return QStringLiteral("(missing)");
}

// Two bound tiles with a watch over them. A test plays a reading by writing through the sensor
// pointers and then calling AfterPoll; nothing reaches the tiles or the histories in between.
struct Watched {
    Watched()
    {
        TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
        temperature = &world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 80, 30, 95);
        clock = &world.host.AddSensor(cpu, "Core #1", "/intelcpu/0/clock/1", "Clock", 4700, 800, 5000);
        // The order of the identifiers fixes the tile indexes the tests rely on: Tile(0) is the
        // temperature, Tile(1) the clock.
        for (const char* id : {"/intelcpu/0/temperature/0", "/intelcpu/0/clock/1"})
            world.tiles.At(world.tiles.AddTile(-1)).BindSensor(id);
    }
    TSensorFrame& Tile(int i) { return world.tiles.At(i); }

    TileWorld world;
    // Must stay declared after world: members are initialised in declaration order and destroyed
    // in reverse, so the watch is built from a world that exists and goes before it.
    TileWatch watch {world.tiles, world.host.tree};
    TSensorData* temperature = nullptr;
    TSensorData* clock = nullptr;
};

TEST(TileWatch, RaisesTheTilesAlarmAndHandsBackWhatToAnnounce)
{
    Watched w;
    // The settings are, in order, the high threshold, the low one, the unit, a flag and the
    // command. An empty threshold is not watched, so here only readings above 85 count.
    w.watch.SetAlarm(w.Tile(0), {85.0, {}, ThresholdUnit::Celsius, true, QStringLiteral("beep --loud")});
    EXPECT_TRUE(w.watch.AfterPoll(kStart).empty());
    w.temperature->Value = 91;
    EXPECT_TRUE(w.watch.AfterPoll(kStart + 1000).empty()) << "one poll past is not enough";
    EXPECT_TRUE(w.Tile(0).AlarmText.isEmpty());
    // The second poll in a row past the threshold raises the alarm, and only this poll hands the
    // announcement back.
    const std::vector<AlarmAnnouncement> raised = w.watch.AfterPoll(kStart + 2000);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].Body, QStringLiteral("CPU Package: 91.0 'C (above 85.0 'C)"));
    EXPECT_TRUE(raised[0].Notify);
    EXPECT_TRUE(raised[0].RunCommand);
    EXPECT_EQ(raised[0].Command, QStringLiteral("beep --loud"));
    EXPECT_FALSE(raised[0].Critical);
    const auto env = [&](const char* name) { return EnvOf(raised[0], name); };
    EXPECT_EQ(env("GAUGELOFT_SENSOR"), QStringLiteral("CPU Package"));
    EXPECT_EQ(env("GAUGELOFT_TILE"), QStringLiteral("CPU Package"));
    EXPECT_EQ(env("GAUGELOFT_MACHINE"), QString()) << "this computer's sensor";
    EXPECT_EQ(env("GAUGELOFT_IDENTIFIER"), QStringLiteral("/intelcpu/0/temperature/0"));
    // The environment carries bare numbers for a script to read, "91" and "85", with the unit in a
    // variable of its own; the body has the formatted "91.0 'C".
    EXPECT_EQ(env("GAUGELOFT_VALUE"), QStringLiteral("91"));
    EXPECT_EQ(env("GAUGELOFT_UNIT"), QStringLiteral("'C"));
    EXPECT_EQ(env("GAUGELOFT_THRESHOLD"), QStringLiteral("85"));
    EXPECT_EQ(env("GAUGELOFT_ALARM"), QStringLiteral("high"));
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: above 85.0 'C"));
    EXPECT_EQ(w.watch.TilesInAlarm(), QStringList({QStringLiteral("CPU Package")}));

    // One poll back inside is enough to clear, while raising takes two.
    w.temperature->Value = 80;
    const std::vector<AlarmAnnouncement> cleared = w.watch.AfterPoll(kStart + 3000);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Body, QStringLiteral("CPU Package: back to normal (80.0 'C)"));
    EXPECT_EQ(cleared[0].Key, raised[0].Key) << "it replaces the raised one";
    EXPECT_TRUE(cleared[0].Notify);
    // The command belongs to the raising alone: it is still set on the tile, but the return to
    // normal does not run it.
    EXPECT_FALSE(cleared[0].RunCommand);
    EXPECT_TRUE(w.Tile(0).AlarmText.isEmpty()) << "cleared";
    EXPECT_TRUE(w.watch.TilesInAlarm().isEmpty());
}

TEST(TileWatch, ClocksAreWatchedAndKeptInMegahertzWhateverTheTileShows)
{
    Watched w;
    // Stated means the sensor's own unit, MHz for a clock, so the low threshold is 1000 MHz. The
    // tile's text formats that same threshold as 1.00 GHz.
    w.watch.SetAlarm(w.Tile(1), {{}, 1000.0, ThresholdUnit::Stated, false, {}});
    EXPECT_EQ(w.watch.UnitOf("/intelcpu/0/clock/1"), QStringLiteral("MHz"));
    w.clock->Value = 800;
    w.watch.AfterPoll(kStart);
    w.watch.AfterPoll(kStart + 1000);
    EXPECT_EQ(w.Tile(1).AlarmText, QStringLiteral("Alarm: below 1.00 GHz"));
    // The identifier is written in another case on purpose: the lookup has to find the history all
    // the same.
    const SensorHistory* history = w.watch.Histories().Find("/INTELCPU/0/clock/1");
    ASSERT_NE(history, nullptr);
    // Both ends of the range count, so the polls at kStart and at kStart + 1000 each give a point.
    const std::vector<HistoryPoint> points = history->Range(kStart, kStart + 1000);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].Max, 800.0f);
    EXPECT_EQ(w.watch.AlarmOf("/intelcpu/0/clock/1").Low, 1000.0);
}

TEST(TileWatch, AnotherSensorOnTheTileDropsTheAlarmAndAGoneSensorBreaksTheStreak)
{
    Watched w;
    w.watch.SetAlarm(w.Tile(0), {85.0, {}, ThresholdUnit::Celsius, false, {}});
    // Past, missing, past: two polls are beyond 85 but not in a row, and the single missing one is
    // too few for a no-reading alarm, so nothing is raised.
    w.temperature->Value = 91;
    w.watch.AfterPoll(kStart);
    w.temperature->Value = std::nan("");  // no reading this poll
    w.watch.AfterPoll(kStart + 1000);
    w.temperature->Value = 91;
    w.watch.AfterPoll(kStart + 2000);
    EXPECT_FALSE(w.Tile(0).Alarm.Raised()) << "the missing reading broke the streak";
    // Binding drops the thresholds at once, with no poll needed. Kept, 85 would be held against a
    // clock of 4700.
    w.Tile(0).BindSensor("/intelcpu/0/clock/1");
    EXPECT_FALSE(w.Tile(0).Alarm.Settings().Active()) << "thresholds of another sensor mean nothing";
}

// A temperature's thresholds keep the unit they were given in; the reading is compared in it and
// the texts show the threshold in the unit the window shows.
TEST(TileWatch, ComparesInTheThresholdsUnitAndTellsInTheWindowsUnit)
{
    struct Case {
        const char* name;
        ThresholdUnit unit;
        double high;
        bool windowInFahrenheit;
        double celsius;
        const char* alarmText;  // empty: no alarm
        const char* body;
    };
    // A reading equal to the threshold is still inside: 85 'C is exactly 185 'F and raises
    // nothing, while 86 'C is 86 * 9 / 5 + 32 = 186.8 'F and does. The first row reads 84.9 in the
    // window, and its threshold is 185 there, not 85.
    const Case cases[] = {
        {"85 'C in a window in 'F: 85 'F is far inside", ThresholdUnit::Celsius, 85, true, 29.4, "", ""},
        {"85 'C in a window in 'F: 85 'C is inside", ThresholdUnit::Celsius, 85, true, 85, "", ""},
        {"85 'C in a window in 'F: 86 'C (186.8 'F) is past", ThresholdUnit::Celsius, 85, true, 86,
         "Alarm: above 185 'F", "CPU Package: 187 'F (above 185 'F)"},
        {"185 'F in a window in 'C: 85 'C is inside", ThresholdUnit::Fahrenheit, 185, false, 85, "", ""},
        {"185 'F in a window in 'C: 86 'C is past", ThresholdUnit::Fahrenheit, 185, false, 86, "Alarm: above 85.0 'C",
         "CPU Package: 86.0 'C (above 85.0 'C)"},
        {"thresholds without their unit are in the window's", ThresholdUnit::Stated, 185, true, 86,
         "Alarm: above 185 'F", "CPU Package: 187 'F (above 185 'F)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        // Value is in the unit the flag names, so the two have to be set together; one without the
        // other would make it a different temperature.
        w.temperature->Fahrenheit = c.windowInFahrenheit;
        w.temperature->Value = c.windowInFahrenheit ? ToFahrenheit(c.celsius) : c.celsius;
        w.watch.SetAlarm(w.Tile(0), {c.high, {}, c.unit, true, {}});
        w.watch.AfterPoll(kStart);
        const std::vector<AlarmAnnouncement> announced = w.watch.AfterPoll(kStart + 1000);
        EXPECT_EQ(w.Tile(0).AlarmText.toStdString(), c.alarmText);
        // No announcement counts as an empty body, which lets the rows without an alarm go through
        // the same comparison.
        EXPECT_EQ(announced.empty() ? std::string() : announced[0].Body.toStdString(), c.body);
    }

    // raised in 'C, the window turns to 'F: the tile says so in 'F at the next poll
    Watched w;
    w.watch.SetAlarm(w.Tile(0), {185.0, {}, ThresholdUnit::Fahrenheit, false, {}});
    w.temperature->Value = 86;
    w.watch.AfterPoll(kStart);
    w.watch.AfterPoll(kStart + 1000);
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: above 85.0 'C"));
    w.temperature->Fahrenheit = true;
    w.temperature->Value = ToFahrenheit(86);
    // 186.8 'F is still past 185 'F, so the alarm stays raised and only its text is made anew.
    // Comparing the new number with a threshold left in the old unit would go wrong here.
    w.watch.AfterPoll(kStart + 2000);
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: above 185 'F"));
    EXPECT_TRUE(w.Tile(0).Alarm.Raised()) << "the same reading in another unit";
}

TEST(TileWatch, NoReadingForTwoPollsFromAFailedReadOrAGoneSensorIsAnAlarm)
{
    Watched w;
    // Only a low threshold is set, which is where a missing reading could be mistaken for one that
    // is too low.
    w.watch.SetAlarm(w.Tile(0), {{}, 20.0, ThresholdUnit::Celsius, true, QStringLiteral("logger")});
    w.temperature->Value = 50;
    EXPECT_TRUE(w.watch.AfterPoll(kStart - 1000).empty());
    w.clock->Value = kNan;  // no thresholds on the clock's tile: nothing to raise
    w.temperature->Value = kNan;
    // The generation changes when the list of alarms does, so it must hold still through the first
    // poll without a reading and move once the alarm is raised.
    const quint64 before = w.watch.AlarmsGeneration();
    EXPECT_TRUE(w.watch.AfterPoll(kStart).empty()) << "one poll without a reading is not enough";
    EXPECT_EQ(w.watch.AlarmsGeneration(), before) << "nothing changed";
    std::vector<AlarmAnnouncement> a = w.watch.AfterPoll(kStart + 1000);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NE(w.watch.AlarmsGeneration(), before);
    EXPECT_EQ(a[0].State, AlarmState::NoReading);
    EXPECT_EQ(a[0].Body, QStringLiteral("CPU Package: no reading")) << "never 'below' for a reading that is not there";
    EXPECT_TRUE(a[0].RunCommand);
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_ALARM"), QStringLiteral("no-reading"));
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_VALUE"), QString()) << "no reading is no number";
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_THRESHOLD"), QString());
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: no reading"));
    EXPECT_EQ(w.watch.TilesInAlarm(), QStringList({QStringLiteral("CPU Package")}));

    w.temperature->Value = 50;
    a = w.watch.AfterPoll(kStart + 2000);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].Body, QStringLiteral("CPU Package: back to normal (50.0 'C)"));
    EXPECT_TRUE(w.Tile(0).AlarmText.isEmpty());

    // the sensor leaves the tree
    w.world.host.tree.Delete(w.world.host.tree.NodeByIdentifier(QStringLiteral("/intelcpu/0/temperature/0")));
    // The deleted sensor counts like a failed read: this poll is the first without a reading, the
    // next one the second. From here on w.temperature is not used any more.
    EXPECT_TRUE(w.watch.AfterPoll(kStart + 3000).empty());
    EXPECT_TRUE(w.watch.AfterPoll(kStart + 4000).empty()) << "told already within the minute";
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: no reading"));
    // The minute runs from the last raising told, at kStart + 1000, and is up at exactly 60'000
    // ms. Counted from the return to normal at kStart + 2000, only 59'000 ms would have passed and
    // nothing would be told yet.
    a = w.watch.AfterPoll(kStart + 61'000);
    ASSERT_EQ(a.size(), 1u) << "told when the minute is up";
    EXPECT_EQ(a[0].Body, QStringLiteral("CPU Package: no reading"));
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_UNIT"), QString());
}

TEST(TileWatch, ATemperatureAtItsCriticalLimitIsCritical)
{
    struct Case {
        double value, critical;
        bool expected;
    };
    // At the limit is already critical (100 of 100), unlike a threshold, which has to be exceeded.
    // At 91 the alarm is raised without being critical, and a NaN limit stands for none, so even
    // 101 is not.
    const Case cases[] = {{101, 100, true}, {100, 100, true}, {91, 100, false}, {101, kNan, false}};
    for (const Case& c : cases) {
        Watched w;
        w.temperature->Value = c.value;
        w.temperature->Critical = c.critical;
        w.watch.SetAlarm(w.Tile(0), {85.0, {}, ThresholdUnit::Celsius, true, {}});
        w.watch.AfterPoll(kStart);
        const std::vector<AlarmAnnouncement> a = w.watch.AfterPoll(kStart + 1000);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].Critical, c.expected) << c.value << " of " << c.critical;
    }
}

TEST(TileWatch, NamesTheTileAsTheUserDidWithAnotherMachineFirst)
{
    Watched w;
    TreeNode* alpha = w.world.host.AddHardware("alpha", "/prometheus/alpha");
    w.world.host.AddSensor(alpha, "CPU Package", "/prometheus/alpha/temperature/0", "Temperature", 91, 30, 95);
    TSensorFrame& fleet = w.world.tiles.At(w.world.tiles.AddTile(-1));
    fleet.BindSensor("/prometheus/alpha/temperature/0");
    w.watch.SetAlarm(fleet, {85.0, {}, ThresholdUnit::Celsius, true, QStringLiteral("beep")});
    w.watch.AfterPoll(kStart);
    const std::vector<AlarmAnnouncement> a = w.watch.AfterPoll(kStart + 1000);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].Body, QStringLiteral("alpha: CPU Package: 91.0 'C (above 85.0 'C)"));
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_TILE"), QStringLiteral("CPU Package")) << "the machine is told apart";
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_MACHINE"), QStringLiteral("alpha"));
    EXPECT_EQ(EnvOf(a[0], "GAUGELOFT_SENSOR"), QStringLiteral("CPU Package"));

    // The alarm stays raised through the rename, so a change of the generation after this can only
    // come from the new name.
    const quint64 named = w.watch.AlarmsGeneration();
    fleet.SetCustomName(QStringLiteral("Rack CPU"));
    w.watch.AfterPoll(kStart + 2000);
    EXPECT_NE(w.watch.AlarmsGeneration(), named) << "the tooltip names it anew";
    EXPECT_EQ(w.watch.TilesInAlarm(), QStringList({QStringLiteral("alpha: Rack CPU")}));
    w.Tile(0).SetCustomName(QStringLiteral("Main CPU"));
    EXPECT_EQ(w.watch.TileName(w.Tile(0)), QStringLiteral("Main CPU")) << "this computer's: no machine";
    // The provider's host goes before the names of tiles that had no machine of their own; the
    // fleet tile keeps alpha, the machine it already names.
    w.watch.SetProviderHost(QStringLiteral("rack-2"));
    EXPECT_EQ(w.watch.TileName(w.Tile(0)), QStringLiteral("rack-2: Main CPU")) << "a remote provider's host";
    EXPECT_EQ(w.watch.TileName(w.Tile(1)), QStringLiteral("rack-2: Core #1"));
    EXPECT_EQ(w.watch.TileName(fleet), QStringLiteral("alpha: Rack CPU"));
}

// A wall clock set back an hour does not hold the next notification back: the minute between
// two is counted on the monotonic clock.
TEST(TileWatch, NotificationsAreSpacedOnTheMonotonicClock)
{
    Watched w;
    w.watch.SetAlarm(w.Tile(0), {85.0, {}, ThresholdUnit::Celsius, true, {}});
    qint64 wall = kStart;
    qint64 steady = 7'000;
    int told = 0;
    // The steady clock gains a second on every poll whatever the wall clock does, as a monotonic
    // clock would.
    const auto poll = [&](double celsius, qint64 wallStep = 1000) {
        w.temperature->Value = celsius;
        wall += wallStep;
        steady += 1000;
        for (const AlarmAnnouncement& a : w.watch.AfterPoll(PollTime {wall, steady}))
            told += a.Notify ? 1 : 0;
    };
    poll(91);
    poll(91);
    poll(80);
    EXPECT_EQ(told, 2) << "raised and back to normal";
    poll(91, -3'600'000);  // the wall clock is set back an hour
    // The first raising was told at steady 9'000, so the next is due at 69'000, and the loop runs
    // from 12'000 to 71'000. By the wall clock the last poll is still about 59 minutes before that
    // first one, and nothing more would be told.
    for (int i = 0; i < 60; ++i)
        poll(91);
    EXPECT_EQ(told, 3) << "raised again and told a minute after the first";
}

TEST(TileWatch, HistoriesKeepTemperaturesInCelsiusWhateverTheWindowShows)
{
    Watched w;
    w.temperature->Fahrenheit = true;
    w.temperature->Value = 176;  // 80 'C
    w.watch.AfterPoll(kStart);
    // The window's unit changes between two polls. Stored as shown, the history would fall from
    // 176 to 81 where the temperature rose by one degree.
    w.temperature->Fahrenheit = false;
    w.temperature->Value = 81;
    w.watch.AfterPoll(kStart + 1000);
    const SensorHistory* history = w.watch.Histories().Find("/intelcpu/0/temperature/0");
    ASSERT_NE(history, nullptr);
    const std::vector<HistoryPoint> points = history->Range(kStart, kStart + 1000);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0].Max, 80.0f);
    EXPECT_FLOAT_EQ(points[1].Max, 81.0f);
}

TEST(TileWatch, LogsEachSensorOnTilesOnceInItsStatedUnit)
{
    Watched w;
    w.world.tiles.At(w.world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/clock/1");  // shown twice
    w.world.tiles.AddTile(-1);  // an empty tile
    TreeNode* nic = w.world.host.AddHardware("Ethernet", "/nic/0", "Network");
    // The sensor's value is in bytes a second: 2048 * 1024 divided by 1024 gives the 2048 KB/s
    // expected below.
    w.world.host.AddSensor(nic, "Download Speed", "/nic/0/throughput/1", "Throughput", 2048 * 1024, 0, 0);
    w.world.tiles.At(w.world.tiles.AddTile(-1)).BindSensor("/nic/0/throughput/1");
    // No poll has run: the readings are taken from the sensors as they stand. Five tiles give
    // three readings, in tile order, as the second clock tile and the empty one add nothing.
    const std::vector<LoggedReading> readings = w.watch.CurrentReadings("workstation");
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[2].Value, 2048.0) << "bytes a second stated in KB/s";
    EXPECT_EQ(readings[2].Unit, QStringLiteral("KB/s"));
    EXPECT_EQ(readings[0].Sensor, QStringLiteral("CPU Package"));
    EXPECT_EQ(readings[0].Value, 80.0);
    EXPECT_EQ(readings[1].Unit, QStringLiteral("MHz"));
    EXPECT_EQ(readings[1].Computer, QStringLiteral("workstation"));
}

} // namespace
} // namespace gaugeloft
