// What alarms and histories add to a poll tick, and the memory of the histories: 16 and 64
// tiles, each with an alarm whose thresholds the readings never reach (or, second argument 1,
// always pass: every tile stays raised), after 24 hours of polls (every history full: an hour
// of readings and a day of 10-second spans).

#include "dashboard/tilefixture.h"
#include "dashboard/tilewatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace gaugeloft {
namespace {

constexpr qint64 kStart = 1'765'000'000'000;
constexpr qint64 kDaySeconds = 24 * 3600;

struct Dashboard {
    Dashboard(int tiles, bool raised)
    {
        const double high = raised ? -1e6 : 1e6;
        TreeNode* cpu = world.host.AddHardware("CPU", "/cpu/0");
        for (int i = 0; i < tiles; ++i) {
            const QString id = QStringLiteral("/cpu/0/temperature/%1").arg(i);
            sensors.push_back(&world.host.AddSensor(cpu, QStringLiteral("Core #%1").arg(i), id, "Temperature", 50, 30, 90));
            TSensorFrame& tile = world.tiles.At(world.tiles.AddTile(-1));
            tile.BindSensor(id);
            watch.SetAlarm(tile, {high, -1e6, ThresholdUnit::Celsius, true, QStringLiteral("true")});
        }
    }
    void Poll(qint64 second)
    {
        for (std::size_t i = 0; i < sensors.size(); ++i)
            sensors[i]->Value = 50 + 10 * std::sin(double(second + qint64(i)) / 300);
        watch.AfterPoll(kStart + second * 1000);
    }

    testing::TileWorld world;
    TileWatch watch {world.tiles, world.host.tree};
    std::vector<TSensorData*> sensors;
};

// A day of polls first; then the tick's added time, and the histories' memory as counters.
void BM_AlarmsAndHistoryPerTick(benchmark::State& state)
{
    Dashboard d(int(state.range(0)), state.range(1) != 0);
    qint64 second = 0;
    for (; second < kDaySeconds; ++second)
        d.Poll(second);
    for (auto _ : state)
        d.Poll(second++);
    state.counters["history_MB"] = double(d.watch.Histories().MemoryBytes()) / (1024.0 * 1024.0);
    state.counters["per_tile_KB"] = double(d.watch.Histories().MemoryBytes()) / 1024.0 / double(state.range(0));
}
BENCHMARK(BM_AlarmsAndHistoryPerTick)->Args({16, 0})->Args({64, 0})->Args({64, 1})->Unit(benchmark::kMicrosecond);

// A history's reading alone, in the steady state of a full day.
void BM_HistoryAdd(benchmark::State& state)
{
    SensorHistory history;
    qint64 second = 0;
    for (; second < kDaySeconds; ++second)
        history.Add(kStart + second * 1000, double(second % 97));
    for (auto _ : state)
        history.Add(kStart + 1000 * second++, 42.0);
}
BENCHMARK(BM_HistoryAdd);

} // namespace
} // namespace gaugeloft
