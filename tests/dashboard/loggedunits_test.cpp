// What the log of readings writes for the sensors on tiles: each sensor in its own unit, the
// value and unit the window shows (Fahrenheit too) from the first poll on, before any tile has
// shown its reading, nothing for a reading the source cannot give, and the machine each sensor
// is read from.

#include "dashboard/sensormachine.h"
#include "dashboard/tilewatch.h"

#include "pollfixture.h"
#include "tilefixture.h"

#include <QTimeZone>

#include <cmath>

namespace gaugeloft {
namespace {

// The part of a logged reading that these tests compare; the name and the machine are left out.
struct Row {
    QString identifier;
    QString unit;
    double value;  // NaN: no reading
};

std::vector<Row> Rows(const std::vector<LoggedReading>& readings)
{
    std::vector<Row> rows;
    for (const LoggedReading& r : readings)
        rows.push_back({r.Identifier, r.Unit, r.Value});
    return rows;
}

// The failed size check ends just this helper, which keeps the loop from indexing past the shorter
// list; the calling test goes on.
void ExpectRows(const std::vector<LoggedReading>& readings, const std::vector<Row>& expected)
{
    const std::vector<Row> rows = Rows(readings);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].identifier.toStdString());
        EXPECT_EQ(rows[i].identifier, expected[i].identifier);
        EXPECT_EQ(rows[i].unit, expected[i].unit);
        // NaN is not equal to itself, so a missing reading has to be tested with isnan.
        if (std::isnan(expected[i].value))
            EXPECT_TRUE(std::isnan(rows[i].value)) << rows[i].value;
        else
            EXPECT_DOUBLE_EQ(rows[i].value, expected[i].value);
    }
}

using testing::poll::HardwareItem;
using testing::poll::SensorItem;

// Works with a written snapshot and a poll cycle driven by hand: each Tick is one poll, so a test
// decides exactly how many have passed when it asks for the readings.
class LoggedUnits : public testing::poll::PollFixture {
protected:
    LoggedUnits()
    {
        testing::poll::Snapshot s;
        s.hardware = {HardwareItem("Core i5", "/cpu/0", "CPU"), HardwareItem("Board", "/lpc/0", "SuperIO")};
        // The last three numbers are the current, lowest and highest value. They differ for each
        // sensor, so a mix-up of the three would be noticed.
        s.sensors = {SensorItem("Package", "/cpu/0/temperature/0", "/cpu/0", "Temperature", 50, 30, 70),
                     SensorItem("CPU Total", "/cpu/0/load/0", "/cpu/0", "Load", 12.5, 3, 97),
                     SensorItem("Core Clock", "/cpu/0/clock/1", "/cpu/0", "Clock", 3600, 800, 4200),
                     SensorItem("VCore", "/lpc/0/voltage/0", "/lpc/0", "Voltage", 1.25, 1.1, 1.3),
                     SensorItem("Rear Fan", "/lpc/0/fan/1", "/lpc/0", "Fan", 900, 850, 1200),
                     SensorItem("Upload", "/lpc/0/throughput/0", "/lpc/0", "Throughput", 2048, 0, 4096)};
        Write(s);
    }

    // Tiles bound while the tree is still empty, as a dashboard loaded before detection: no
    // tile has shown (and so formatted) any record.
    void BindTiles(const QStringList& identifiers)
    {
        for (const QString& id : identifiers)
            tiles.At(tiles.AddTile(-1)).BindSensor(id);
    }

    // Watches the fixture's own tiles and tree, so it sees what each Tick changes.
    TileWatch watch {tiles, tree};
};

// The log may ask for readings before a tile has formatted anything, so units and converted values
// must come from the sensor and the option, not from text a tile has shown.
TEST_F(LoggedUnits, EachSensorHasItsOwnUnitAndTheShownValueFromTheFirstPoll)
{
    struct Case {
        bool fahrenheit;
        QString temperatureUnit;
        double temperature;
    };
    // 50 degrees Celsius is 50 * 9 / 5 + 32 = 122 Fahrenheit. The other sensors expect the same
    // row in both passes.
    for (const Case& c : {Case {false, "'C", 50}, Case {true, "'F", 122}}) {
        SCOPED_TRACE(c.fahrenheit ? "Fahrenheit" : "Celsius");
        // Clearing the tree and the tiles makes the second pass start with detection again instead
        // of with records from the first.
        tree.Clear();
        tiles.RemoveAll();
        cycle.ShowFahrenheit = c.fahrenheit;
        BindTiles({"/cpu/0/temperature/0", "/cpu/0/load/0", "/cpu/0/clock/1", "/lpc/0/voltage/0", "/lpc/0/fan/1",
                   "/lpc/0/throughput/0"});
        // The rows come in the order of the tiles. The upload of 2048 is expected as 2 KB/s,
        // divided by 1024.
        const std::vector<Row> expected = {{"/cpu/0/temperature/0", c.temperatureUnit, c.temperature},
                                           {"/cpu/0/load/0", "%", 12.5},
                                           {"/cpu/0/clock/1", "MHz", 3600},
                                           {"/lpc/0/voltage/0", "V", 1.25},
                                           {"/lpc/0/fan/1", "RPM", 900},
                                           {"/lpc/0/throughput/0", "KB/s", 2}};
        Tick();  // detection: the log's first batch is written right after it
        ASSERT_NE(Record("/cpu/0/temperature/0"), nullptr);
        {
            SCOPED_TRACE("after detection");
            ExpectRows(watch.CurrentReadings("workstation"), expected);
        }
        Tick();  // the first readings
        {
            SCOPED_TRACE("after the first readings");
            ExpectRows(watch.CurrentReadings("workstation"), expected);
        }
    }
}

// The first Tick detects the sensors and the second brings readings. After that, one Tick must be
// enough for a changed option, in both directions, with no converted value left over from before.
TEST_F(LoggedUnits, TheOptionSwitchedWhileRunningChangesTheUnitAtTheNextPoll)
{
    BindTiles({"/cpu/0/temperature/0"});
    Tick();
    Tick();
    ExpectRows(watch.CurrentReadings("workstation"), {{"/cpu/0/temperature/0", "'C", 50}});
    cycle.ShowFahrenheit = true;
    Tick();
    ExpectRows(watch.CurrentReadings("workstation"), {{"/cpu/0/temperature/0", "'F", 122}});
    cycle.ShowFahrenheit = false;
    Tick();
    ExpectRows(watch.CurrentReadings("workstation"), {{"/cpu/0/temperature/0", "'C", 50}});
}

TEST(LoggedReadings, AReadingTheSourceCannotGiveIsNoValueAndEachSensorIsLoggedOnce)
{
    testing::TileWorld world;
    TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
    world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
    TSensorData& core = world.host.AddSensor(cpu, "CPU Core #2", "/intelcpu/0/temperature/2", "Temperature", 0, 30, 95);
    // NaN marks a reading the source could not give. The sensor still gets its row, with a unit
    // but no value.
    core.Value = std::nan("");
    // The third identifier differs from the first just in upper and lower case, so it is the same
    // sensor and adds no row. The fourth is not in the tree. With the empty tile below, five tiles
    // give two rows.
    for (const char* id : {"/intelcpu/0/temperature/0", "/intelcpu/0/temperature/2", "/IntelCPU/0/Temperature/0",
                           "/intelcpu/0/gone"})
        world.tiles.At(world.tiles.AddTile(-1)).BindSensor(id);
    world.tiles.AddTile(-1);  // an empty tile
    TileWatch watch(world.tiles, world.host.tree);
    ExpectRows(watch.CurrentReadings("workstation"),
               {{"/intelcpu/0/temperature/0", "'C", 50}, {"/intelcpu/0/temperature/2", "'C", NAN}});
    const QDateTime noon(QDate(2026, 12, 13), QTime(12, 0), QTimeZone(3600));
    // Index 1 is the second sensor's row because false leaves out the heading line. The missing
    // value is an empty field between two commas, and the zone's 3600 seconds appear as +01:00.
    EXPECT_EQ(ReadingsCsv(watch.CurrentReadings("workstation"), noon, false).split('\n')[1],
              QByteArray("2026-12-13T12:00:00+01:00,workstation,CPU Core #2,/intelcpu/0/temperature/2,,'C"));
}

// The machine is found from the identifier: one under a machine's prefix belongs to that machine,
// and the rest belong to the provider's host or, when none is set, to the name passed in.
TEST(LoggedReadings, EachRowNamesTheMachineItsSensorIsReadFrom)
{
    testing::TileWorld world;
    HardwareTree& tree = world.host.tree;
    TreeNode* local = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
    world.host.AddSensor(local, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
    for (const char* machine : {"alpha", "beta"}) {
        const QString prefix = QStringLiteral("/prometheus/%1:9100").arg(QLatin1String(machine));
        TreeNode* item = world.host.AddHardware(QLatin1String(machine), prefix, "Mainboard");
        TreeNode* board = world.host.AddHardware("Intel Core i5", prefix + "/cpu/0");
        // This identifier does not start with that of the hardware it hangs under, which ends in
        // /cpu/0. The two share just the machine's prefix.
        world.host.AddSensor(board, "CPU Package", prefix + "/hwmon/coretemp-isa-0000/temp1", "Temperature", 60, 0, 0);
        world.host.AddSensor(item, "Memory", prefix + "/ram/load/0", "Load", 40, 0, 0);
    }
    const QStringList ids = {"/intelcpu/0/temperature/0", "/prometheus/alpha:9100/hwmon/coretemp-isa-0000/temp1",
                             "/prometheus/beta:9100/ram/load/0"};
    for (const QString& id : ids)
        world.tiles.At(world.tiles.AddTile(-1)).BindSensor(id);
    TileWatch watch(world.tiles, tree);

    struct Case {
        const char* providerHost;
        QStringList machines;
    };
    const Case cases[] = {
        {"", {"workstation", "alpha", "beta"}},
        {"rack-2", {"rack-2", "alpha", "beta"}},  // a remote provider's sensors are its host's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.providerHost);
        QStringList machines;
        // Setting the host changes the local sensor's row alone. The rows for alpha and beta keep
        // their names in both cases.
        watch.SetProviderHost(QLatin1String(c.providerHost));
        for (const LoggedReading& r : watch.CurrentReadings("workstation"))
            machines << r.Computer;
        EXPECT_EQ(machines, c.machines);
    }
    EXPECT_EQ(MachineOfSensor(tree, "/intelcpu/0/temperature/0"), QString()) << "this computer's";
    // Case does not matter in the lookup, and the answer is spelled as in the tree.
    EXPECT_EQ(MachineOfSensor(tree, "/Prometheus/Alpha:9100/ram/load/0"), QStringLiteral("alpha"));
    EXPECT_EQ(MachineOfSensor(tree, "/prometheus/gamma:9100/ram/load/0", "prom"), QStringLiteral("prom"))
        << "a machine not in the tree: the provider's host";
}

TEST(ProviderHost, NamesTheHostOfARemoteProviderAndNothingForThisComputer)
{
    // Scheme, port, path and surrounding spaces are dropped. Loopback names and addresses, in any
    // letter case and in IPv4 or IPv6 form, give an empty result, and so does an empty address.
    const std::pair<const char*, const char*> cases[] = {
        {"http://gaming-pc:8085/", "gaming-pc"},
        {"https://metrics.example.org/prometheus/", "metrics.example.org"},
        {" http://10.0.0.5:9100 ", "10.0.0.5"},
        {"http://localhost:8085/", ""},
        {"http://LocalHost:9090/", ""},
        {"http://127.0.0.1:9090/", ""},
        {"http://[::1]:8085/", ""},
        {"", ""},
    };
    for (const auto& [address, host] : cases)
        EXPECT_EQ(ProviderHost(QLatin1String(address)), QLatin1String(host)) << address;
}

} // namespace
} // namespace gaugeloft
