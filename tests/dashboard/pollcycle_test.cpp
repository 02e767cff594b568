/*
 * Runs whole ticks of the poll cycle through the fixture and checks the ordered window calls, the
 * sensor records in the tree and the tiles. A typical test writes a snapshot file, calls Tick and
 * then reads lastOutcome, Record, Node or the recording window. Much rests on the split between a
 * detecting tick, which builds the tree, and a refreshing tick, which fills the existing records
 * and updates the tiles, so many tests tick twice before they check. An empty tree makes the next
 * tick detect, and tests use tree.Clear() to force that. Table rows share one fixture, so what a
 * row leaves behind reaches the next.
 */
#include "pollfixture.h"

#include "sensors/typetables.h"

#include <cmath>

namespace gaugeloft::testing::poll {
namespace {

// These have to match the identifiers in DefaultSnapshot, because Record and Node look sensors up
// by them and give null when the tree holds no such node.
const QString kTemp = QStringLiteral("/cpu/0/temperature/0");
const QString kCpuLoad = QStringLiteral("/cpu/0/load/0");
const QString kRamLoad = QStringLiteral("/ram/load/0");

using PollCycleTest = PollFixture;

TEST_F(PollCycleTest, FirstTickDetectsAddsOneEmptyTileAndShowsTheWindow)
{
    // The whole list is compared, so both order and repeats count. StopAnimation and
    // StartAnimation appear twice because the detection has its own pair inside that of the tick.
    // ShowWindow is there because the recording window starts hidden.
    EXPECT_EQ(Tick(), QStringList({"ThemeCheck", "StopAnimation", "Clock",
                                   // the detection
                                   "StopPoll", "StopAnimation", "ShowPanel", "StartPoll", "StartAnimation",
                                   "LoadDashboard", "ShowWindow", "StartAnimation"}));
    EXPECT_EQ(lastOutcome, PollOutcome::Detected);
    // Two hardware types, two items, three sensor type groups (temperature and load under the CPU,
    // load under the memory) and three sensors make 10 nodes.
    EXPECT_EQ(tree.NodeCount(), 2 + 2 + 3 + 3) << "groups, items, type groups, sensors";
    // No onLoadDashboard callback is set here, so loading brings no tiles and the cycle adds the
    // empty one itself.
    ASSERT_EQ(tiles.Count(), 1);
    EXPECT_TRUE(tiles.At(0).IsEmpty());
    // Detection leaves this flag set. The next refresh uses it to choose the tiles' display types
    // and then clears it.
    EXPECT_TRUE(cycle.TilesNeedFullRefresh);
    EXPECT_TRUE(window.animationTimerRunning);
    EXPECT_TRUE(window.pollTimerRunning);
    const TSensorData* temp = Record(kTemp);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->Value, 50);
    EXPECT_EQ(temp->Min, 30) << "the whole reading from detection on";
    EXPECT_EQ(temp->Max, 70);
    EXPECT_EQ(temp->TypeIndex, stTemperature);
    // 40 is the interval the recording window starts with, and the steps of a new record are
    // derived from it.
    EXPECT_EQ(temp->Steps, gaugeloft::AnimationSteps(40));
}

// Tiles the dashboard file brings, and the tiles after the first tick.
class DashboardLoad : public PollFixture, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(DashboardLoad, DecidesWhetherAnEmptyTileIsAdded)
{
    const auto [loaded, expected] = GetParam();
    // The callback runs inside the tick, at the LoadDashboard call, so its tiles exist before the
    // cycle decides whether to add an empty one.
    window.onLoadDashboard = [&] {
        // With three tiles the middle one is bound to a sensor the snapshot lacks. It must still
        // count as a loaded tile, or the expected total of 3 would not hold.
        for (int i = 0; i < loaded; ++i)
            tiles.At(tiles.AddTile(-1)).BindSensor(i == 1 ? QStringLiteral("/gone") : kCpuLoad);
    };
    Tick();
    EXPECT_EQ(tiles.Count(), expected);
    // A detection with tiles in place loads nothing.
    tree.Clear();
    EXPECT_FALSE(Tick().contains("LoadDashboard"));
    EXPECT_EQ(tiles.Count(), expected);
}

// Each pair is tiles loaded and tiles expected: 0 gives 1 because the empty tile is added, while 1
// and 3 stay as they are.
INSTANTIATE_TEST_SUITE_P(PollCycle, DashboardLoad,
                         ::testing::Values(std::pair(0, 1), std::pair(1, 1), std::pair(3, 3)));

TEST_F(PollCycleTest, SecondTickFillsTheRecordsAndAutoSelectsTheTilesOnce)
{
    window.onLoadDashboard = [&] { tiles.At(tiles.AddTile(-1)).BindSensor(kCpuLoad); };
    Tick();
    TSensorFrame& tile = tiles.At(0);
    EXPECT_EQ(tile.DisplayType, dtText) << "the first tick only detects";
    EXPECT_EQ(Node(kCpuLoad)->ImageIndex(), kSensorOnDashboardIcon);

    // A refreshing tick leaves the poll timer alone and loads no dashboard. ShowPanel is logged
    // although the panel is already visible, since the window records each request and not just
    // changes.
    EXPECT_EQ(Tick(), QStringList({"ThemeCheck", "StopAnimation", "Clock", "ShowPanel", "StartAnimation"}));
    const TSensorData* load = Record(kCpuLoad);
    EXPECT_EQ(load->Min, 3);
    EXPECT_EQ(load->Max, 97);
    EXPECT_EQ(load->TypeIndex, stLoad);
    EXPECT_EQ(Record(kTemp)->TypeIndex, stTemperature);
    EXPECT_FALSE(cycle.TilesNeedFullRefresh);
    // The reading of 12.5 is shown as 13, so a half rounds up here; rounding half to even would
    // give 12.
    EXPECT_EQ(tile.Value.Text, "13%");
    EXPECT_EQ(tile.DisplayType, dtProgress) << "a \"%\" reading picks the progress bar";

    // This plays the user's own choice. It has to survive later ticks, which it does because the
    // full refresh flag was cleared by the tick before.
    tile.SetDisplayType(dtText);
    Tick();
    EXPECT_EQ(tile.DisplayType, dtText) << "only the first refresh after a detection chooses";
}

TEST_F(PollCycleTest, FahrenheitConvertsTheRecordItsLimitsAndTheTreeText)
{
    Snapshot withLimits = DefaultSnapshot();
    // toObject() returns a copy, so the changed object must be put back into the array below or
    // the limits would never reach the file.
    QJsonObject package = withLimits.sensors[0].toObject();
    package.insert("High", 80);
    package.insert("Critical", 100);
    withLimits.sensors[0] = package;
    Write(withLimits);
    const struct {
        bool fahrenheit;
        double value, min, max, high, critical;
    } rows[] = {{false, 50, 30, 70, 80, 100}, {true, 122, 86, 158, 176, 212}};
    // The expected Fahrenheit figures follow from C * 9 / 5 + 32: 50 gives 122, 30 gives 86, 70
    // gives 158, 80 gives 176 and 100 gives 212.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fahrenheit);
        cycle.ShowFahrenheit = row.fahrenheit;
        // Clearing the tree makes the first tick below detect under the new unit, so no record
        // from the previous row is left. The second tick then refreshes those records.
        tree.Clear();
        Tick();
        Tick();
        const TSensorData* temp = Record(kTemp);
        EXPECT_EQ(temp->Value, row.value);
        EXPECT_EQ(temp->Min, row.min);
        EXPECT_EQ(temp->Max, row.max);
        EXPECT_EQ(temp->High, row.high);
        EXPECT_EQ(temp->Critical, row.critical);
        // A missing limit is held as NaN, which compares unequal even to itself, so it needs isnan
        // rather than EXPECT_EQ.
        EXPECT_TRUE(std::isnan(Record(kCpuLoad)->High) && std::isnan(Record(kCpuLoad)->Critical))
            << "a sensor without limits has none";
        // The number of decimals depends on the unit: one for Celsius, none for Fahrenheit.
        EXPECT_EQ(Node(kTemp)->Text(), row.fahrenheit ? "Package: 122 'F" : "Package: 50.0 'C");
        EXPECT_EQ(Record(kCpuLoad)->Value, 12.5) << "other types stay as published";
    }
}

TEST_F(PollCycleTest, AChangedHardwareCountRebuildsTheTreeWithinTheTick)
{
    Tick();
    Tick();
    Snapshot more = DefaultSnapshot();
    more.hardware.append(HardwareItem("GeForce", "/gpu/0", "GpuNvidia"));
    more.sensors.append(SensorItem("GPU Core", "/gpu/0/temperature/0", "/gpu/0", "Temperature", 60));
    // Taking the last item and the last sensor removes the memory with its load and leaves the CPU
    // with both of its sensors.
    Snapshot fewer = DefaultSnapshot();
    fewer.hardware.removeLast();
    fewer.sensors.removeLast();
    Snapshot swapped;  // as many items as fewer, but another one
    swapped.hardware = {HardwareItem("Memory", "/ram", "RAM")};
    swapped.sensors = {SensorItem("Memory", kRamLoad, "/ram", "Load", 41)};

    // The rows must run in this order, since each is compared with the one before: the hardware
    // count goes from 2 to 3, from 3 to 1 and then from 1 to 1. The last row therefore detects
    // nothing: the CPU node stays and no memory node appears, although the file now holds the
    // memory alone.
    const struct {
        const char* name;
        Snapshot snapshot;
        bool detects;
        bool hasGpu, hasRam, hasCpu;
    } rows[] = {
        {"added", more, true, true, true, true},
        {"removed", fewer, true, false, false, true},
        {"same count", swapped, false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Write(row.snapshot);
        const QStringList calls = Tick();
        EXPECT_EQ(calls.contains("StopPoll"), row.detects);
        EXPECT_EQ(lastOutcome == PollOutcome::Detected, row.detects);
        EXPECT_EQ(Node("/gpu/0") != nullptr, row.hasGpu);
        EXPECT_EQ(Node("/ram") != nullptr, row.hasRam);
        EXPECT_EQ(Node("/cpu/0") != nullptr, row.hasCpu);
        // Read this as an implication: a row that detects must leave the flag set, while a row
        // that does not may leave it either way.
        EXPECT_TRUE(cycle.TilesNeedFullRefresh || !row.detects);
        // Lets the refresh that follows a detection happen before the next row changes the file.
        Tick();
    }
}

TEST_F(PollCycleTest, NoCountBeforeMeansNoHardwareChange)
{
    Tick();
    Tick();
    provider.SetupProvider(1);  // new readers, not queried yet; this hub answers every name
    // A reader that has not been queried yet reports -1. Going from -1 to 3 must not be taken for
    // a hardware change, so the GPU stays out of the tree although the file lists it.
    ASSERT_EQ(provider.HardwareReader->Count(), -1);
    Snapshot more = DefaultSnapshot();
    more.hardware.append(HardwareItem("GeForce", "/gpu/0", "GpuNvidia"));
    Write(more);
    EXPECT_FALSE(Tick().contains("StopPoll"));
    EXPECT_FALSE(Node("/gpu/0"));
    EXPECT_EQ(Record(kCpuLoad)->Min, 3) << "readings come from the new readers";
}

TEST_F(PollCycleTest, ProviderStopsAndStartsAgain)
{
    window.onLoadDashboard = [&] { tiles.At(tiles.AddTile(-1)).BindSensor(kCpuLoad); };
    Tick();
    Tick();
    ASSERT_TRUE(window.panelVisible);

    // Without the file the hardware count falls back to -1 and the tree is emptied. The empty tree
    // is what makes the following ticks try to detect again.
    RemoveFile();
    Tick();
    EXPECT_EQ(provider.HardwareReader->Count(), -1);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_FALSE(window.panelVisible) << "the no-provider state";
    EXPECT_TRUE(cycle.TilesNeedFullRefresh);
    // The tile keeps its sensor identifier while the tree is empty, and that is how it finds its
    // sensor again once the provider is back.
    ASSERT_EQ(tiles.Count(), 1) << "tiles survive";
    EXPECT_EQ(tiles.At(0).SensorId, kCpuLoad);

    // Hidden to the tray while nothing answers: back at the next tick, which detects again.
    window.windowVisible = false;
    const QStringList calls = Tick();
    EXPECT_TRUE(calls.contains("StopPoll"));
    EXPECT_TRUE(calls.contains("ShowWindow"));
    // Loading is tied to an empty tile list and not to detection as such, so the surviving tile
    // prevents a second load.
    EXPECT_FALSE(calls.contains("LoadDashboard"));
    EXPECT_TRUE(window.windowVisible);
    EXPECT_FALSE(window.panelVisible);

    // One tick is enough to bring the nodes back because the tree is still empty and the tick
    // detects. The tile's text needs the tick after that.
    Write(DefaultSnapshot());
    Tick();
    EXPECT_TRUE(window.panelVisible);
    EXPECT_FALSE(tree.IsEmpty());
    EXPECT_EQ(Node(kCpuLoad)->ImageIndex(), kSensorOnDashboardIcon);
    Tick();
    EXPECT_EQ(tiles.At(0).Value.Text, "13%");
    EXPECT_EQ(tiles.At(0).DisplayType, dtProgress);
}

TEST_F(PollCycleTest, AnEmptyProviderAndAMissingSensorClassDecideThePanel)
{
    Snapshot noHardware;
    Snapshot noSensors = DefaultSnapshot();
    noSensors.sensors = {};
    Snapshot failingSensors = DefaultSnapshot();
    // A missing Sensor array is a failed query, unlike the empty array above, which is a valid
    // answer with no sensors. The failure keeps the panel visible, and the empty answer hides it.
    failingSensors.withSensors = false;
    const struct {
        const char* name;
        Snapshot snapshot;
        bool panel;
        bool needFullRefresh;
    } rows[] = {
        {"no hardware", noHardware, false, true},
        {"no sensors", noSensors, false, true},
        {"failed sensor query", failingSensors, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a full tree, a visible panel and a cleared refresh flag, so what is
        // checked at the end comes from the row's own snapshot.
        Write(DefaultSnapshot());
        tree.Clear();
        Tick();
        Tick();
        Write(row.snapshot);
        Tick();
        Tick();
        EXPECT_EQ(window.panelVisible, row.panel);
        EXPECT_EQ(cycle.TilesNeedFullRefresh, row.needFullRefresh);
    }
}

TEST_F(PollCycleTest, ATileGoesFromEmptyToLiveToWaitingAndBack)
{
    Tick();
    TSensorFrame& tile = tiles.At(0);
    EXPECT_TRUE(tile.IsEmpty());
    // Binding happens between ticks, so the next refreshing tick fills the tile without a new
    // detection.
    tile.BindSensor(kTemp);
    Tick();
    EXPECT_EQ(tile.Value.Text, "50.0 'C");
    EXPECT_FALSE(tile.ShowsEmptyGreen());

    // Gone from the provider, same hardware count: the tree keeps the node until a reset.
    Snapshot without = DefaultSnapshot();
    without.sensors.removeFirst();
    Write(without);
    EXPECT_FALSE(Tick().contains("StopPoll"));
    EXPECT_TRUE(Node(kTemp));
    EXPECT_EQ(tile.Value.Text, "50.0 'C");
    // Detect is called directly here, outside a tick. It rebuilds the tree from the present file,
    // and the tick after it brings the result to the tile.
    cycle.Detect();
    Tick();
    EXPECT_EQ(tile.Value.Text, "...");
    EXPECT_EQ(tile.Subtitle.Text, "(waiting)");
    // A waiting tile looks like an empty one but is still bound, so ShowsEmptyGreen and IsEmpty
    // have to differ here.
    EXPECT_TRUE(tile.ShowsEmptyGreen());
    EXPECT_FALSE(tile.IsEmpty());

    // Back on existing hardware: not in the tree until the next detection.
    Snapshot back = DefaultSnapshot();
    // The reading is 55 and no longer 50, so the text checked at the end cannot be a leftover from
    // before the sensor went away.
    back.sensors.replace(0, SensorItem("Package", kTemp, "/cpu/0", "Temperature", 55, 30, 70));
    Write(back);
    Tick();
    EXPECT_FALSE(Node(kTemp));
    EXPECT_EQ(tile.Value.Text, "...");
    cycle.Detect();
    EXPECT_EQ(Node(kTemp)->ImageIndex(), kSensorOnDashboardIcon);
    Tick();
    EXPECT_EQ(tile.Value.Text, "55.0 'C");
    EXPECT_FALSE(tile.ShowsEmptyGreen());
}

TEST_F(PollCycleTest, TheRefresherServesBothClassesWithOneRefreshPerTick)
{
    provider.UseRefresher = true;
    Tick();
    EXPECT_EQ(hub.source.refreshes, 1);
    // This counter sees plain queries alone, as the refresher does not pass through Enumerate. It
    // must stay at 2 for as long as the refresher delivers the readings.
    EXPECT_EQ(hub.source.enumerations, 2) << "a detection queries both classes";

    Snapshot changed = DefaultSnapshot();
    changed.sensors.replace(1, SensorItem("CPU Total", kCpuLoad, "/cpu/0", "Load", 66, 3, 97));
    Write(changed);
    Tick();
    EXPECT_EQ(hub.source.refreshes, 2);
    EXPECT_EQ(hub.source.enumerations, 2);
    EXPECT_EQ(Record(kCpuLoad)->Value, 66);
    EXPECT_TRUE(provider.UseRefresher);

    // A failing refresh: switched off, and plain queries serve this very tick.
    hub.source.refreshFails = true;
    changed.sensors.replace(1, SensorItem("CPU Total", kCpuLoad, "/cpu/0", "Load", 77, 3, 97));
    Write(changed);
    EXPECT_FALSE(Tick().contains("StopPoll"));
    EXPECT_FALSE(provider.UseRefresher);
    // The failed attempt is counted too, because the counter goes up before the exception is
    // thrown.
    EXPECT_EQ(hub.source.refreshes, 3);
    // Two plain queries, one for each class, replace the failed refresh within the same tick: 2 +
    // 2 = 4. The next tick adds two more and tries no refresh.
    EXPECT_EQ(hub.source.enumerations, 4);
    EXPECT_EQ(Record(kCpuLoad)->Value, 77);
    Tick();
    EXPECT_EQ(hub.source.refreshes, 3);
    EXPECT_EQ(hub.source.enumerations, 6);
}

TEST_F(PollCycleTest, TheClockUsesTheShortTimeFormatAndOneBlank)
{
    // The British format has 24 hours with leading zeros and the American one has 12 hours with a
    // day period. Seconds are dropped and not rounded, so 00:00:59 still shows 00:00.
    const struct {
        QLocale locale;
        QTime time;
        QString text;
    } rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QTime(14, 7, 9), "14:07 "},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QTime(0, 0, 59), "00:00 "},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(14, 7, 9), "2:07\u202fPM "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        cycle.ClockLocale = row.locale;
        now = QDateTime(QDate(2024, 3, 5), row.time);
        Tick();
        // Older locale data puts an ordinary blank before the day period.
        QString text = window.clockText;
        // Both strings get the same kind of blank, which also changes the trailing one. That is
        // why the ordinary blank at the end is checked separately on the untouched text.
        text.replace(QChar(' '), QChar(0x202f));
        QString expected = row.text;
        expected.replace(QChar(' '), QChar(0x202f));
        EXPECT_EQ(text, expected);
        EXPECT_TRUE(window.clockText.endsWith(' '));
    }
}

TEST_F(PollCycleTest, TheClockFollowsTheTimeAcrossMinutesSecondsAndLocales)
{
    // The text is kept between ticks; it must still follow every change it can show.
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // The rows with the C locale prove something only if its short format shows seconds, so this
    // is settled first.
    ASSERT_TRUE(QLocale::c().timeFormat(QLocale::ShortFormat).contains('s'));
    // Neighbouring ticks are chosen to catch a text that is kept too long. From 14:08 to 15:08 the
    // minute stays the same, and at 15:08:00 the locale changes while the time does not.
    const struct {
        QLocale locale;
        QTime time;
        QString text;
    } ticks[] = {
        {uk, QTime(14, 7, 9), "14:07 "},
        {uk, QTime(14, 7, 50), "14:07 "},
        {uk, QTime(14, 8, 0), "14:08 "},
        {uk, QTime(15, 8, 0), "15:08 "},
        {QLocale::c(), QTime(15, 8, 0), "15:08:00 "},
        {QLocale::c(), QTime(15, 8, 1), "15:08:01 "},
        {uk, QTime(15, 8, 2), "15:08 "},
        {uk, QTime(14, 8, 2), "14:08 "},
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.text.toStdString());
        cycle.ClockLocale = tick.locale;
        now = QDateTime(QDate(2024, 3, 5), tick.time);
        Tick();
        EXPECT_EQ(window.clockText, tick.text);
    }
}

TEST_F(PollCycleTest, APendingAnimationIntervalIsAppliedByDetectionAndRefreshingTicks)
{
    cycle.PendingAnimationInterval = 100;
    EXPECT_TRUE(Tick().contains("Interval 100"));
    EXPECT_EQ(window.animationInterval, 100);
    // The interval has to be applied before the records are made, or they would carry the steps
    // for 40.
    EXPECT_EQ(Record(kTemp)->Steps, gaugeloft::AnimationSteps(100)) << "records made after the change";
    EXPECT_EQ(cycle.AnimationSteps(), gaugeloft::AnimationSteps(100));

    window.animationInterval = 200;  // the timer set elsewhere
    EXPECT_TRUE(Tick().contains("Interval 100")) << "the value stays set";
    EXPECT_EQ(window.animationInterval, 100);

    // Zero means that no interval is waiting, so neither a tick nor a detection may set one.
    cycle.PendingAnimationInterval = 0;
    EXPECT_FALSE(Tick().join(',').contains("Interval"));
    cycle.Detect();
    EXPECT_FALSE(window.calls.join(',').contains("Interval"));

    // A hidden panel refreshes nothing, so the interval waits.
    cycle.PendingAnimationInterval = 200;
    Snapshot noSensors = DefaultSnapshot();
    noSensors.sensors = {};
    Write(noSensors);
    cycle.Detect();
    Tick();
    // Comparing the whole list shows that no Interval entry is in it, although 200 is still
    // pending.
    EXPECT_EQ(Tick(), QStringList({"ThemeCheck", "StopAnimation", "Clock", "HidePanel", "StartAnimation"}));
}

TEST_F(PollCycleTest, AFailedDetectionStillEndsTheBatchAndRestartsBothTimers)
{
    struct Observer : TreeObserver {
        int rebuilt = 0;
        void TreeRebuilt() override { ++rebuilt; }
    } observer;
    // The observer is a local object and the tree outlives it, so it has to be taken off again
    // before the test ends.
    tree.SetObserver(&observer);
    Snapshot unknown = DefaultSnapshot();
    unknown.sensors.append(SensorItem("Odd", "/cpu/0/odd/0", "/cpu/0", "Oddity", 1));
    Write(unknown);
    window.captionThrows = true;  // the caption of an unknown sensor type fails

    // Only Tick clears the list, so a test that calls Detect directly must do it by hand.
    window.calls.clear();
    EXPECT_THROW(cycle.Detect(), std::runtime_error);
    EXPECT_EQ(window.calls, QStringList({"StopPoll", "StopAnimation", "ShowPanel", "StartPoll", "StartAnimation"}));
    EXPECT_EQ(observer.rebuilt, 1) << "the batch ended";
    EXPECT_FALSE(tree.IsEmpty());
    // The window notes the caption before it throws, so one entry shows that the failure came from
    // that call.
    EXPECT_EQ(window.captions.size(), 1);
    tree.SetObserver(nullptr);

    // Through a tick the failure reaches the caller; the next tick runs as usual.
    window.captionThrows = false;
    tree.Clear();
    Write(DefaultSnapshot());
    Tick();
    EXPECT_TRUE(window.panelVisible);
    EXPECT_EQ(tree.NodeCount(), 10);
}

// A tick that fails says so in the caption and tells the window what it had started.
TEST_F(PollCycleTest, AFailingTickReportsInTheCaptionAndSaysWhatItDid)
{
    // The exception comes after the tree is built. The tick catches it, puts its text in the
    // caption and still returns Detected for the part that was done.
    window.onLoadDashboard = [] { throw std::runtime_error("The dashboard could not be read"); };
    Tick();
    EXPECT_EQ(lastOutcome, PollOutcome::Detected);
    EXPECT_EQ(window.captions, QStringList({"The dashboard could not be read"}));
    EXPECT_FALSE(window.calls.contains("ShowWindow")) << "the tick ended at the failure";

    window.onLoadDashboard = nullptr;
    Tick();
    EXPECT_EQ(lastOutcome, PollOutcome::Refreshed);
    EXPECT_TRUE(window.calls.endsWith("StartAnimation"));
}

// The caption names an unknown sensor type only while the provider still reports one.
TEST_F(PollCycleTest, TheUnknownTypeCaptionGoesWhenNoSuchSensorIsLeft)
{
    Snapshot unknown = DefaultSnapshot();
    unknown.sensors.append(SensorItem("Odd", "/cpu/0/odd/0", "/cpu/0", "Oddity", 1));
    Write(unknown);
    Tick();
    Tick();
    ASSERT_FALSE(window.captions.isEmpty());
    EXPECT_EQ(window.captions.last(), "Unknown sensor type: Oddity");
    // "(own title)" is what the recording window notes for RestoreCaption, so its absence means
    // the caption was not restored while the unknown sensor was still reported.
    EXPECT_FALSE(window.captions.contains("(own title)"));

    Write(DefaultSnapshot());
    window.captions.clear();
    Tick();
    EXPECT_EQ(window.captions, QStringList({"(own title)"}));
    // Tick does not clear the captions, so a second restore would show up as a second entry.
    Tick();
    EXPECT_EQ(window.captions, QStringList({"(own title)"})) << "restored once";

    // the same when the provider stops answering altogether
    Write(unknown);
    Tick();
    Tick();
    RemoveFile();
    window.captions.clear();
    Tick();
    EXPECT_EQ(window.captions, QStringList({"(own title)"}));
}

} // namespace
} // namespace gaugeloft::testing::poll
