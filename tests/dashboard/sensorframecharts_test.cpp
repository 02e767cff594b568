// A tile's charts: the history and its picture, the pie, the bar and the bars of its peers.

#include "dashboard/sensorframefixture.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace gaugeloft {
namespace {

using SensorFrameTest = testing::SensorFrameFixture;

TEST_F(SensorFrameTest, HistoryRing)
{
    TSensorFrame& tile = NewTile();
    for (int i = 1; i <= 130; ++i)
        tile.PushHistory(i);
    EXPECT_EQ(tile.History[0], 129);
    EXPECT_EQ(tile.History[1], 130);
    EXPECT_EQ(tile.History[2], 3);
    EXPECT_EQ(tile.HistoryNext, 2);
    tile.ClearHistory();
    EXPECT_EQ(tile.HistoryNext, 0);
    EXPECT_EQ(tile.History[0], 0);
    EXPECT_FALSE(tile.ChartBitmap);
}

TEST_F(SensorFrameTest, DrawChartPixels)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 50, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtChart);
    for (int i = 0; i < 130; ++i)
        tile.RefreshTile();
    ASSERT_TRUE(tile.ChartBitmap);
    const QImage& picture = *tile.ChartBitmap;
    ASSERT_EQ(picture.size(), QSize(118, 46));
    const ThemePalette& p = world.host.palette;
    auto at = [&](int x, int y) { return picture.pixelColor(x, y); };
    EXPECT_EQ(at(0, 0), ToQColor(p.TileBandColor));
    EXPECT_EQ(at(117, 45), ToQColor(p.TileBandColor));
    for (int x : {5, 60, 116}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 10), ToQColor(p.BackColor));     // above the curve
        EXPECT_EQ(at(x, 22), ToQColor(p.PenColor));      // the curve: 44 - 22
        EXPECT_EQ(at(x, 30), ToQColor(p.PenBackColor));  // the area below it
        EXPECT_EQ(at(x, 44), ToQColor(p.PenBackColor));
    }

    // the oldest reading at the left; column 117 shows the second newest: readings 120..127
    // of 100 begin at column 111
    tile.ClearHistory();
    for (int i = 0; i < 128; ++i)
        tile.PushHistory(i >= 120 ? 100 : 0);
    tile.DrawChart();
    const QImage& again = *tile.ChartBitmap;
    EXPECT_EQ(again.pixelColor(108, 30), ToQColor(p.BackColor));
    EXPECT_EQ(again.pixelColor(108, 44), ToQColor(p.PenColor));
    EXPECT_EQ(again.pixelColor(113, 30), ToQColor(p.PenBackColor));
    EXPECT_EQ(again.pixelColor(117, 30), ToQColor(p.PenBackColor));

    // Fahrenheit tiles draw Celsius readings on a Celsius range
    world.host.fahrenheit = true;
    world.host.AddSensor(cpu, "CPU", "/intelcpu/0/temperature/0", "Temperature", 122, 95, 158);
    TSensorFrame& hot = NewTile("/intelcpu/0/temperature/0");
    hot.SetDisplayType(dtChart);
    for (int i = 0; i < 128; ++i)
        hot.RefreshTile();
    // lo 0, hi 100 (Celsius), 50 'C: the curve at y 22 again
    EXPECT_EQ(hot.ChartBitmap->pixelColor(60, 22), ToQColor(p.PenColor));
    EXPECT_EQ(hot.ChartBitmap->pixelColor(60, 10), ToQColor(p.BackColor));
}

// Every poll's chart picture, drawn column by column, equals the picture drawn whole from the
// history, through readings that move, stand still, rescale the chart, change colours, size,
// type and units, and wrap the history round several times.
TEST_F(SensorFrameTest, ChartByColumnsEqualsWholePicture)
{
    TSensorData& load = world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 50, 0, 100);
    TSensorData& heat = world.host.AddSensor(cpu, "CPU", "/intelcpu/0/temperature/0", "Temperature", 50, 20, 90);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool hot;  // the temperature sensor (Fahrenheit can change), else the load
        // sets the reading (and anything else) before poll `n`; `noise` is 0..999
        std::function<void(TSensorFrame&, TSensorData&, int n, int noise)> before;
    };
    const Case cases[] = {
        {"noisy", false, [](TSensorFrame&, TSensorData& r, int, int noise) { r.Value = noise / 10.0; }},
        {"flat with steps", false,
            [](TSensorFrame&, TSensorData& r, int n, int) { r.Value = 20 + 10 * ((n / 37) % 4); }},
        {"slow ramps", false, [](TSensorFrame&, TSensorData& r, int n, int) { r.Value = n % 100; }},
        {"single spikes", false,
            [](TSensorFrame&, TSensorData& r, int n, int) { r.Value = n % 41 == 0 ? 100 : 3; }},
        {"rescaling", false,
            [](TSensorFrame&, TSensorData& r, int n, int noise) {
                r.Max = 100 + 50 * ((n / 23) % 3);
                r.Min = (n / 31) % 2 ? -20 : 0;
                r.Value = r.Min + noise * (r.Max - r.Min) / 1000;
            }},
        {"colours", false,
            [](TSensorFrame& tile, TSensorData& r, int n, int noise) {
                if (n % 19 == 0)
                    tile.Recolor(PresetPalette(n / 19 % 3));
                r.Value = noise / 20.0;
            }},
        {"size and type", false,
            [](TSensorFrame& tile, TSensorData& r, int n, int noise) {
                if (n % 29 == 0)
                    tile.DetailsHeight = 52 - (n / 29 % 3) * 7;
                if (n % 43 == 0) {
                    tile.SetDisplayType(dtProgress);
                    tile.SetDisplayType(dtChart);
                }
                r.Value = noise / 10.0;
            }},
        {"fahrenheit", true,
            [this](TSensorFrame&, TSensorData& r, int n, int noise) {
                world.host.fahrenheit = (n / 17) % 2 == 1;
                r.Fahrenheit = world.host.fahrenheit;  // as the readings pass sets it
                r.Value = 30 + noise / 20.0;
                if (world.host.fahrenheit)
                    r.Value = r.Value * 9 / 5 + 32;
            }},
        {"out of range", false,
            [inf, nan](TSensorFrame&, TSensorData& r, int n, int noise) {
                const double odd[] = {-1e9, 1e9, inf, -inf, nan, -5, 250};
                r.Value = n % 5 == 0 ? odd[size_t(n / 5 % 7)] : noise / 10.0;
            }},
        {"drawn again between polls", false,
            [](TSensorFrame& tile, TSensorData& r, int n, int noise) {
                if (n % 3 == 0)
                    tile.DrawChart();
                r.Value = noise / 10.0;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.host.fahrenheit = false;
        TSensorData& r = c.hot ? heat : load;
        r.Value = 50;
        r.Min = c.hot ? 20 : 0;
        r.Max = c.hot ? 90 : 100;
        TSensorFrame& tile = NewTile(c.hot ? "/intelcpu/0/temperature/0" : "/intelcpu/0/load/0");
        tile.SetDisplayType(dtChart);
        std::uint32_t seed = 12345;
        for (int n = 0; n < 400; ++n) {
            seed = seed * 1103515245u + 12345u;
            c.before(tile, r, n, int(seed >> 16) % 1000);
            tile.RefreshTile();
            ASSERT_TRUE(tile.ChartBitmap);
            ASSERT_TRUE(*tile.ChartBitmap == tile.WholeChartPicture()) << "poll " << n;
        }
        world.tiles.RemoveTile(tile);
    }
    world.host.fahrenheit = false;
}

// The picture stays the same image (nothing to repaint) exactly when no pixel changes.
TEST_F(SensorFrameTest, ChartPictureChangesOnlyWithItsPixels)
{
    TSensorData& r = world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 40, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtChart);
    for (int n = 0; n < 130; ++n)
        tile.RefreshTile();  // a flat line over the whole history
    struct Step {
        double reading;
        bool changes;
    };
    const Step steps[] = {
        {40, false}, {40, false}, {40.004, false},  // the same pixels
        {70, true}, {70, true},                     // the step scrolls
        {40, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.reading);
        const qint64 before = tile.ChartBitmap->cacheKey();
        r.Value = step.reading;
        tile.RefreshTile();
        EXPECT_EQ(tile.ChartBitmap->cacheKey() != before, step.changes);
        EXPECT_TRUE(*tile.ChartBitmap == tile.WholeChartPicture());
    }
    // the same colours again draw nothing; other colours draw everything
    qint64 before = tile.ChartBitmap->cacheKey();
    tile.Recolor(world.host.palette);
    EXPECT_EQ(tile.ChartBitmap->cacheKey(), before);
    tile.Recolor(PresetPalette(thDark));
    EXPECT_NE(tile.ChartBitmap->cacheKey(), before);
    EXPECT_TRUE(*tile.ChartBitmap == tile.WholeChartPicture());
    // a picture changed from outside is drawn whole again
    tile.ChartBitmap->fill(Qt::red);
    tile.DrawChart();
    EXPECT_TRUE(*tile.ChartBitmap == tile.WholeChartPicture());
}

TEST_F(SensorFrameTest, PieSlicesAndThemeChange)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 25, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtPie);
    tile.ProgressBar1.SetPosition(2500);
    tile.UpdateChartSeries(true);
    ASSERT_EQ(tile.Series1.size(), 2u);
    const ThemePalette& light = world.host.palette;
    EXPECT_EQ(tile.Series1[0].Value, 7500);
    EXPECT_EQ(tile.Series1[0].Color, light.PenBackColor);
    EXPECT_EQ(tile.Series1[1].Value, 2500);
    EXPECT_EQ(tile.Series1[1].Color, light.PenColor);
    EXPECT_EQ(tile.ChartTitle, "25%");

    world.host.palette = PresetPalette(thDark);
    world.tiles.RecolorAll();
    EXPECT_EQ(tile.Series1[0].Color, PresetPalette(thDark).PenBackColor);
    EXPECT_EQ(tile.Series1[1].Color, PresetPalette(thDark).PenColor);
    EXPECT_EQ(tile.Series1[0].Value, 7500);

    // the animation only updates values, and only when they differ
    int changes = 0;
    tile.OnChanged = [&] { ++changes; };
    tile.ProgressBar1.SetPosition(3000);
    tile.UpdateChartSeries(false);
    EXPECT_EQ(tile.Series1[0].Value, 7000);
    EXPECT_EQ(tile.Series1[1].Value, 3000);
    EXPECT_EQ(changes, 1);
    tile.UpdateChartSeries(false);
    EXPECT_EQ(changes, 1);
}

TEST_F(SensorFrameTest, SingleBar)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 25, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtBar);
    tile.ProgressBar1.SetPosition(2500);
    tile.UpdateChartSeries(true);
    ASSERT_EQ(tile.Series2.size(), 1u);
    ASSERT_EQ(tile.Series3.size(), 1u);
    EXPECT_EQ(tile.Series2[0].Value, 2500);
    EXPECT_EQ(tile.Series2[0].Color, world.host.palette.PenColor);
    EXPECT_EQ(tile.Series3[0].Value, 7500);
    EXPECT_EQ(tile.Series3[0].Color, world.host.palette.PenBackColor);
    EXPECT_EQ(tile.ChartTitle, "25%");
}

// The title takes its unit from the child visited last, skipped ones too: with the package
// last in the group, the cores' average reads in the package record's unit.
TEST_F(SensorFrameTest, MultiBarsTitleIsFormattedByTheLastChildOfTheGroup)
{
    world.host.AddSensor(cpu, "CPU Core #1", "/intelcpu/0/temperature/1", "Temperature", 130, 80, 200);
    world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/temperature/2", "Temperature", 132, 80, 200);
    TSensorData& package =
        world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 135, 80, 200);
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/1");
    tile.SetDisplayType(dtMultiBars);
    tile.RefreshTile();
    EXPECT_EQ(tile.ChartTitle, "131.0 'C");
    package.Fahrenheit = true;
    tile.RefreshTile();
    EXPECT_EQ(tile.ChartTitle, "131 'F");
}

// After a detection the records are new: their shown readings start at 0. The peers' bars reach
// their readings within one poll, even when the tile's own bar does not move at all.
TEST_F(SensorFrameTest, MultiBarsPeersShowWithinOnePollAfterADetection)
{
    const double loads[] = {10, 20, 30, 40};
    std::vector<TSensorData*> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(&world.host.AddSensor(cpu, QStringLiteral("CPU Core #%1").arg(i + 1),
                                                QStringLiteral("/intelcpu/0/load/%1").arg(i + 1), "Load", 0, 0, 100));
    }
    TSensorFrame& tile = NewTile("/intelcpu/0/load/2");
    tile.SetDisplayType(dtMultiBars);
    tile.RefreshTile();  // the bars stand at 0
    for (int i = 0; i < 4; ++i)
        records[size_t(i)]->SetValue(loads[i]);  // the first poll after the detection
    tile.ProgressBar1.SetPosition(int(loads[1] * tile.ScaleFactor));  // its own bar is there already
    tile.RefreshTile();
    EXPECT_EQ(tile.AnimStep, 0) << "the tile's own bar does not move";
    EXPECT_TRUE(tile.Animating());
    for (int step = 0; step < world.host.AnimationSteps(); ++step)
        tile.AnimationTick();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(tile.Series2[size_t(i)].Value, loads[i] * tile.ScaleFactor, 1e-6) << i;
    tile.RefreshTile();  // the next poll: nothing has changed
    EXPECT_FALSE(tile.Animating()) << "nothing left to move";
}

TEST_F(SensorFrameTest, MultiBarsOfCorePeers)
{
    const double loads[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i)
        world.host.AddSensor(cpu, QStringLiteral("CPU Core #%1").arg(i + 1),
                             QStringLiteral("/intelcpu/0/load/%1").arg(i + 1), "Load", loads[i], 5, 60);
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 99, 0, 100);
    // a clock of the same name is no peer: it stands in a group of its own, as in the tree
    TreeNode* clocks = world.host.AddHardware("Clocks", "/intelcpu/0/clocks");
    world.host.AddSensor(clocks, "CPU Core #1", "/intelcpu/0/clock/1", "Clock", 3600, 800, 4000);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/2");
    tile.SetDisplayType(dtMultiBars);
    tile.RefreshTile();
    ASSERT_EQ(tile.Series2.size(), 4u);
    ASSERT_EQ(tile.Series3.size(), 4u);
    EXPECT_EQ(tile.Title.Text, "CPU Cores");
    EXPECT_EQ(tile.ChartTitle, "25%");  // the four cores' average
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Load spans 0..100 whatever the peers' own minimum and maximum
        EXPECT_DOUBLE_EQ(tile.Series2[size_t(i)].Value, loads[i] * tile.ScaleFactor);
        EXPECT_DOUBLE_EQ(tile.Series2[size_t(i)].Value + tile.Series3[size_t(i)].Value, 100.0 * tile.ScaleFactor);
        EXPECT_EQ(tile.Series2[size_t(i)].Color, world.host.palette.PenColor);
        EXPECT_EQ(tile.Series3[size_t(i)].Color, world.host.palette.PenBackColor);
    }

    // an update advances every peer's record one step and moves its bar
    TSensorData* core1 = world.host.Node("/intelcpu/0/load/1")->Data();
    core1->SetValue(30);  // 10 -> 30 in 4 steps
    EXPECT_EQ(world.tiles.UpdatePeerBars(tile.TileNumber, false), 4);
    EXPECT_DOUBLE_EQ(core1->Animated, 15);
    EXPECT_DOUBLE_EQ(tile.Series2[0].Value, 15 * tile.ScaleFactor);
    EXPECT_EQ(tile.Series2.size(), 4u);

    EXPECT_EQ(world.tiles.UpdatePeerBars(9999, true), -1);
    TSensorFrame& empty = NewTile();
    EXPECT_EQ(world.tiles.UpdatePeerBars(empty.TileNumber, true), 0);
}

TEST_F(SensorFrameTest, MultiBarsOfTemperaturesFollowTheRecordsUnit)
{
    world.host.fahrenheit = true;
    world.host.AddSensor(cpu, "CPU Core #1", "/intelcpu/0/temperature/1", "Temperature", 122, 95, 158);
    world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/temperature/2", "Temperature", 50, 35, 70).Fahrenheit =
        false;
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/1");
    tile.SetDisplayType(dtMultiBars);
    tile.RefreshTile();
    ASSERT_EQ(tile.Series2.size(), 2u);
    const int s = tile.ScaleFactor;
    // the shown sensor's record is flagged Fahrenheit (32..212), its peer's is not (0..100)
    EXPECT_DOUBLE_EQ(tile.Series2[0].Value, (122 - 32) * s);
    EXPECT_DOUBLE_EQ(tile.Series3[0].Value, (212 - 122) * s);
    EXPECT_DOUBLE_EQ(tile.Series2[1].Value, 50 * s);
    EXPECT_DOUBLE_EQ(tile.Series3[1].Value, 50 * s);
}

} // namespace
} // namespace gaugeloft
