// The widget layer: the real main window over an in-memory source of 1,000 sensors with 64
// tiles, offscreen, with the tree's and the tiles' painting.

#include "support/fakesource.h"
#include "support/syntheticsensors.h"

#include "dashboard/pollcycle.h"
#include "dashboard/tilelist.h"
#include "dashboard/tilewatch.h"
#include "platform/numberformat.h"
#include "sensors/provider.h"
#include "sensors/providertable.h"
#include "ui/mainwindow/mainform.h"
#include "ui/mainwindow/tilealarms.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

namespace gaugeloft {
namespace {

using testing::FakeHub;
using testing::FakeSource;

constexpr int kSensors = 1000;
constexpr int kTiles = 64;

// A window large enough to show every tile, after its first poll.
struct Window {
    explicit Window(int tiles, int sensors = kSensors)
    {
        NumberLocale::SetCurrent(NumberLocale {});
        FakeSource& source = hub.source(QString::fromLatin1(kProviders[0].sourceName));
        testing::FillSyntheticSensors(source, sensors / 10, 0.0);
        FakeSource shifted;
        testing::FillSyntheticSensors(shifted, sensors / 10, 1000.0);
        sets[0] = source.sensors;
        sets[1] = shifted.sensors;
        qputenv("GAUGELOFT_DEMO_TILES", QByteArray::number(tiles));
        provider.SetupProvider(0);
        window = std::make_unique<TMainForm>(provider, desktop);
        qunsetenv("GAUGELOFT_DEMO_TILES");
        window->SetDashboardLocation({folder.filePath(QStringLiteral("gaugeloft")), QStringLiteral("BENCH"),
                                      folder.filePath(QStringLiteral("config")), true});
        window->resize(1400, 1250);
        window->Timer1Timer();  // detection, the demo tiles, the window shown
        SettlePoll();
        window->Timer1Timer();
        SettlePoll();
        window->Timers().Timer1().stop();
        window->Timers().Timer3().stop();
    }

    // Every pending layout and repaint, as the event loop does between ticks.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // And every slice of a tick or detection still under way (a large tree's, or any under a
    // profiler, which slows the clock's slices down).
    void SettlePoll()
    {
        Settle();
        while (window->Poll().UnderWay())
            Settle();
    }

    void NextReadings()
    {
        hub.source(QString::fromLatin1(kProviders[0].sourceName)).sensors = sets[turn ^= 1];
    }

    QTemporaryDir folder;
    FakeHub hub;
    sources::SourceObjectSet sets[2];
    ProviderState provider {hub};
    SystemDesktop desktop;
    std::unique_ptr<TMainForm> window;
    int turn = 0;
};

// Every tile watches an alarm its readings never reach, with a notification, as a user's may.
void WatchAlarms(Window& w)
{
    TTileList& tiles = w.window->Tiles();
    for (int i = 0; i < tiles.Count(); ++i)
        w.window->Alarms().Watch().SetAlarm(tiles.At(i), {1e9, -1e9, ThresholdUnit::Stated, true, QString()});
}

// One poll tick with new readings and its repaints. Not inlined, so that a profile can count
// this alone: valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='gaugeloft::(anonymous namespace)::PollTickWithNewReadings*'
[[gnu::noinline]] void PollTickWithNewReadings(Window& w)
{
    w.NextReadings();
    w.window->Timer1Timer();
    w.window->Timers().Timer3().stop();
    w.SettlePoll();
}

// One poll with every sensor changed: records, tree texts, tiles, alarms and histories, then
// the repaints; a desktop's dashboard (100 sensors, 16 tiles) and the large one.
void BM_WindowPollTick(benchmark::State& state)
{
    Window w(int(state.range(1)), int(state.range(0)));
    if (state.range(2) != 0)
        WatchAlarms(w);
    for (auto _ : state)
        PollTickWithNewReadings(w);
}
BENCHMARK(BM_WindowPollTick)->Args({kSensors, kTiles, 0})->Args({kSensors, kTiles, 1})->Args({100, 16, 1})
    ->ArgNames({"sensors", "tiles", "alarms"})->Unit(benchmark::kMillisecond)->Iterations(10);

// One animation step of the 64 tiles with their repaints; new targets every 24 steps.
void BM_WindowAnimationStep(benchmark::State& state)
{
    Window w(kTiles);
    int step = 0;
    for (auto _ : state) {
        if (++step == 24) {
            step = 0;
            state.PauseTiming();
            w.NextReadings();
            w.window->Timer1Timer();
            w.window->Timers().Timer3().stop();
            Window::Settle();
            state.ResumeTiming();
        }
        w.window->Timers().Timer3Timer();
        Window::Settle();
    }
}
BENCHMARK(BM_WindowAnimationStep)->Unit(benchmark::kMicrosecond)->Iterations(240);

// A poll whose readings did not change: what an idle dashboard costs per second, for the
// large dashboard and for a desktop's (100 sensors, 16 tiles).
void BM_WindowPollUnchanged(benchmark::State& state)
{
    Window w(int(state.range(1)), int(state.range(0)));
    for (auto _ : state) {
        w.window->Timer1Timer();
        w.window->Timers().Timer3().stop();
        Window::Settle();
    }
}
BENCHMARK(BM_WindowPollUnchanged)->Args({kSensors, kTiles})->Args({100, 16})
    ->ArgNames({"sensors", "tiles"})->Unit(benchmark::kMicrosecond)->Iterations(200);

// What the window tells a remote provider before each poll: the tiles' sensors and the rows in
// the tree's viewport, with every node expanded and the view scrolled half way down.
void BM_WatchedIdentifiers(benchmark::State& state)
{
    Window w(kTiles, int(state.range(0)));
    // a large tree is built in slices, between events
    for (int i = 0; i < 10000 && !(w.window->isVisible() && w.window->Tree().NodeCount() > state.range(0)); ++i)
        Window::Settle();
    auto* view = w.window->findChild<QTreeView*>(QStringLiteral("TreeView1"));
    view->expandAll();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    Window::Settle();
    qsizetype count = 0;
    for (auto _ : state)
        count = w.window->WatchedIdentifiers().size();
    state.counters["identifiers"] = double(count);
}
BENCHMARK(BM_WatchedIdentifiers)->Arg(kSensors)->Arg(30000)->ArgName("sensors")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gaugeloft
