/*
 * Drives dashboard tiles against the fixture's world, whose host holds the sensor tree, the
 * captions and the text measuring. A test adds a sensor record, binds a tile to its identifier
 * with NewTile, then changes the record and calls RefreshTile to see texts, bar ranges, fonts and
 * icons follow. The record has to be in the tree before the tile is bound, or the tile starts out
 * waiting for it. Animation is moved by hand through AnimationTick, so no test depends on a timer.
 * Errors during a refresh are read from the host's captions, and repaints are counted through
 * OnChanged.
 */
#include "dashboard/sensorframefixture.h"

#include "platform/numberformat.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace gaugeloft {
namespace {

using SensorFrameTest = testing::SensorFrameFixture;

TEST_F(SensorFrameTest, ScaleFactorAndBarRange)
{
    // minText and maxText are compared just in the rows that give them.
    struct Case {
        const char* type;
        double min, max, value;
        bool fahrenheit;
        int scale, barMin, barMax;
        std::optional<QString> minText, maxText;
    };
    // Bar limits are whole numbers, so readings are multiplied by the scale: 1.4 V becomes 1400.
    // Temperature and load run over a fixed range instead of the sensor's own: 35 to 70 'C still
    // gives 0 to 10000, and in Fahrenheit 32 to 212 gives 3200 to 21200. The minimum's text starts
    // with a space and the maximum's ends with one.
    const Case cases[] = {
        {"Temperature", 35, 70, 50, false, 100, 0, 10000, {}, {}},
        {"Temperature", 95, 158, 122, true, 100, 3200, 21200, {}, {}},
        {"Load", 0, 100, 50, false, 100, 0, 10000, {}, {}},
        {"Voltage", 1.0, 1.4, 1.2, false, 1000, 1000, 1400, {}, {}},
        {"Voltage", 0, 0, 0, false, 1000, 0, 0, {}, {}},
        {"Fan", 800, 2000, 1200, false, 1, 800, 2000, QString(" 800"), QString("2,000 ")},
        {"Clock", 800, 4000, 3600, false, 1, 800, 4000, QString(" 800"), QString("4 ")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2..%3").arg(c.type).arg(c.min).arg(c.max).toStdString());
        // A new identifier for each row, so that a tile cannot pick up the record of an earlier
        // row.
        const QString id = QStringLiteral("/intelcpu/0/s/%1").arg(n++);
        world.host.fahrenheit = c.fahrenheit;
        world.host.AddSensor(cpu, "Sensor", id, c.type, c.value, c.min, c.max);
        TSensorFrame& tile = NewTile(id);
        EXPECT_EQ(tile.ScaleFactor, c.scale);
        EXPECT_EQ(tile.ProgressBar1.Min(), c.barMin);
        EXPECT_EQ(tile.ProgressBar1.Max(), c.barMax);
        if (c.minText) {
            EXPECT_EQ(tile.MinText.Text, *c.minText);
        }
        if (c.maxText) {
            EXPECT_EQ(tile.MaxText.Text, *c.maxText);
        }
        EXPECT_EQ(tile.ShowsFahrenheit, c.fahrenheit);
        // the history is kept in Celsius
        EXPECT_DOUBLE_EQ(tile.History[0], c.fahrenheit ? (c.value - 32) * 5 / 9 : c.value);
        // Binding in NewTile already did one refresh, so one reading lies in slot 0. For the
        // Fahrenheit row that is (122 - 32) * 5 / 9 = 50.
        EXPECT_EQ(tile.HistoryNext, 1);
    }
    // No row may report an error, not even the voltage whose minimum and maximum are both 0.
    EXPECT_TRUE(world.host.captions.isEmpty()) << world.host.captions.join('|').toStdString();
}

TEST_F(SensorFrameTest, LiveLookAndRecordFlags)
{
    // The reference is kept because the test edits the record in place later on, as a new reading
    // would.
    TSensorData& r = world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/temperature/1", "Temperature",
                                          45.25, 30, 80);
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/1");
    // 45.25 is rounded to one decimal, with the half going up.
    EXPECT_EQ(tile.Value.Text, "45.3 'C");
    EXPECT_EQ(tile.Value.Background, world.host.palette.ValueBackColor);
    EXPECT_EQ(tile.Title.Text, "CPU Core #2");
    EXPECT_EQ(tile.Subtitle.Text, "Intel Core i7");
    EXPECT_TRUE(tile.Subtitle.Visible);
    EXPECT_EQ(tile.MinText.Text, " 30.0 'C");
    // The zero-based place of the # in the name: nine characters stand before it. A name that has
    // no peers gives 0, as TitlesOfPeers shows with "Core#1".
    EXPECT_EQ(tile.PeerMark, 9);
    EXPECT_TRUE(r.SingleLine);
    EXPECT_FALSE(r.BareNumber);

    // A custom name wins over the hardware's name and survives a refresh; setting it to an empty
    // text brings the default back.
    tile.SetCustomName("Hot");
    EXPECT_EQ(tile.Subtitle.Text, "Hot");
    tile.RefreshTile();
    EXPECT_EQ(tile.Subtitle.Text, "Hot");
    tile.SetCustomName("");
    EXPECT_EQ(tile.Subtitle.Text, "Intel Core i7");

    // With a parent that is not in the tree there is no name to show, so the subtitle is hidden
    // rather than left with the old hardware's name.
    r.Parent = "/gone";
    tile.RefreshTile();
    EXPECT_FALSE(tile.Subtitle.Visible);
    EXPECT_TRUE(tile.DefaultSubtitle.isEmpty());
}

// Tiles of a provider that holds several machines name the machine beside the hardware item;
// with one machine, or on another provider, the subtitle is the item's name alone.
TEST_F(SensorFrameTest, AFleetsTilesNameTheirMachine)
{
    TreeNode* alpha = world.host.AddHardware("alpha", "/prometheus/a:9100", "Mainboard");
    TreeNode* alphaCpu = world.host.AddHardware("Intel Core i5", "/prometheus/a:9100/cpu/0");
    // Puts the CPU below its machine, so that the way up from the sensor passes the hardware item
    // and ends at alpha.
    world.host.tree.MoveTo(alphaCpu, alpha);
    world.host.AddSensor(alphaCpu, "CPU Package", "/prometheus/a:9100/hwmon/c/temp1", "Temperature", 50, 0, 0);
    world.host.AddSensor(alpha, "Memory", "/prometheus/a:9100/ram/load/0", "Load", 50, 0, 0);
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 10, 0, 0);
    TSensorFrame& package = NewTile("/prometheus/a:9100/hwmon/c/temp1");
    TSensorFrame& local = NewTile("/intelcpu/0/load/0");
    EXPECT_EQ(package.Subtitle.Text, "Intel Core i5") << "one machine";

    // A second machine under /prometheus is what turns the names on. The tile for /intelcpu
    // belongs to another provider and keeps its plain subtitle.
    world.host.AddHardware("beta", "/prometheus/b:9100", "Mainboard");
    // Made after beta, so its first refresh already sees two machines; package was made before and
    // needs another refresh to take the longer subtitle.
    TSensorFrame& memory = NewTile("/prometheus/a:9100/ram/load/0");
    package.RefreshTile();
    EXPECT_EQ(package.Subtitle.Text, "alpha: Intel Core i5");
    EXPECT_EQ(memory.Subtitle.Text, "alpha") << "a sensor of the machine itself";
    EXPECT_EQ(local.Subtitle.Text, "Intel Core i7");
    package.SetCustomName("Hot");
    EXPECT_EQ(package.Subtitle.Text, "Hot");
}

TEST_F(SensorFrameTest, TitlesOfPeers)
{
    world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/load/2", "Load", 40, 0, 100);
    world.host.AddSensor(cpu, "Core#1", "/intelcpu/0/load/9", "Load", 40, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/2");
    // These types show one sensor, so the title stays that sensor's own name. With dtMultiBars the
    // tile stands for the group, and "CPU Core #2" turns into "CPU Cores".
    for (std::uint8_t type : {dtText, dtProgress, dtPie, dtBar}) {
        tile.SetDisplayType(type);
        tile.RefreshTile();
        EXPECT_EQ(tile.Title.Text, "CPU Core #2") << int(type);
    }
    tile.SetDisplayType(dtMultiBars);
    tile.RefreshTile();
    EXPECT_EQ(tile.Title.Text, "CPU Cores");
    EXPECT_TRUE(tile.PopupMenu1Popup().ShowPeersEnabled);

    // This name has a # but no space before it, and it is not taken as one of a group: the mark is
    // 0 and the menu does not offer peers.
    TSensorFrame& other = NewTile("/intelcpu/0/load/9");
    EXPECT_EQ(other.PeerMark, 0);
    const TileMenuState state = other.PopupMenu1Popup();
    EXPECT_FALSE(state.ShowPeersEnabled);
    // Bar stays Bar without peers, even with the check mark set
    EXPECT_EQ(other.OnChangeDisplayType(dtBar, true), dtBar);
}

TEST_F(SensorFrameTest, ShowPeersSwitchesBetweenBarAndMultiBars)
{
    // A single core is enough here: the numbered name makes peers possible, without a second core
    // in the tree.
    world.host.AddSensor(cpu, "CPU Core #1", "/intelcpu/0/load/1", "Load", 40, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/1");
    // tag is the number of the menu item, checked the state of the peers check mark at that
    // moment, and type the display type that should come out.
    struct Step {
        int tag;
        bool checked;
        int type;
    };
    // Tag 6 is the peers item itself: checked gives dtMultiBars, unchecked goes back to dtBar.
    // Choosing dtBar while the mark is set also gives dtMultiBars. For dtPie and dtText the result
    // is the tag itself, and dtText shows this with the mark set.
    const Step steps[] = {{dtBar, false, dtBar}, {6, true, dtMultiBars}, {dtBar, true, dtMultiBars},
        {6, false, dtBar}, {dtPie, false, dtPie}, {dtText, true, dtText}};
    for (const Step& s : steps)
        EXPECT_EQ(tile.OnChangeDisplayType(s.tag, s.checked), s.type) << s.tag << s.checked;
    // The menu shows dtMultiBars as two marks, Bar and the peers item, so CheckedType has to be
    // dtBar here.
    tile.SetDisplayType(dtMultiBars);
    const TileMenuState state = tile.PopupMenu1Popup();
    EXPECT_TRUE(state.ShowPeersChecked);
    EXPECT_EQ(state.CheckedType, dtBar);
}

TEST_F(SensorFrameTest, AutoSelectDisplayType)
{
    struct Case {
        std::uint8_t from;
        const char* text;
        std::uint8_t to;
    };
    // A percent sign leads to progress and a rate per second to a chart. This happens from dtText
    // alone: the last two rows have matching texts but another type, and keep it. Texts without a
    // number or with a single character must come through unchanged too.
    const Case cases[] = {
        {dtText, "45%", dtProgress},
        {dtText, "1.5 KB/s", dtChart},
        {dtText, "5%/s", dtChart},  // the later rule wins
        {dtText, "3.60 GHz", dtText},
        {dtText, "...", dtText},
        {dtText, "+", dtText},
        {dtProgress, "1.5 KB/s", dtProgress},
        {dtMinMax, "45%", dtMinMax},
    };
    for (const Case& c : cases) {
        TSensorFrame& tile = NewTile();
        tile.SetDisplayType(c.from);
        // Written straight into the label, so that the choice is tested on the text alone, without
        // a sensor.
        tile.Value.Text = c.text;
        tile.AutoSelectDisplayType();
        EXPECT_EQ(tile.DisplayType, c.to) << c.text;
    }

    // the same through the refresh of real readings
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    // 1536 is shown as 1536 / 1024 = 1.5 KB/s, the same text as in the table above.
    world.host.AddSensor(cpu, "Upload", "/intelcpu/0/throughput/0", "Throughput", 1536, 0, 10240);
    TSensorFrame& load = NewTile("/intelcpu/0/load/0");
    TSensorFrame& speed = NewTile("/intelcpu/0/throughput/0");
    EXPECT_EQ(load.Value.Text, "45%");
    EXPECT_EQ(speed.Value.Text, "1.5 KB/s");
    world.tiles.RefreshAll(true);
    EXPECT_EQ(load.DisplayType, dtProgress);
    EXPECT_EQ(speed.DisplayType, dtChart);
}

TEST_F(SensorFrameTest, DisplayTypeParts)
{
    struct Case {
        std::uint8_t type;
        bool value, details;
        int height;
        bool minMax, progress, chartArea, chart, pie, bars, bitmap;
    };
    // The rows run on one tile, so each starts from the state the row before it left. The dtText
    // row expects the height 89 and the active bars of dtMultiBars before it, though its details
    // are hidden; keep this in mind when adding or moving rows.
    const Case cases[] = {
        {dtProgress, true, true, 19, false, true, false, false, false, false, false},
        {dtMinMax, true, true, 19, true, false, false, false, false, false, false},
        {dtChart, true, true, 52, false, false, true, false, false, false, true},
        {dtPie, false, true, 89, false, false, false, true, true, false, false},
        {dtBar, false, true, 89, false, false, false, true, false, true, false},
        {dtMultiBars, false, true, 89, false, false, false, true, false, true, false},
        {dtText, true, false, 89, false, false, false, false, false, true, false},
    };
    // An unbound tile is enough, as the visible parts depend on the display type and not on a
    // reading.
    TSensorFrame& tile = NewTile();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        tile.SetDisplayType(c.type);
        EXPECT_EQ(tile.Value.Visible, c.value);
        EXPECT_EQ(tile.DetailsVisible, c.details);
        EXPECT_EQ(tile.DetailsHeight, c.height);
        EXPECT_EQ(tile.MinText.Visible, c.minMax);
        EXPECT_EQ(tile.ArrowsVisible, c.minMax);
        EXPECT_EQ(tile.ProgressVisible, c.progress);
        EXPECT_EQ(tile.ChartAreaVisible, c.chartArea);
        EXPECT_EQ(tile.ChartVisible, c.chart);
        EXPECT_EQ(tile.PieActive, c.pie);
        EXPECT_EQ(tile.BarsActive, c.bars);
        EXPECT_EQ(tile.ChartBitmap != nullptr, c.bitmap);
    }
    // The dtText row ended without a bitmap, so this switch has to make one again.
    tile.SetDisplayType(dtChart);
    ASSERT_TRUE(tile.ChartBitmap);
    EXPECT_EQ(tile.ChartBitmap->size(), QSize(118, 46));
    // an unknown number hides the value label and keeps the rest
    tile.SetDisplayType(9);
    EXPECT_FALSE(tile.Value.Visible);
    EXPECT_TRUE(tile.ChartAreaVisible);
}

TEST_F(SensorFrameTest, EmptyTileMenu)
{
    TSensorFrame& tile = NewTile();
    const TileMenuState state = tile.PopupMenu1Popup();
    EXPECT_FALSE(state.TextEnabled);
    EXPECT_FALSE(state.ProgressEnabled);
    EXPECT_FALSE(state.MinMaxEnabled);
    EXPECT_FALSE(state.ChartEnabled);
    // Pie and Bar can be chosen even on an empty tile, unlike the four types above.
    EXPECT_TRUE(state.PieEnabled);
    EXPECT_TRUE(state.BarEnabled);
    EXPECT_FALSE(state.ShowPeersEnabled);
    EXPECT_FALSE(state.ShowPeersChecked);
    EXPECT_EQ(state.CheckedType, dtText);
    EXPECT_FALSE(state.ReplaceEnabled);
    EXPECT_FALSE(tile.ReplaceItemEnabled());

    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    // Replacing depends on the node selected in the tree, so the same empty tile gives another
    // answer once a sensor is selected.
    world.host.selected = world.host.Node("/intelcpu/0/load/0");
    EXPECT_TRUE(tile.PopupMenu1Popup().ReplaceEnabled);
    world.host.selected = cpu;  // hardware: a record, but no sensor icon
    EXPECT_FALSE(tile.PopupMenu1Popup().ReplaceEnabled);
}

TEST_F(SensorFrameTest, StatesAndTreeIcons)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/load/1", "Load", 50, 0, 100);
    TreeNode* node = world.host.Node("/intelcpu/0/load/0");
    TSensorFrame& tile = NewTile();
    EXPECT_TRUE(tile.IsEmpty());
    // An empty tile shows its own number as the title, so that the user can tell empty places
    // apart.
    EXPECT_EQ(tile.Title.Text, QString::number(tile.TileNumber));
    EXPECT_EQ(tile.Subtitle.Text, "(empty)");

    tile.BindSensor("/intelcpu/0/load/0");  // empty -> live
    EXPECT_EQ(node->ImageIndex(), kSensorOnDashboardIcon);
    EXPECT_EQ(tile.Value.Text, "45%");
    EXPECT_FALSE(tile.ShowsEmptyGreen());

    // the same identifier in other letter case does nothing
    tile.Value.Text = "marker";
    tile.BindSensor("/INTELCPU/0/LOAD/0");
    EXPECT_EQ(tile.SensorId, "/intelcpu/0/load/0");
    EXPECT_EQ(tile.Value.Text, "marker");

    // The tile stays bound and keeps the sensor's title, so it counts as waiting and not as empty.
    // node no longer stands for an item of the tree and is looked up again before its next use.
    world.host.tree.Delete(node);  // live -> waiting
    tile.RefreshTile();
    EXPECT_EQ(tile.Value.Text, "...");
    EXPECT_EQ(tile.Subtitle.Text, "(waiting)");
    EXPECT_EQ(tile.Title.Text, "CPU Total");
    EXPECT_TRUE(tile.ShowsEmptyGreen());
    EXPECT_FALSE(tile.IsEmpty());

    // The same identifier comes back with a new value, and a refresh alone picks it up; the tile
    // does not have to be bound again.
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 47, 0, 100);
    tile.RefreshTile();  // waiting -> live
    EXPECT_EQ(tile.Value.Text, "47%");
    EXPECT_EQ(tile.Subtitle.Text, "Intel Core i7");

    // another sensor: the old icon goes back, the tile resets and shows the new one
    node = world.host.Node("/intelcpu/0/load/0");
    // Set by hand, so that the check below really sees the icon change from shown to free,
    // whatever the tree held before.
    world.host.tree.SetImageIndex(node, kSensorOnDashboardIcon);
    tile.SetDisplayType(dtProgress);
    tile.BindSensor("/intelcpu/0/load/1");
    EXPECT_EQ(node->ImageIndex(), kSensorIcon);
    EXPECT_EQ(world.host.Node("/intelcpu/0/load/1")->ImageIndex(), kSensorOnDashboardIcon);
    EXPECT_EQ(tile.DisplayType, dtText);
    EXPECT_EQ(tile.Value.Text, "50%");
    // History starts over with a new sensor: the one entry is the 50% just read, and nothing of
    // the old sensor's readings is left in the count.
    EXPECT_EQ(tile.HistoryNext, 1);

    // Unbinding frees the sensor for other tiles by giving its icon back, and puts the scale back
    // from the load's 100 to 1.
    tile.BindSensor("");  // live -> empty
    EXPECT_TRUE(tile.IsEmpty());
    EXPECT_TRUE(tile.ShowsEmptyGreen());
    EXPECT_EQ(tile.Title.Text, QString::number(tile.TileNumber));
    EXPECT_EQ(tile.ScaleFactor, 1);
    EXPECT_EQ(world.host.Node("/intelcpu/0/load/1")->ImageIndex(), kSensorIcon);

    // a sensor not in the tree: waiting, but still counted as empty
    tile.BindSensor("/nowhere");
    // Unlike the deleted sensor above, this one was never shown on the tile since it was emptied,
    // so there is no title to keep, and a refresh does not change that.
    EXPECT_TRUE(tile.IsEmpty());
    tile.RefreshTile();
    EXPECT_TRUE(tile.IsEmpty());
    EXPECT_EQ(tile.Subtitle.Text, "(empty)");
}

TEST_F(SensorFrameTest, ReplaceFromTreeTakesOnlyFreeSensors)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    TSensorFrame& tile = NewTile();
    // ReplaceFromTree takes the host's current node, while the menu test above sets the selected
    // one. A hardware node is ignored and leaves the tile empty.
    world.host.current = cpu;
    tile.ReplaceFromTree();
    EXPECT_TRUE(tile.IsEmpty());
    world.host.current = world.host.Node("/intelcpu/0/load/0");
    tile.ReplaceFromTree();
    EXPECT_EQ(tile.SensorId, "/intelcpu/0/load/0");
    TSensorFrame& second = NewTile();
    second.ReplaceFromTree();  // already shown: icon 10
    EXPECT_TRUE(second.IsEmpty());
}

TEST_F(SensorFrameTest, ValueFontFitting)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 45, 0, 100);
    // Width grows with the font size: 130 at 22 points, 124 at 21 and 118 at 20. The text is too
    // wide at the start, so the fitting has to come down to 20 or less.
    world.host.measure = [](const QString&, int points) { return 130 * points / 22; };
    world.host.recordMeasures = true;
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    EXPECT_LE(tile.ValueFontPoints, 20);
    // The search goes from the largest size downward, and the first size tried is 22.
    EXPECT_EQ(world.host.measuredPoints.front(), 22);

    world.host.measuredPoints.clear();
    tile.SetDisplayType(dtChart);
    tile.RefreshTile();
    // A chart leaves less height for the value, so the search starts at 18. There the text is 130
    // * 18 / 22 = 106 wide and fits at the first try.
    EXPECT_EQ(world.host.measuredPoints.front(), 18);
    EXPECT_EQ(tile.ValueFontPoints, 18);

    world.host.measuredPoints.clear();
    tile.SetDisplayType(dtPie);
    tile.RefreshTile();
    // A pie hides the value label, so nothing is measured and the size goes back to 22.
    EXPECT_TRUE(world.host.measuredPoints.empty());
    EXPECT_EQ(tile.ValueFontPoints, 22);

    // a text that never fits stops at a readable size
    world.host.measure = [](const QString&, int) { return 500; };
    tile.SetDisplayType(dtText);
    tile.RefreshTile();
    EXPECT_GT(tile.ValueFontPoints, 0);
}

// An unchanged reading is not formatted or measured again, nor is the value's text when only
// the minimum or maximum moved; a change of anything its texts are made of shows at the next
// refresh.
TEST_F(SensorFrameTest, TextsFollowWhatTheyAreMadeOf)
{
    // change edits the record or the tile between two refreshes; the other fields say what the
    // second refresh must show. points is the value's font size, and measured tells whether that
    // refresh had to measure the value again.
    struct Case {
        const char* what;
        std::function<void(TSensorData&, TSensorFrame&)> change;
        const char* value;
        const char* min;
        const char* max;
        int points;
        bool measured;  // the value's text measured again
    };
    // The record's numbers are shown as they are, without conversion: with the Fahrenheit flag,
    // 45.25 becomes "45 'F", not a converted temperature. The minimum and maximum rows get new
    // texts yet no measuring, since only the value's font is fitted.
    const Case cases[] = {
        {"nothing", [](TSensorData&, TSensorFrame&) {}, "45.3 'C", " 30.0 'C", "80.0 'C ", 22, false},
        {"value", [](TSensorData& r, TSensorFrame&) { r.Value = 46; }, "46.0 'C", " 30.0 'C", "80.0 'C ", 22, true},
        {"minimum", [](TSensorData& r, TSensorFrame&) { r.Min = 29; }, "45.3 'C", " 29.0 'C", "80.0 'C ", 22, false},
        {"maximum", [](TSensorData& r, TSensorFrame&) { r.Max = 90; }, "45.3 'C", " 30.0 'C", "90.0 'C ", 22, false},
        {"value and minimum", [](TSensorData& r, TSensorFrame&) {
             // 28 lies below the old minimum of 30, so a real reading would move both in one step.
             // Both texts must follow, even though a change of the minimum alone skips the value.
             r.Value = 28;
             r.Min = 28;
         }, "28.0 'C", " 28.0 'C", "80.0 'C ", 22, true},
        {"value and maximum", [](TSensorData& r, TSensorFrame&) {
             r.Value = 91;
             r.Max = 91;
         }, "91.0 'C", " 30.0 'C", "91.0 'C ", 22, true},
        {"Fahrenheit", [](TSensorData& r, TSensorFrame&) { r.Fahrenheit = true; }, "45 'F", " 30 'F", "80 'F ",
         22, true},
        {"separators", [](TSensorData&, TSensorFrame&) { NumberLocale::SetCurrent({QString("."), QString(",")}); },
         "45,3 'C", " 30,0 'C", "80,0 'C ", 22, true},
        {"type", [](TSensorData& r, TSensorFrame&) {
             // The record holds its type both as a name and as an index, so the two are changed
             // together.
             r.TypeName = "Load";
             r.TypeIndex = stLoad;
         }, "45%", " 30%", "80% ", 22, true},
        {"display type", [](TSensorData&, TSensorFrame& tile) { tile.SetDisplayType(dtChart); }, "45.3 'C",
         " 30.0 'C", "80.0 'C ", 18, true},
    };
    TSensorData& r = world.host.AddSensor(cpu, "CPU Core #1", "/intelcpu/0/temperature/0", "Temperature",
                                          45.25, 30, 80);
    TSensorFrame& tile = NewTile("/intelcpu/0/temperature/0");
    world.host.recordMeasures = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.Value = 45.25;
        r.Min = 30;
        r.Max = 80;
        r.TypeName = "Temperature";
        r.TypeIndex = stTemperature;
        r.Fahrenheit = false;
        // The separators are shared by the whole program and not part of the record, so the comma
        // of the "separators" row would otherwise reach the rows after it.
        NumberLocale::SetCurrent(NumberLocale {});
        tile.SetDisplayType(dtText);
        // Brings the texts back to the starting values first; the list is cleared after it, so
        // that measuring done for this reset is not counted for the row.
        tile.RefreshTile();
        world.host.measuredPoints.clear();

        c.change(r, tile);
        tile.RefreshTile();
        EXPECT_EQ(tile.Value.Text, c.value);
        EXPECT_EQ(tile.MinText.Text, c.min);
        EXPECT_EQ(tile.MaxText.Text, c.max);
        EXPECT_EQ(tile.ValueFontPoints, c.points);
        EXPECT_EQ(!world.host.measuredPoints.empty(), c.measured);
        EXPECT_TRUE(r.SingleLine);
        EXPECT_FALSE(r.BareNumber);
    }

    // an unknown type is told at every refresh, formatted or not
    world.host.captions.clear();
    r.TypeName = "Wobble";
    r.TypeIndex = stData;
    // Two refreshes without a change between them: the second has no text to format again, yet the
    // caption must come twice.
    tile.RefreshTile();
    tile.RefreshTile();
    EXPECT_EQ(world.host.captions.count("Unknown sensor type: Wobble"), 2);
}

TEST_F(SensorFrameTest, AnimationStepsTowardTheTarget)
{
    struct Case {
        int max;
        int fifth;
    };
    // Going from 1000 to 2000 in four steps gives 250 a tick. A tick adds the step without
    // comparing with the target, so a fifth one reaches 2250 where the bar has room, and is held
    // at 2100 where that is the maximum.
    for (const Case c : {Case {3000, 2250}, Case {2100, 2100}}) {
        TSensorFrame& tile = NewTile();
        // The maximum goes first, because the bar keeps its position within its range.
        tile.ProgressBar1.SetMax(c.max);
        tile.ProgressBar1.SetPosition(1000);
        ASSERT_TRUE(tile.StartAnimation(2000));
        std::vector<int> positions;
        for (int tick = 0; tick < 4; ++tick) {
            tile.AnimationTick();
            positions.push_back(tile.ProgressBar1.Position());
        }
        EXPECT_EQ(positions, (std::vector<int> {1250, 1500, 1750, 2000}));
        tile.AnimationTick();
        EXPECT_EQ(tile.ProgressBar1.Position(), c.fifth);
    }

    // a step of 0 leaves everything alone
    TSensorFrame& still = NewTile();
    int changes = 0;
    still.OnChanged = [&] { ++changes; };
    still.AnimationTick();
    EXPECT_EQ(changes, 0);
}

TEST_F(SensorFrameTest, ErrorTextsInTheCaption)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 50, 0, 100);
    // With no steps to divide the way by, the animation step cannot be worked out. The error goes
    // to the caption, and the 7 set below shows that the old step is left as it was.
    world.host.animationSteps = 0;
    TSensorFrame& tile = NewTile();
    tile.AnimStep = 7;
    tile.BindSensor("/intelcpu/0/load/0");
    EXPECT_EQ(world.host.captions, QStringList {"Error: V=50.00"});
    EXPECT_EQ(tile.AnimStep, 7);
    EXPECT_EQ(tile.HistoryNext, 1);  // the refresh went on

    world.host.captions.clear();
    // Back to a usable number of steps, so that the next error can come only from the sensor's
    // range.
    world.host.animationSteps = 4;
    // 3e9 is above 2,147,483,647, the largest 32-bit int, so the bar's limits cannot hold it. This
    // caption names the range as well as the value, and the reading still goes into the history.
    world.host.AddSensor(cpu, "Huge", "/intelcpu/0/power/0", "Power", 5, 1, 3e9);
    TSensorFrame& huge = NewTile("/intelcpu/0/power/0");
    ASSERT_FALSE(world.host.captions.isEmpty());
    EXPECT_EQ(world.host.captions.front(), "Error: V=5.00 [1.00-3,000,000,000.00]");
    EXPECT_EQ(huge.HistoryNext, 1);

    world.host.captions.clear();
    world.host.AddSensor(cpu, "Odd", "/intelcpu/0/odd/0", "Wobble", 5, 0, 10);
    NewTile("/intelcpu/0/odd/0");
    EXPECT_TRUE(world.host.captions.contains("Unknown sensor type: Wobble"));
}

// An animation step tells the painter that only the moving parts moved, so that it leaves the
// texts alone; a refresh, or a step that rebuilds a series and its title, tells it all changed.
TEST_F(SensorFrameTest, AnAnimationStepTellsThePainterOnlyPartsMoved)
{
    // The record is shared by the tiles of all four rounds, and the second core gives dtMultiBars
    // a peer to draw.
    TSensorData& load = world.host.AddSensor(cpu, "CPU Core #1", "/intelcpu/0/load/1", "Load", 20, 0, 100);
    world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/load/2", "Load", 30, 0, 100);
    for (const TileDisplayType type : {dtProgress, dtPie, dtBar, dtMultiBars}) {
        SCOPED_TRACE(int(type));
        TSensorFrame& tile = NewTile("/intelcpu/0/load/1");
        tile.SetDisplayType(type);
        std::vector<bool> told;
        // The flag is read inside the callback because it holds only during that call; reading it
        // after the tick would give false. The callback is set after SetDisplayType, so that the
        // repaint for the type is not in the list.
        tile.OnChanged = [&] { told.push_back(tile.OnlyMovedParts()); };
        // Puts the value back from the 70 of the round before, so that the step up to 70 starts an
        // animation in each round.
        load.SetValue(20);
        tile.RefreshTile();
        load.SetValue(70);
        tile.RefreshTile();
        EXPECT_EQ(told, (std::vector<bool> {false, false}));
        ASSERT_TRUE(tile.Animating());
        told.clear();
        tile.AnimationTick();
        EXPECT_EQ(told, (std::vector<bool> {true}));
        EXPECT_FALSE(tile.OnlyMovedParts()) << "only while the painter is told";

        if (type == dtPie) {
            // Without its slices the pie cannot just move them, so this tick counts as a full
            // change although it is an ordinary animation step.
            tile.Series1.clear();  // the step builds the slices and the chart's title again
            told.clear();
            tile.AnimationTick();
            EXPECT_EQ(told, (std::vector<bool> {false}));
        }
    }
}

TEST_F(SensorFrameTest, RefreshTellsThePainterOnce)
{
    world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 25, 0, 100);
    TSensorFrame& tile = NewTile("/intelcpu/0/load/0");
    tile.SetDisplayType(dtChart);
    int changes = 0;
    // Set after the switch to dtChart, so that counting starts at 0 with the refresh. However many
    // parts a refresh changes, it must lead to one repaint.
    tile.OnChanged = [&] { ++changes; };
    tile.RefreshTile();
    EXPECT_EQ(changes, 1);
    tile.SetDisplayType(dtProgress);
    EXPECT_EQ(changes, 2);
    // Choosing the type that is already shown changes nothing and must not cause a repaint.
    tile.SetDisplayType(dtProgress);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace gaugeloft
