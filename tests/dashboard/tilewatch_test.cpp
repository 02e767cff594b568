// The tiles' readings after each poll: each sensor on a tile feeds its history in the unit it
// is stated in, each tile with thresholds its alarm; a raised alarm shows on the tile and is
// handed back to be announced with the reading, the threshold and the command's environment.

#include "dashboard/tilewatch.h"

#include "dashboard/tilefixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gaugeloft {
namespace {

using testing::TileWorld;

constexpr qint64 kStart = 1'765'000'000'000;

struct Watched {
    Watched()
    {
        TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
        temperature = &world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 80, 30, 95);
        clock = &world.host.AddSensor(cpu, "Core #1", "/intelcpu/0/clock/1", "Clock", 4700, 800, 5000);
        for (const char* id : {"/intelcpu/0/temperature/0", "/intelcpu/0/clock/1"})
            world.tiles.At(world.tiles.AddTile(-1)).BindSensor(id);
    }
    TSensorFrame& Tile(int i) { return world.tiles.At(i); }

    TileWorld world;
    TileWatch watch {world.tiles, world.host.tree};
    TSensorData* temperature = nullptr;
    TSensorData* clock = nullptr;
};

TEST(TileWatch, RaisesTheTilesAlarmAndHandsBackWhatToAnnounce)
{
    Watched w;
    w.watch.SetAlarm(w.Tile(0), {85.0, {}, true, QStringLiteral("beep --loud")});
    EXPECT_TRUE(w.watch.AfterPoll(kStart).empty());
    w.temperature->Value = 91;
    EXPECT_TRUE(w.watch.AfterPoll(kStart + 1000).empty()) << "one poll past is not enough";
    EXPECT_TRUE(w.Tile(0).AlarmText.isEmpty());
    const std::vector<AlarmAnnouncement> raised = w.watch.AfterPoll(kStart + 2000);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].Body, QStringLiteral("CPU Package: 91.0 'C (above 85.0 'C)"));
    EXPECT_TRUE(raised[0].Notify);
    EXPECT_TRUE(raised[0].RunCommand);
    EXPECT_EQ(raised[0].Command, QStringLiteral("beep --loud"));
    const auto env = [&](const char* name) {
        for (const auto& [key, value] : raised[0].Environment) {
            if (key == QLatin1String(name))
                return value;
        }
        return QStringLiteral("(missing)");
    };
    EXPECT_EQ(env("GAUGELOFT_SENSOR"), QStringLiteral("CPU Package"));
    EXPECT_EQ(env("GAUGELOFT_IDENTIFIER"), QStringLiteral("/intelcpu/0/temperature/0"));
    EXPECT_EQ(env("GAUGELOFT_VALUE"), QStringLiteral("91"));
    EXPECT_EQ(env("GAUGELOFT_UNIT"), QStringLiteral("'C"));
    EXPECT_EQ(env("GAUGELOFT_THRESHOLD"), QStringLiteral("85"));
    EXPECT_EQ(env("GAUGELOFT_ALARM"), QStringLiteral("above"));
    EXPECT_EQ(w.Tile(0).AlarmText, QStringLiteral("Alarm: above 85.0 'C"));
    EXPECT_EQ(w.watch.TilesInAlarm(), QStringList({QStringLiteral("CPU Package")}));

    w.temperature->Value = 80;
    EXPECT_TRUE(w.watch.AfterPoll(kStart + 3000).empty());
    EXPECT_TRUE(w.Tile(0).AlarmText.isEmpty()) << "cleared";
    EXPECT_TRUE(w.watch.TilesInAlarm().isEmpty());
}

TEST(TileWatch, ClocksAreWatchedAndKeptInMegahertzWhateverTheTileShows)
{
    Watched w;
    w.watch.SetAlarm(w.Tile(1), {{}, 1000.0, false, {}});
    EXPECT_EQ(w.watch.UnitOf("/intelcpu/0/clock/1"), QStringLiteral("MHz"));
    w.clock->Value = 800;
    w.watch.AfterPoll(kStart);
    w.watch.AfterPoll(kStart + 1000);
    EXPECT_EQ(w.Tile(1).AlarmText, QStringLiteral("Alarm: below 1.00 GHz"));
    const SensorHistory* history = w.watch.Histories().Find("/INTELCPU/0/clock/1");
    ASSERT_NE(history, nullptr);
    const std::vector<HistoryPoint> points = history->Range(kStart, kStart + 1000);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].Max, 800.0f);
    EXPECT_EQ(w.watch.AlarmOf("/intelcpu/0/clock/1").Low, 1000.0);
}

TEST(TileWatch, AnotherSensorOnTheTileDropsTheAlarmAndAGoneSensorBreaksTheStreak)
{
    Watched w;
    w.watch.SetAlarm(w.Tile(0), {85.0, {}, false, {}});
    w.temperature->Value = 91;
    w.watch.AfterPoll(kStart);
    w.temperature->Value = std::nan("");  // no reading this poll
    w.watch.AfterPoll(kStart + 1000);
    w.temperature->Value = 91;
    w.watch.AfterPoll(kStart + 2000);
    EXPECT_FALSE(w.Tile(0).Alarm.Raised()) << "the missing reading broke the streak";
    w.Tile(0).BindSensor("/intelcpu/0/clock/1");
    EXPECT_FALSE(w.Tile(0).Alarm.Settings().Active()) << "thresholds of another sensor mean nothing";
}

TEST(TileWatch, LogsEachSensorOnTilesOnceInItsStatedUnit)
{
    Watched w;
    w.world.tiles.At(w.world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/clock/1");  // shown twice
    w.world.tiles.AddTile(-1);  // an empty tile
    TreeNode* nic = w.world.host.AddHardware("Ethernet", "/nic/0", "Network");
    w.world.host.AddSensor(nic, "Download Speed", "/nic/0/throughput/1", "Throughput", 2048 * 1024, 0, 0);
    w.world.tiles.At(w.world.tiles.AddTile(-1)).BindSensor("/nic/0/throughput/1");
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
