// A tile whose sensor has no reading, or is not there: it waits, shows no number, keeps what it
// showed of the range and its title; and a temperature tile's unit follows its record.

#include "dashboard/sensorframefixture.h"

#include "sensors/detection.h"
#include "sensors/provider.h"
#include "support/fakesource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gaugeloft {
namespace {

using SensorFrameWaiting = testing::SensorFrameFixture;

// Puts tiles through failed readings, deleted or absent sensors and a change of temperature unit,
// and checks what they show. The first tests write to the records directly; the later ones run a
// fake source through detection and the readings pass. In both, the reading reaches the record
// first, RefreshTile takes it into the tile, and AnimationTick then moves the bars. A check made
// between the last two steps therefore sees what the tile shows before any movement.
const double kNaN = std::nan("");

// Every display type: a reading that fails leaves the tile waiting without a step of its bar,
// its pie or its bars; the next reading brings it back.
TEST_F(SensorFrameWaiting, AReadingThatFailsShowsTheWaitingStateAndKeepsTheRange)
{
    const std::uint8_t types[] = {dtText, dtProgress, dtMinMax, dtChart, dtPie, dtBar};
    int n = 0;
    for (std::uint8_t type : types) {
        SCOPED_TRACE(int(type));
        // Each type gets its own sensor, /0 to /5, so no record carries over the NaN or the 50 of
        // the type before.
        const QString id = QStringLiteral("/intelcpu/0/temperature/%1").arg(n++);
        TSensorData& r = world.host.AddSensor(cpu, "CPU Core #2", id, "Temperature", 45.25, 30, 80);
        TSensorFrame& tile = NewTile(id);
        tile.SetDisplayType(type);
        tile.RefreshTile();
        // The bar has to come to rest before the values below are saved; otherwise a step left
        // over from 45.25 would look like a reaction to the failed reading.
        for (int i = 0; i < world.host.animationSteps; ++i)
            tile.AnimationTick();
        const int position = tile.ProgressBar1.Position();
        const int barMin = tile.ProgressBar1.Min();
        const int barMax = tile.ProgressBar1.Max();
        // These are copies, because the refreshes below may change the tile's own series.
        const std::vector<SeriesValue> pie = tile.Series1;
        const std::vector<SeriesValue> bars = tile.Series2;
        EXPECT_EQ(tile.MinText.Text, " 30.0 'C");
        // Emptied so that the check further down sees only captions recorded from the failed
        // reading on.
        world.host.captions.clear();

        r.SetValue(kNaN);  // as the readings pass leaves a failed read
        tile.RefreshTile();
        // If the failed reading had set a new target, these ticks would carry the bar away from
        // its saved position.
        for (int i = 0; i < 8; ++i)
            tile.AnimationTick();
        EXPECT_EQ(tile.Value.Text, "...");
        EXPECT_EQ(tile.Subtitle.Text, "(waiting)");
        EXPECT_EQ(tile.Title.Text, "CPU Core #2");
        EXPECT_TRUE(tile.ShowsEmptyGreen());
        // A waiting tile has the empty look but still counts as bound to its sensor.
        EXPECT_FALSE(tile.IsEmpty());
        EXPECT_TRUE(tile.Waiting());
        EXPECT_EQ(tile.MinText.Text, " 30.0 'C") << "the minimum and maximum as they were";
        EXPECT_EQ(tile.MaxText.Text, "80.0 'C ");
        EXPECT_EQ(tile.ProgressBar1.Position(), position) << "no step of the bar toward 0";
        EXPECT_EQ(tile.ProgressBar1.Min(), barMin);
        EXPECT_EQ(tile.ProgressBar1.Max(), barMax);
        // HistoryNext is the slot written next, so the newest reading lies one before it. Adding
        // the size less one keeps the index from going negative: with 128 slots and HistoryNext at
        // 0 it gives 127. The failed reading is stored as NaN, which leaves a gap in the chart
        // where a 0 would draw a drop.
        EXPECT_TRUE(std::isnan(tile.History[size_t((tile.HistoryNext + TSensorFrame::kHistorySize - 1)
                                                   % TSensorFrame::kHistorySize)]));
        if (type == dtPie) {
            ASSERT_EQ(tile.Series1.size(), pie.size());
            EXPECT_EQ(tile.Series1[1].Value, pie[1].Value);
        }
        if (type == dtBar) {
            ASSERT_EQ(tile.Series2.size(), bars.size());
            EXPECT_EQ(tile.Series2[0].Value, bars[0].Value);
        }
        if (type == dtPie || type == dtBar) {
            EXPECT_EQ(tile.ChartTitle, "...");
        }
        EXPECT_TRUE(world.host.captions.isEmpty()) << world.host.captions.join('|').toStdString();

        r.SetValue(50);
        tile.RefreshTile();
        EXPECT_EQ(tile.Value.Text, "50.0 'C");
        EXPECT_EQ(tile.Subtitle.Text, "Intel Core i7");
        EXPECT_FALSE(tile.Waiting());
        world.tiles.RemoveTile(tile);
    }
}

// Six polls fail, 150 to 155, after the 128 slots have filled with 50. The 44 good polls that
// follow scroll the gap into the middle of the picture, clear of both edges. Comparing with the
// whole picture at every poll also checks the column-by-column drawing while the gap enters and
// moves.
TEST_F(SensorFrameWaiting, AChartBreaksWhereReadingsFailed)
{
    TSensorData& r = world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 50, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtChart);
    // the columns of the picture whose inside is all background: where the curve has no reading
    const auto emptyColumns = [&tile] {
        const QImage& picture = *tile.ChartBitmap;
        // The pixel just inside the frame's top left corner is background, since a curve at half
        // height stays well below it.
        const QRgb back = picture.pixel(1, 1);
        int empty = 0;
        for (int x = 1; x < picture.width() - 1; ++x) {
            // Rows 1 to 44 of the 46 are scanned, the frame left out. A reading of 0 would draw
            // its curve at row 44, so a drop to 0 does not count as an empty column.
            bool all = true;
            for (int y = 1; y < picture.height() - 1 && all; ++y)
                all = picture.pixel(x, y) == back;
            empty += all;
        }
        return empty;
    };
    for (int n = 0; n < 200; ++n) {
        r.SetValue(n >= 150 && n < 156 ? kNaN : 50);
        tile.RefreshTile();
        ASSERT_TRUE(*tile.ChartBitmap == tile.WholeChartPicture()) << "poll " << n;
    }
    // The range allows for columns at either end of the gap that the neighbouring curve may still
    // touch.
    EXPECT_GE(emptyColumns(), 3) << "a gap, not a drop to 0";
    EXPECT_LE(emptyColumns(), 6);
}

TEST_F(SensorFrameWaiting, AMissingSensorsTileKeepsItsOwnTitle)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    TSensorFrame& live = NewTile("/intelcpu/0/load/0");
    live.SetCustomName("Build box");
    // The tile stays bound to the identifier while its node goes away, so the next refresh has to
    // cope with finding no record.
    world.host.tree.Delete(world.host.Node("/intelcpu/0/load/0"));
    live.RefreshTile();
    EXPECT_EQ(live.Value.Text, "...");
    EXPECT_EQ(live.Subtitle.Text, "Build box");
    EXPECT_TRUE(live.Waiting());

    // as the dashboard file loads a tile whose sensor is not there (yet)
    TSensorFrame& loaded = NewTile("/nowhere/0");
    // With a name of its own, the tile shows that name in the subtitle where an unnamed one shows
    // "(waiting)".
    loaded.SetCustomName("Pump");
    loaded.RefreshTile();
    EXPECT_EQ(loaded.Subtitle.Text, "Pump");
    EXPECT_TRUE(loaded.Waiting());
    EXPECT_FALSE(NewTile().Waiting()) << "an empty tile waits for nothing";
}

// Temperatures through the real detection and readings passes, into a Multi-Bars tile and a
// tile of one core: a switch of the option between two polls moves nothing.
class SensorFrameUnits : public testing::SensorFrameFixture {
protected:
    // The source must be filled and the provider set up before DetectTree, which dereferences the
    // provider's readers. The readings 40, 70 and 55 give easy fractions of the 0 to 100 Celsius
    // range and an average of 55.
    SensorFrameUnits()
    {
        source.hardware = {testing::Hardware("Intel Core i7", "/intelcpu/0", "", "CPU")};
        source.sensors = {
            testing::Sensor("CPU Core #1", "/intelcpu/0/temperature/1", "/intelcpu/0", "Temperature", 40.0, 30.0, 60.0),
            testing::Sensor("CPU Core #2", "/intelcpu/0/temperature/2", "/intelcpu/0", "Temperature", 70.0, 30.0, 90.0),
            testing::Sensor("CPU Core #3", "/intelcpu/0/temperature/3", "/intelcpu/0", "Temperature", 55.0, 30.0, 90.0)};
        provider.SetupProvider(0);
        DetectionContext context;
        context.animationSteps = world.host.animationSteps;
        DetectTree(world.host.tree, *provider.HardwareReader, *provider.SensorReader, context);
    }

    // Updates the source side first, then lets one pass without a time limit write the readings
    // into the tree's records. The unit is an argument of its own, apart from
    // world.host.fahrenheit, so a test can switch the option before the records follow.
    void Poll(bool fahrenheit)
    {
        provider.UpdateHardware();
        provider.UpdateSensors();
        TreeReadingsPass(world.host.tree, *provider.SensorReader, fahrenheit, {}, &memo)
            .Step(QDeadlineTimer::Forever);
    }

    // The filled part of each bar, 0..1.
    static std::vector<double> Fractions(const TSensorFrame& tile)
    {
        // A share of the whole span does not depend on the unit: 40 'C is 40 of 100, and 104 'F is
        // 72 of the 180 between 32 and 212, both 0.40.
        std::vector<double> out;
        for (size_t i = 0; i < tile.Series2.size() && i < tile.Series3.size(); ++i)
            out.push_back(tile.Series2[i].Value / (tile.Series2[i].Value + tile.Series3[i].Value));
        return out;
    }

    // Must stay declared before source and provider, which are initialised from it in declaration
    // order.
    testing::FakeHub hub;
    testing::FakeSource& source = hub.source(QString::fromLatin1(kProviders[0].sourceName));
    ProviderState provider {hub};
    ReadingsMemo memo;
};

TEST_F(SensorFrameUnits, MultiBarsKeepTheirFractionsAcrossASwitch)
{
    Poll(false);
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/1");
    tile.SetDisplayType(dtMultiBars);
    const auto settle = [this, &tile] {
        tile.RefreshTile();
        for (int i = 0; i < world.host.animationSteps; ++i)
            tile.AnimationTick();
    };
    // Bars of newly detected records start from 0, so the fractions to compare with are taken only
    // once the animation has run.
    settle();
    settle();
    const std::vector<double> celsius = Fractions(tile);
    ASSERT_EQ(celsius.size(), 3u);
    EXPECT_NEAR(celsius[0], 0.40, 1e-9);
    EXPECT_NEAR(celsius[1], 0.70, 1e-9);
    EXPECT_EQ(tile.ChartTitle, "55.0 'C");

    for (bool fahrenheit : {true, false, true}) {
        SCOPED_TRACE(fahrenheit);
        Poll(fahrenheit);
        // No tick runs before the comparison, so a bar left at its Celsius value would show: 40 on
        // the 32 to 212 range is only about 0.04.
        tile.RefreshTile();
        std::vector<double> now = Fractions(tile);
        ASSERT_EQ(now.size(), celsius.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_NEAR(now[i], celsius[i], 1e-9) << "bar " << i << " at once after the switch";
        settle();
        now = Fractions(tile);
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_NEAR(now[i], celsius[i], 1e-9) << "bar " << i << " after the animation";
        // The average of 55 'C becomes 55 * 9 / 5 + 32 = 131 'F.
        EXPECT_EQ(tile.ChartTitle, fahrenheit ? "131 'F" : "55.0 'C");
    }
}

TEST_F(SensorFrameUnits, ATileFollowsItsRecordsUnitFromThePollOn)
{
    Poll(false);
    world.host.fahrenheit = true;  // the option switched; the next poll converts the records
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/2");
    EXPECT_EQ(tile.Value.Text, "70.0 'C") << "the record still holds Celsius";
    EXPECT_FALSE(tile.ShowsFahrenheit);
    tile.RefreshTile();
    for (int i = 0; i < world.host.animationSteps; ++i)
        tile.AnimationTick();
    // For 70 'C on 0 to 100 this is 0.70; after the switch 158 'F gives (158 - 32) / 180, again
    // 0.70.
    const double fraction = double(tile.ProgressBar1.Position() - tile.ProgressBar1.Min())
        / (tile.ProgressBar1.Max() - tile.ProgressBar1.Min());
    Poll(true);
    tile.RefreshTile();
    EXPECT_EQ(tile.Value.Text, "158 'F");
    EXPECT_EQ(tile.MinText.Text, " 86 'F");
    EXPECT_TRUE(tile.ShowsFahrenheit);
    EXPECT_EQ(tile.ProgressBar1.Min(), 32 * tile.ScaleFactor);
    EXPECT_EQ(tile.ProgressBar1.Max(), 212 * tile.ScaleFactor);
    const double now = double(tile.ProgressBar1.Position() - tile.ProgressBar1.Min())
        / (tile.ProgressBar1.Max() - tile.ProgressBar1.Min());
    // The tolerance is wider than for the series because bar positions are whole numbers.
    EXPECT_NEAR(now, fraction, 1e-3) << "the bar stands where it stood";
    EXPECT_EQ(tile.AnimStep, 0.0);
}

} // namespace
} // namespace gaugeloft
