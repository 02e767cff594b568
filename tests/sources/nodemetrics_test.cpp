// The node exporter's metrics as the kernel source's hardware and sensors, on pages and
// answers captured from the real exporter and server (tests/fixtures/prometheus).

#include "sources/nodemetrics.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <array>

namespace gaugeloft::sources {
namespace {

// The path is built from a source directory fixed at compile time, so the tests find their
// fixtures from whatever directory they are run in. A file that can't be opened gives an empty
// array and no failure here; it shows up in the assertions of the test that asked for it.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/prometheus/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names and values are parallel lists, so the position of the name picks the value. A name that
// isn't there, or one past the end of the values, gives an invalid QVariant, which then reads as
// an empty string or as 0. A test that must tell a missing property from an empty one has to
// compare the QVariant itself.
QVariant Prop(const SourceInstance& instance, const char* name)
{
    const qsizetype i = instance.names.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : instance.values.value(i);
}

// The pointer leads into the set passed in, so it is good only while that set lives unchanged:
// look the sensor up again after reading into the same document. The match is exact, case
// included, and null means no such identifier.
const SourceInstance* ById(const SourceObjectSet& set, const QString& id)
{
    for (const SourceInstance& instance : set) {
        if (Prop(instance, "Identifier").toString() == id)
            return &instance;
    }
    return nullptr;
}

// One entry per instance, in the order of the set, so comparing a column checks order and count as
// well as content. An instance without the property adds an empty string and doesn't shorten the
// list.
QStringList Column(const SourceObjectSet& set, const char* name)
{
    QStringList column;
    for (const SourceInstance& instance : set)
        column << Prop(instance, name).toString();
    return column;
}

// One row of a table of expected sensors. Both id and parent are joined to the prefix given to
// ExpectSensors, so the same short paths serve a single exporter, with an empty prefix, and a
// machine below a server.
struct Expected {
    const char* id; // below the machine's prefix
    const char* name;
    const char* parent;
    const char* type;
    double value;
};

// Every expected sensor is there, under its item, with its name, type and value.
void ExpectSensors(const SensorDocument& doc, const QString& prefix, std::initializer_list<Expected> expected)
{
    // The document may hold more sensors than the table lists; those are not looked at here. Tests
    // that must rule out extra sensors compare a whole Column or look for the unwanted identifier
    // with ById.
    for (const Expected& e : expected) {
        const SourceInstance* sensor = ById(doc.sensors, prefix + QLatin1String(e.id));
        // The pointer is used just below, so a missing sensor has to end the helper. It ends the
        // helper alone: the remaining rows go unchecked, while the calling test carries on with
        // its next statement.
        ASSERT_TRUE(sensor) << e.id;
        EXPECT_EQ(Prop(*sensor, "Name").toString(), QString::fromUtf8(e.name)) << e.id;
        EXPECT_EQ(Prop(*sensor, "Parent").toString(), prefix + QLatin1String(e.parent)) << e.id;
        EXPECT_EQ(Prop(*sensor, "SensorType").toString(), QLatin1String(e.type)) << e.id;
        // Rates and shares are quotients that have no exact binary form, such as 2.5 * 100 / 5.5,
        // so they are compared within a small absolute tolerance.
        EXPECT_NEAR(Prop(*sensor, "Value").toDouble(), e.value, 1e-6) << e.id;
    }
}

// Names line up with values; every identifier once; every parent an item listed before.
void ExpectWellFormed(const SensorDocument& doc)
{
    // Both sets outlive the switch from hardware to sensors: ids so that a sensor can't reuse the
    // identifier of an item, items so that sensors can be checked against all the hardware.
    QSet<QString> ids, items;
    // Hardware has to come first, as the parents of the sensors are looked up among the items
    // gathered in that pass.
    for (const SourceObjectSet* set : {&doc.hardware, &doc.sensors}) {
        for (const SourceInstance& instance : *set) {
            // Prop pairs the two lists by position, so what it returns below means nothing unless
            // they are equally long.
            ASSERT_EQ(instance.names.size(), instance.values.size());
            const QString id = Prop(instance, "Identifier").toString();
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
            const QString parent = Prop(instance, "Parent").toString();
            // An empty parent is allowed for hardware, where it marks a top-level item, but not
            // for a sensor. An item's own identifier is added only after this check, so an item
            // that names itself, or one listed later, as its parent fails.
            EXPECT_TRUE(parent.isEmpty() ? set == &doc.hardware : items.contains(parent)) << id.toStdString();
            if (set == &doc.hardware)
                items.insert(id);
        }
    }
}

TEST(NodeMetrics, ExporterPageAsTheKernelSourceNamesIt)
{
    NodeMetrics metrics;
    SensorDocument first, second;
    // The reads are given as 1000 and 3000 ms, so each rate expected from the second page is the
    // growth of a counter divided by 2 s.
    ASSERT_TRUE(metrics.ReadExposition(Fixture("metrics-1.txt"), 1000, first));
    ASSERT_TRUE(metrics.ReadExposition(Fixture("metrics-2.txt"), 3000, second));
    ExpectWellFormed(second);

    // The coretemp chip has no item of its own in this list: its temperatures are expected under
    // /cpu/0 further down, though their identifiers keep the chip's path.
    EXPECT_EQ(Column(second.hardware, "Identifier"),
              QStringList({"/cpu/0", "/ram", "/hwmon/0000:00:01_0_0000:03:00_0", "/hwmon/nvme_nvme0",
                           "/hwmon/platform_nct6775_656", "/hwmon/thermal_thermal_zone0", "/disk/nvme0n1",
                           "/nic/eth0"}));
    EXPECT_EQ(Column(second.hardware, "Name"),
              QStringList({"CPU", "Memory", "amdgpu", "nvme", "NCT6798", "acpitz", "nvme0n1", "eth0"}));
    EXPECT_EQ(Column(second.hardware, "HardwareType"),
              QStringList({"CPU", "Memory", "GpuAmd", "Storage", "SuperIO", "Motherboard", "Storage", "Network"}));
    // Eight empty strings, one for each item: on a page read straight from an exporter there is no
    // machine above the hardware, so every item is top level.
    EXPECT_EQ(Column(second.hardware, "Parent"), QStringList(8, QString()));

    const char* gpu = "/hwmon/0000:00:01_0_0000:03:00_0";
    // The total load is taken over both cores together: 2.5 and 1.5 busy seconds of 5.5 each make
    // 4 of 11, or 36.4 %. Memory is 9216000 of 9216000 + 7168000, which is 56.25 %. A pwm of 128
    // on the scale to 255 is 50.2 %, and 8192 sectors of 512 bytes in 2 s are 2097152 bytes per
    // second. The prefix is empty, so the identifiers are complete as written.
    ExpectSensors(second, {},
                  {
                      {"/cpu/0/load/0", "CPU Total", "/cpu/0", "Load", 4.0 * 100 / 11},
                      {"/cpu/0/load/1", "CPU Core #1", "/cpu/0", "Load", 2.5 * 100 / 5.5},
                      {"/cpu/0/load/2", "CPU Core #2", "/cpu/0", "Load", 1.5 * 100 / 5.5},
                      {"/hwmon/platform_coretemp_0/temp1", "CPU Package", "/cpu/0", "Temperature", 53},
                      {"/hwmon/platform_coretemp_0/temp2", "CPU Core #1", "/cpu/0", "Temperature", 50},
                      {"/ram/load/0", "Memory", "/ram", "Load", 56.25},
                      {"/ram/data/0", "Used Memory", "/ram", "Data", 9216000.0 / 1024 / 1024},
                      {"/ram/data/1", "Available Memory", "/ram", "Data", 7168000.0 / 1024 / 1024},
                      {"/hwmon/platform_nct6775_656/temp1", "SYSTIN", "/hwmon/platform_nct6775_656", "Temperature", 38.5},
                      {"/hwmon/platform_nct6775_656/fan1", "Fan #1", "/hwmon/platform_nct6775_656", "Fan", 1230},
                      {"/hwmon/platform_nct6775_656/fan2", "Fan #2", "/hwmon/platform_nct6775_656", "Fan", 0},
                      {"/hwmon/platform_nct6775_656/pwm1", "Fan Control", "/hwmon/platform_nct6775_656", "Control",
                       128 * 100.0 / 255},
                      {"/hwmon/platform_nct6775_656/in0", "Vcore", "/hwmon/platform_nct6775_656", "Voltage", 1.216},
                      {"/hwmon/platform_nct6775_656/in1", "Voltage", "/hwmon/platform_nct6775_656", "Voltage", 3.344},
                      {"/hwmon/0000:00:01_0_0000:03:00_0/power1", "Power", gpu, "Power", 36},
                      {"/hwmon/0000:00:01_0_0000:03:00_0/curr1", "Current", gpu, "Current", 1.5},
                      {"/hwmon/0000:00:01_0_0000:03:00_0/temp1", "edge", gpu, "Temperature", 61},
                      {"/hwmon/nvme_nvme0/temp1", "Composite", "/hwmon/nvme_nvme0", "Temperature", 44.85},
                      {"/disk/nvme0n1/throughput/0", "Read Rate", "/disk/nvme0n1", "Throughput", 8192 * 512 / 2.0},
                      {"/disk/nvme0n1/throughput/1", "Write Rate", "/disk/nvme0n1", "Throughput", 2048 * 512 / 2.0},
                      {"/nic/eth0/throughput/0", "Upload Speed", "/nic/eth0", "Throughput", 250000},
                      {"/nic/eth0/throughput/1", "Download Speed", "/nic/eth0", "Throughput", 1000000},
                      {"/nic/eth0/data/1", "Data Downloaded", "/nic/eth0", "Data", 502000000.0 / (1 << 30)},
                  });
    // the first read has no rate yet; the extremes span both reads
    ExpectSensors(first, {}, {{"/nic/eth0/throughput/1", "Download Speed", "/nic/eth0", "Throughput", 0}});
    // Only the second document is looked at, yet its minimum is the 52 of the first page: the
    // extremes are kept in the NodeMetrics object from read to read, not in the document the
    // caller passes.
    const SourceInstance* package = ById(second.sensors, QStringLiteral("/hwmon/platform_coretemp_0/temp1"));
    EXPECT_EQ(Prop(*package, "Min").toDouble(), 52);
    EXPECT_EQ(Prop(*package, "Max").toDouble(), 53);

    // read again at the same moment: the rates stay; a page that is not one changes nothing
    SensorDocument again;
    // The rejected page carries a later time than the good one before it. If it moved the
    // remembered time to 4000, the read at 3000 that follows would seem to go backwards and its
    // rate would not stay as it was.
    EXPECT_FALSE(metrics.ReadExposition("garbage{", 4000, again));
    EXPECT_TRUE(again.hardware.empty() && again.sensors.empty());
    // No time has passed since the last good read, so there is nothing to divide by. The rate
    // worked out then, 1000000, has to be repeated, neither dropped to 0 nor computed anew.
    ASSERT_TRUE(metrics.ReadExposition(Fixture("metrics-2.txt"), 3000, again));
    ExpectSensors(again, {}, {{"/nic/eth0/throughput/1", "Download Speed", "/nic/eth0", "Throughput", 1000000}});
}

// Energy is shown in milliwatt-hours, as the kernel source shows it: 7,200 J are 2 Wh.
TEST(NodeMetrics, EnergyInMilliwattHours)
{
    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadExposition("node_hwmon_chip_names{chip=\"platform_rapl\",chip_name=\"rapl\"} 1\n"
                                       "node_hwmon_energy_joule_total{chip=\"platform_rapl\",sensor=\"energy1\"} 7200\n",
                                       1000, doc));
    // One watt-hour is 3600 J, so 7200 / 3600 * 1000 gives 2000. The page sends no label for
    // energy1, and the expected name is then the plain name of its kind.
    ExpectSensors(doc, {}, {{"/hwmon/platform_rapl/energy1", "Energy", "/hwmon/platform_rapl", "Energy", 2000}});
}

// NaN, infinities and numbers beyond any quantity a sensor measures are no reading: the
// sensor is left out, as a missing one is, never shown as 0.
TEST(NodeMetrics, NumbersThatAreNoReadingLeaveTheirSensorOut)
{
    NodeMetrics metrics;
    SensorDocument doc;
    // The first four temperatures are each unusable in a different way; 1e308 is a finite number
    // and has to be caught by its size. The fifth is an ordinary reading, which shows that bad
    // neighbours don't take the whole chip or page with them.
    ASSERT_TRUE(metrics.ReadExposition("node_hwmon_chip_names{chip=\"platform_nct6775_656\",chip_name=\"nct6798\"} 1\n"
                                       "node_hwmon_temp_celsius{chip=\"platform_nct6775_656\",sensor=\"temp1\"} NaN\n"
                                       "node_hwmon_temp_celsius{chip=\"platform_nct6775_656\",sensor=\"temp2\"} +Inf\n"
                                       "node_hwmon_temp_celsius{chip=\"platform_nct6775_656\",sensor=\"temp3\"} -Inf\n"
                                       "node_hwmon_temp_celsius{chip=\"platform_nct6775_656\",sensor=\"temp4\"} 1e308\n"
                                       "node_hwmon_temp_celsius{chip=\"platform_nct6775_656\",sensor=\"temp5\"} 41.5\n"
                                       "node_memory_MemTotal_bytes 1.6e10\n",
                                       1000, doc));
    // The whole list is compared, so any of the four bad temperatures slipping through, or a
    // memory sensor made from the total alone, fails here.
    EXPECT_EQ(Column(doc.sensors, "Identifier"), QStringList({"/hwmon/platform_nct6775_656/temp5"}))
        << "memory without its available bytes has no reading either";
    EXPECT_EQ(Prop(doc.sensors.front(), "Value").toDouble(), 41.5);
}

// A temperature carries the chip's *_max and *_crit as the kernel source does; a limit the
// driver leaves at 0, or one that is no number, is none.
TEST(NodeMetrics, TemperaturesCarryTheChipsLimits)
{
    NodeMetrics metrics;
    SensorDocument doc;
    const char* chip = "node_hwmon_chip_names{chip=\"platform_coretemp_0\",chip_name=\"coretemp\"} 1\n";
    // Each sensor covers one case: temp1 has two usable limits, temp2 one of 0 and one of NaN,
    // temp3 none at all, and temp9 a limit but no temperature.
    const QByteArray page = QByteArray(chip)
        + "node_hwmon_temp_celsius{chip=\"platform_coretemp_0\",sensor=\"temp1\"} 45\n"
          "node_hwmon_temp_max_celsius{chip=\"platform_coretemp_0\",sensor=\"temp1\"} 80\n"
          "node_hwmon_temp_crit_celsius{chip=\"platform_coretemp_0\",sensor=\"temp1\"} 100\n"
          "node_hwmon_temp_celsius{chip=\"platform_coretemp_0\",sensor=\"temp2\"} 44\n"
          "node_hwmon_temp_max_celsius{chip=\"platform_coretemp_0\",sensor=\"temp2\"} 0\n"
          "node_hwmon_temp_crit_celsius{chip=\"platform_coretemp_0\",sensor=\"temp2\"} NaN\n"
          "node_hwmon_temp_celsius{chip=\"platform_coretemp_0\",sensor=\"temp3\"} 43\n"
          "node_hwmon_temp_crit_celsius{chip=\"platform_coretemp_0\",sensor=\"temp9\"} 99\n";
    ASSERT_TRUE(metrics.ReadExposition(page, 1000, doc));
    ExpectWellFormed(doc);
    // An empty pair of braces in the table makes an invalid QVariant, the same as Prop returns for
    // a property that isn't there. Comparing as QVariant and not as double keeps a limit that is
    // absent apart from a limit reported as 0.
    struct Case {
        const char* sensor;
        QVariant high, critical;
    };
    const Case cases[] = {{"temp1", 80.0, 100.0}, {"temp2", {}, {}}, {"temp3", {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensor);
        const SourceInstance* s = ById(doc.sensors, QStringLiteral("/hwmon/platform_coretemp_0/") + c.sensor);
        ASSERT_TRUE(s);
        EXPECT_EQ(Prop(*s, "High"), c.high);
        EXPECT_EQ(Prop(*s, "Critical"), c.critical);
    }
    EXPECT_FALSE(ById(doc.sensors, "/hwmon/platform_coretemp_0/temp9")) << "a limit alone is no sensor";
}

TEST(NodeMetrics, ServerAnswerGivesOneComputerPerInstance)
{
    NodeMetrics metrics;
    SensorDocument doc;
    // No time is passed in, unlike for an exporter's page: the answer carries its own times with
    // its samples.
    ASSERT_TRUE(metrics.ReadQueryAnswer(Fixture("query.json"), doc));
    ExpectWellFormed(doc);
    QStringList computers;
    for (const SourceInstance& item : doc.hardware) {
        // In a server's answer the only items without a parent are the machines themselves; the
        // hardware that is top level on an exporter's page hangs below them.
        if (Prop(item, "Parent").toString().isEmpty()) {
            computers << Prop(item, "Name").toString();
            EXPECT_EQ(Prop(item, "HardwareType"), "Mainboard");
            EXPECT_TRUE(Prop(item, "Identifier").toString().startsWith(QLatin1String("/prometheus/127.0.0.1:")));
        }
    }
    ASSERT_EQ(computers.size(), 2);
    // Compared as sets, so the order in which the server lists its machines doesn't matter here.
    // This also establishes that beta exists, without which the body of the loop below would not
    // run.
    EXPECT_EQ(QSet<QString>(computers.begin(), computers.end()), QSet<QString>({"alpha", "beta"}));
    for (const SourceInstance& item : doc.hardware) {
        if (Prop(item, "Name") == "beta") {
            // The identifier comes from the instance and not from the host name, so it is looked
            // up through the item named beta and then serves as the prefix for everything below
            // that machine.
            const QString beta = Prop(item, "Identifier").toString();
            // Temperatures, fan, power and memory are plain readings and are there at once. CPU
            // load and network speed come from counters, and with one answer there is no earlier
            // value to subtract, so they are expected as 0.
            ExpectSensors(doc, beta,
                          {
                              {"/hwmon/platform_coretemp_0/temp1", "CPU Package", "/cpu/0", "Temperature", 55},
                              {"/hwmon/platform_nct6775_656/fan1", "Fan #1", "/hwmon/platform_nct6775_656", "Fan", 1290},
                              {"/hwmon/0000:00:01_0_0000:03:00_0/power1", "Power", "/hwmon/0000:00:01_0_0000:03:00_0",
                               "Power", 38},
                              {"/ram/load/0", "Memory", "/ram", "Load", 68.75},
                              {"/cpu/0/load/0", "CPU Total", "/cpu/0", "Load", 0},
                              {"/nic/eth0/throughput/1", "Download Speed", "/nic/eth0", "Throughput", 0},
                          });
            const SourceInstance* cpu = ById(doc.hardware, beta + QStringLiteral("/cpu/0"));
            ASSERT_TRUE(cpu);
            EXPECT_EQ(Prop(*cpu, "Parent").toString(), beta);
        }
    }
}

// A disk's used space sums its partitions' file systems, each once; a battery shows its level,
// voltage and rate as the kernel source names them.
TEST(NodeMetrics, UsedSpaceAndBatteriesAsTheKernelSourceShowsThem)
{
    NodeMetrics metrics;
    SensorDocument doc;
    // One disk name is the beginning of the other, so a partition such as nvme0n1p2 must be
    // matched to its disk by more than a loose comparison of names. The second partition is
    // mounted twice, and tmpfs belongs to no disk.
    ASSERT_TRUE(metrics.ReadExposition(
        "node_disk_read_bytes_total{device=\"nvme0n1\"} 100\n"
        "node_disk_read_bytes_total{device=\"nvme0n10\"} 100\n"
        "node_filesystem_size_bytes{device=\"/dev/nvme0n1p1\",fstype=\"vfat\",mountpoint=\"/boot/efi\"} 1000\n"
        "node_filesystem_free_bytes{device=\"/dev/nvme0n1p1\",fstype=\"vfat\",mountpoint=\"/boot/efi\"} 1000\n"
        "node_filesystem_size_bytes{device=\"/dev/nvme0n1p2\",fstype=\"ext4\",mountpoint=\"/\"} 3000\n"
        "node_filesystem_free_bytes{device=\"/dev/nvme0n1p2\",fstype=\"ext4\",mountpoint=\"/\"} 1000\n"
        "node_filesystem_size_bytes{device=\"/dev/nvme0n1p2\",fstype=\"ext4\",mountpoint=\"/srv\"} 3000\n"
        "node_filesystem_free_bytes{device=\"/dev/nvme0n1p2\",fstype=\"ext4\",mountpoint=\"/srv\"} 1000\n"
        "node_filesystem_size_bytes{device=\"tmpfs\",fstype=\"tmpfs\",mountpoint=\"/run\"} 500\n"
        "node_filesystem_free_bytes{device=\"tmpfs\",fstype=\"tmpfs\",mountpoint=\"/run\"} 0\n"
        "node_power_supply_info{power_supply=\"AC\",type=\"Mains\"} 1\n"
        "node_power_supply_online{power_supply=\"AC\"} 1\n"
        "node_power_supply_info{model_name=\"02DL005\",power_supply=\"BAT0\",status=\"Discharging\",type=\"Battery\"} 1\n"
        "node_power_supply_capacity{power_supply=\"BAT0\"} 87\n"
        "node_power_supply_voltage_volt{power_supply=\"BAT0\"} 12.1\n"
        "node_power_supply_power_watt{power_supply=\"BAT0\"} 15\n",
        1000, doc));
    ExpectWellFormed(doc);
    // The used bytes are 1000 - 1000 and 3000 - 1000, of sizes 1000 and 3000. Counting the second
    // mount of nvme0n1p2 again would make it 4000 of 7000, about 57 %, and fail.
    ExpectSensors(doc, {},
                  {
                      {"/disk/nvme0n1/load/0", "Used Space", "/disk/nvme0n1", "Load", 50}, // (0 + 2000) of 4000
                      {"/battery/BAT0/level/0", "Charge Level", "/battery/BAT0", "Level", 87},
                      {"/battery/BAT0/voltage/0", "Voltage", "/battery/BAT0", "Voltage", 12.1},
                      {"/battery/BAT0/power/0", "Discharge Rate", "/battery/BAT0", "Power", 15},
                  });
    EXPECT_FALSE(ById(doc.sensors, QStringLiteral("/disk/nvme0n10/load/0"))) << "no file system of its own";
    EXPECT_FALSE(ById(doc.hardware, QStringLiteral("/battery/AC"))) << "mains are no battery";
    // The battery's name is the model from its info line, while its identifier keeps the name of
    // the power supply.
    EXPECT_EQ(Prop(*ById(doc.hardware, QStringLiteral("/battery/BAT0")), "Name"), "02DL005");
}

// The families node exporter users see in their dashboards: RAPL package power, a disk's busy
// share, thermal zones, pressure stall and swap, from two reads 2 s apart.
TEST(NodeMetrics, PowerActivityThermalZonesPressureAndSwap)
{
    // Each counter is a constant times the seconds, so the rate between two pages is that constant
    // whatever the moments chosen: 15 J per second is 15 W, 0.25 s of disk activity per second is
    // 25 %. Gauges such as temperature and memory are the same on both pages.
    const auto page = [](double seconds) {
        const QByteArray s = QByteArray::number(seconds);
        return "node_rapl_package_joules_total{index=\"0\",path=\"/sys/class/powercap/intel-rapl:0\"} "
               + QByteArray::number(seconds * 15) + "\n"
               "node_disk_read_bytes_total{device=\"sda\"} 0\n"
               "node_disk_io_time_seconds_total{device=\"sda\"} " + QByteArray::number(seconds * 0.25) + "\n"
               "node_disk_io_time_seconds_total{device=\"loop0\"} " + s + "\n"
               "node_thermal_zone_temp{type=\"x86_pkg_temp\",zone=\"0\"} 52\n"
               "node_thermal_zone_temp{type=\"\",zone=\"1\"} 40\n"
               "node_pressure_cpu_waiting_seconds_total " + QByteArray::number(seconds * 0.1) + "\n"
               "node_pressure_io_waiting_seconds_total " + QByteArray::number(seconds * 3) + "\n"
               "node_memory_MemTotal_bytes 8e9\nnode_memory_MemAvailable_bytes 4e9\n"
               "node_memory_SwapTotal_bytes 2e9\nnode_memory_SwapFree_bytes 1.5e9\n";
    };
    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadExposition(page(100), 100000, doc));
    // The read times in milliseconds must advance exactly as the seconds given to page, here by 2
    // s, or the rates would no longer equal its factors. The document is reused and afterwards
    // holds the second read.
    ASSERT_TRUE(metrics.ReadExposition(page(102), 102000, doc));
    ExpectWellFormed(doc);
    // CPU pressure grows by 0.1 s per second, which is 10 %. I/O pressure grows by 3 s per second,
    // which would be 300 % and is held at 100. Swap has 2e9 - 1.5e9 = 0.5e9 bytes in use of 2e9,
    // or 25 %. The zone whose type is empty is named after its number instead.
    ExpectSensors(doc, {},
                  {
                      {"/cpu/0/power/0", "CPU Package", "/cpu/0", "Power", 15},
                      {"/disk/sda/load/1", "Total Activity", "/disk/sda", "Load", 25},
                      {"/thermal/temperature/0", "x86_pkg_temp", "/thermal", "Temperature", 52},
                      {"/thermal/temperature/1", "Thermal Zone 1", "/thermal", "Temperature", 40},
                      {"/pressure/load/0", "CPU Pressure", "/pressure", "Load", 10},
                      {"/pressure/load/1", "I/O Pressure", "/pressure", "Load", 100}, // several tasks: at most all the time
                      {"/ram/load/1", "Swap", "/ram", "Load", 25},
                      {"/ram/data/2", "Used Swap", "/ram", "Data", 0.5e9 / (1024.0 * 1024 * 1024)},
                  });
    EXPECT_FALSE(ById(doc.hardware, QStringLiteral("/disk/loop0")));
    EXPECT_FALSE(ById(doc.sensors, QStringLiteral("/pressure/load/2"))) << "no memory pressure was sent";
}

// The drm collector's page (drm.txt: one amdgpu card, its busy share, VRAM and GTT): the busy
// share is the card's "GPU Core" load on a GpuAmd item of its own; the memory families have no
// sensor of the kernel source to match and show nothing.
TEST(NodeMetrics, GraphicsCardBusyShareAsAGpuLoad)
{
    const QByteArray page = Fixture("drm.txt");
    // This ties the fixture to the 37 expected below, so a page that is missing or was captured
    // anew fails here, before the reader under test is involved.
    ASSERT_TRUE(page.contains("node_drm_gpu_busy_percent{card=\"card0\"} 37"));
    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadExposition(page, 1000, doc));
    ExpectWellFormed(doc);
    // Whole columns are compared, which is what shows that the memory families add neither an item
    // nor a sensor.
    EXPECT_EQ(Column(doc.hardware, "Identifier"), QStringList({"/drm/card0"}));
    EXPECT_EQ(Column(doc.hardware, "Name"), QStringList({"card0"}));
    EXPECT_EQ(Column(doc.hardware, "HardwareType"), QStringList({"GpuAmd"}));
    EXPECT_EQ(Column(doc.sensors, "Identifier"), QStringList({"/drm/card0/load/0"}));
    ExpectSensors(doc, {}, {{"/drm/card0/load/0", "GPU Core", "/drm/card0", "Load", 37}});

    // a card that gives no busy share (no amdgpu) is no item; a busy share that is no reading
    // leaves the sensor out
    ASSERT_TRUE(metrics.ReadExposition("node_drm_card_info{card=\"card1\",memory_vendor=\"\",vendor=\"intel\"} 1\n"
                                       "node_drm_gpu_busy_percent{card=\"card0\"} NaN\n",
                                       2000, doc));
    // The item and its sensor are decided apart: a busy share of NaN still makes card0 an item,
    // though an empty one, while card1, which sends only its info line, makes none.
    EXPECT_EQ(Column(doc.hardware, "Identifier"), QStringList({"/drm/card0"}));
    EXPECT_TRUE(doc.sensors.empty());

    // from a server, under the machine, as every other item
    const QByteArray answer =
        R"({"status":"success","data":{"resultType":"vector","result":[)"
        R"({"metric":{"__name__":"node_drm_gpu_busy_percent","card":"card0","instance":"g:9100","job":"n"},)"
        R"("value":[1700000000.0,"81"]}]}})";
    // The same object now reads a server's answer after two pages. The answer has no scrape time
    // series, and the card must still appear under its machine.
    ASSERT_TRUE(metrics.ReadQueryAnswer(answer, doc));
    ExpectWellFormed(doc);
    ExpectSensors(doc, QStringLiteral("/prometheus/g:9100"), {{"/drm/card0/load/0", "GPU Core", "/drm/card0", "Load", 81}});
}

// A server's answer of the given series, each {instance, metric labels, value}.
QByteArray QueryAnswer(std::initializer_list<std::array<const char*, 3>> series)
{
    // The labels go in as raw JSON, one or more complete pairs without a trailing comma, and the
    // instance unescaped, so callers must pass text that is already valid JSON. Every sample gets
    // the same query time; a scrape time is the value of a series of its own.
    QByteArray json = R"({"status":"success","data":{"resultType":"vector","result":[)";
    for (const auto& [instance, labels, value] : series) {
        // The text ends in an opening bracket only before the first entry; after each entry it
        // ends in a closing brace, so the comma falls between entries and not before the first.
        if (!json.endsWith('['))
            json += ',';
        json += R"({"metric":{)" + QByteArray(labels) + R"(,"instance":")" + instance
                + R"(","job":"j"},"value":[1700000000.0,")" + value + "\"]}";
    }
    return json + "]}}";
}

// Only node exporters are computers; one that stops answering keeps its items in place, its
// name marked, without sensors, and comes back with the same identifiers.
TEST(NodeMetrics, AFleetKeepsAMachineThatStoppedAnswering)
{
    const char* scrape = R"("__name__":"gaugeloft_scrape_timestamp_seconds","of":"up")";
    const char* uname = R"("__name__":"node_uname_info","nodename":"alpha")";
    const char* temp = R"("__name__":"node_hwmon_temp_celsius","chip":"platform_nct6775_656","sensor":"temp1")";
    // The server's own target has a scrape time but no node exporter sample, which is what sets it
    // apart from a machine. In the answer below, a:9100 looks just the same, so what separates the
    // two there is what was seen of them earlier.
    const QByteArray answering = QueryAnswer({{"a:9100", scrape, "1700000000"}, {"a:9100", uname, "1"},
                                              {"a:9100", temp, "47"}, {"localhost:9090", scrape, "1700000000"}});
    const QByteArray down = QueryAnswer({{"a:9100", scrape, "1700000001"}, {"localhost:9090", scrape, "1700000001"}});
    const QString machine = QStringLiteral("/prometheus/a:9100");
    const QString chip = machine + QStringLiteral("/hwmon/platform_nct6775_656");

    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadQueryAnswer(answering, doc));
    EXPECT_EQ(Column(doc.hardware, "Identifier"), QStringList({machine, chip})) << "Prometheus's own target is no computer";
    EXPECT_EQ(Prop(doc.hardware.front(), "Name"), "alpha");
    // The prefix is the chip's own path here, so an empty parent in the table stands for the chip
    // itself.
    ExpectSensors(doc, chip, {{"/temp1", "Temperature", "", "Temperature", 47}});

    ASSERT_TRUE(metrics.ReadQueryAnswer(down, doc));
    ExpectWellFormed(doc);
    EXPECT_EQ(Column(doc.hardware, "Identifier"), QStringList({machine, chip}));
    EXPECT_EQ(Prop(doc.hardware.front(), "Name"), "alpha (not answering)");
    EXPECT_TRUE(doc.sensors.empty()) << "its tiles wait for it";

    // This is the first answer again, with a scrape time before that of the answer in between. The
    // machine must come back all the same, its name unmarked and its temperature there.
    ASSERT_TRUE(metrics.ReadQueryAnswer(answering, doc));
    EXPECT_EQ(Prop(doc.hardware.front(), "Name"), "alpha");
    ExpectSensors(doc, chip, {{"/temp1", "Temperature", "", "Temperature", 47}});

    // a target gone from the server's configuration is forgotten
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"localhost:9090", scrape, "1700000002"}}), doc));
    EXPECT_TRUE(doc.hardware.empty());
    // The same answer kept the machine's items a few steps ago. Now that the target has been
    // forgotten, a bare scrape time is no evidence of a node exporter, so nothing is shown.
    ASSERT_TRUE(metrics.ReadQueryAnswer(down, doc));
    EXPECT_TRUE(doc.hardware.empty()) << "never seen answering since";
}

// Between whole answers the server is asked for news only: a machine it lists as scraped
// since is read again (or marked, when its exporter no longer answers), one it does not list
// is published as before, the very same instances, and a target gone from the server goes.
TEST(NodeMetrics, AnAnswerOfNewsOnlyKeepsTheMachinesWithoutNews)
{
    const char* scrape = R"("__name__":"gaugeloft_scrape_timestamp_seconds","of":"up")";
    const char* news = R"("__name__":"gaugeloft_news_since","of":"news")";
    const char* temp = R"("__name__":"node_hwmon_temp_celsius","chip":"c","sensor":"temp1")";
    // The temperatures in this test lie between 40 and 60, so -1 can't be mistaken for a reading
    // and lets the table express a missing sensor as a number.
    const auto tempOf = [](const SensorDocument& doc, const char* instance) {
        const SourceInstance* s = ById(doc.sensors, QStringLiteral("/prometheus/%1/hwmon/c/temp1").arg(QLatin1String(instance)));
        return s ? Prop(*s, "Value").toDouble() : -1.0;
    };
    NodeMetrics metrics;
    SensorDocument doc;
    // The news checks need a whole answer to start from: it makes all three machines known, and
    // later answers can then leave out the samples of those that haven't changed.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"a:1", scrape, "100"}, {"a:1", temp, "40"},
                                                     {"b:1", scrape, "100"}, {"b:1", temp, "50"},
                                                     {"c:1", scrape, "100"}, {"c:1", temp, "60"}}),
                                        doc));
    // The answer gives its evaluation time in seconds, 1700000000.0, and the reader returns it in
    // milliseconds.
    EXPECT_EQ(metrics.EvaluatedAtMs(), 1700000000000);
    // The copy shares its storage with doc and keeps it alive after doc is replaced. Without it,
    // the comparison of addresses further down could meet freed memory that had been given out
    // again.
    const SensorDocument whole = doc;

    struct Case {
        const char* what;
        QByteArray answer;
        double a, b, c;                // temperatures afterwards; -1: no such sensor
        QStringList computers;         // top-level names
    };
    // The cases run in order on one object and each starts from what the one before left: b stays
    // at 55 once it has changed, and c stays marked until it has samples again. Adding, removing
    // or moving a case changes what the later ones must expect. A news series without samples
    // means the exporter is down; no news series means nothing changed.
    const Case cases[] = {
        {"no news: all as before",
         QueryAnswer({{"a:1", scrape, "100"}, {"b:1", scrape, "100"}, {"c:1", scrape, "100"}}),
         40, 50, 60, {"a:1", "b:1", "c:1"}},
        {"b has news",
         QueryAnswer({{"a:1", scrape, "100"}, {"b:1", scrape, "105"}, {"b:1", news, "1"}, {"b:1", temp, "55"},
                      {"c:1", scrape, "100"}}),
         40, 55, 60, {"a:1", "b:1", "c:1"}},
        {"c scraped, its exporter down",
         QueryAnswer({{"a:1", scrape, "100"}, {"b:1", scrape, "105"}, {"c:1", scrape, "106"}, {"c:1", news, "1"}}),
         40, 55, -1, {"a:1", "b:1", "c:1 (not answering)"}},
        {"still down, no news of it",
         QueryAnswer({{"a:1", scrape, "100"}, {"b:1", scrape, "105"}, {"c:1", scrape, "106"}}),
         40, 55, -1, {"a:1", "b:1", "c:1 (not answering)"}},
        {"a gone from the server, a newcomer with news but no exporter",
         QueryAnswer({{"b:1", scrape, "105"}, {"c:1", scrape, "106"}, {"d:1", scrape, "107"}, {"d:1", news, "1"}}),
         -1, 55, -1, {"b:1", "c:1 (not answering)"}},
    };
    for (const Case& c : cases) {
        // The last argument says that the answer holds news only. It is what lets a machine listed
        // without samples count as unchanged instead of as one that stopped answering.
        ASSERT_TRUE(metrics.ReadQueryAnswer(c.answer, doc, true)) << c.what;
        ExpectWellFormed(doc);
        EXPECT_EQ(tempOf(doc, "a:1"), c.a) << c.what;
        EXPECT_EQ(tempOf(doc, "b:1"), c.b) << c.what;
        EXPECT_EQ(tempOf(doc, "c:1"), c.c) << c.what;
        QStringList computers;
        for (const SourceInstance& item : doc.hardware) {
            if (Prop(item, "Parent").toString().isEmpty())
                computers << Prop(item, "Name").toString();
        }
        EXPECT_EQ(computers, c.computers) << c.what;
    }
    // what had no news is shared with the whole answer, not laid out again
    const SourceInstance* before = ById(whole.sensors, QStringLiteral("/prometheus/b:1/hwmon/c/temp1"));
    // The first of these two answers drops c from the fleet, so the set of machines changes; by
    // the second, it has settled and b alone is left, still without news.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"b:1", scrape, "105"}}), doc, true));
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"b:1", scrape, "105"}}), doc, true));
    const SourceInstance* after = ById(doc.sensors, QStringLiteral("/prometheus/b:1/hwmon/c/temp1"));
    ASSERT_TRUE(before && after);
    // Qt's lists share their storage when copied, so the address of the values tells whether an
    // instance was carried over or built anew. The instance from the whole answer held 50, and the
    // news of b replaced it with 55.
    EXPECT_NE(before->values.constData(), after->values.constData()) << "b was read again since";
    SensorDocument again;
    // With no news of b between the two reads, even a separate document must receive the same
    // stored values. This document is then the reference for the sharing checks below.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"b:1", scrape, "105"}}), again, true));
    EXPECT_EQ(ById(again.sensors, QStringLiteral("/prometheus/b:1/hwmon/c/temp1"))->values.constData(),
              after->values.constData());

    // No news at all, every machine still there: the very document of the answer before, its
    // lists shared, whatever targets without node exporter samples come and go meanwhile.
    for (const QByteArray& answer : {QueryAnswer({{"b:1", scrape, "106"}}),
                                     QueryAnswer({{"b:1", scrape, "107"}, {"e:1", scrape, "107"}})}) {
        SensorDocument same;
        ASSERT_TRUE(metrics.ReadQueryAnswer(answer, same, true));
        // Equal content would not be enough: the lists must be the same storage. In these answers
        // the scrape time of b moves on to 106 and 107, but without a news series that doesn't
        // count as a change.
        EXPECT_TRUE(same.sensors.isSharedWith(again.sensors));
        EXPECT_TRUE(same.hardware.isSharedWith(again.hardware));
    }
    SensorDocument gone;
    // Sharing the former document depends on every machine in it still being listed. Here b is
    // missing, so that document must not be handed out again although the answer brings no news.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"e:1", scrape, "108"}}), gone, true));
    EXPECT_TRUE(gone.hardware.isEmpty()) << "b gone from the server goes, shared document or not";
}

// What the reader needs to ask news of some machines only: the machine of any identifier
// under it, and the targets such an answer would leave wrong (new ones, those down).
TEST(NodeMetrics, NamesTheTargetsOfIdentifiersAndThoseToAskWhole)
{
    const char* scrape = R"("__name__":"gaugeloft_scrape_timestamp_seconds","of":"up")";
    const char* news = R"("__name__":"gaugeloft_news_since","of":"news")";
    const char* temp = R"("__name__":"node_hwmon_temp_celsius","chip":"c","sensor":"temp1")";
    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"a:1", scrape, "100"}, {"a:1", temp, "40"},
                                                     {"web/x", scrape, "100"}, {"web/x", temp, "50"},
                                                     {"self:9090", scrape, "100"}}),
                                        doc));
    // A slash within an instance is written as %2F in identifiers, as a plain slash separates
    // their parts; web%2Fx therefore has to come back as web/x. A:1 and a:1 lead to the same
    // machine, the server's own target and an unknown name lead to none, and a path without the
    // server's prefix belongs to no machine.
    EXPECT_EQ(metrics.InstancesOf({"/prometheus/A:1/hwmon/c/temp1", "/prometheus/web%2Fx", "/prometheus/a:1",
                                   "/prometheus/self:9090", "/prometheus/nobody/cpu/0", "/cpu/0/load/0"}),
              QStringList({"a:1", "web/x"}))
        << "each once, ignoring case; a target that is no machine is none";
    EXPECT_EQ(metrics.TargetsToAskWhole(), QStringList()) << "a whole answer left nothing out";

    // news of a only: the newcomer d and the machine gone down are to be asked whole
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"a:1", scrape, "101"}, {"a:1", news, "1"}, {"a:1", temp, "41"},
                                                     {"web/x", scrape, "101"}, {"web/x", news, "1"},
                                                     {"self:9090", scrape, "101"}, {"d:1", scrape, "101"}}),
                                        doc, true));
    // The newcomer d:1 has a scrape time but no news series, so its samples weren't asked for;
    // web/x has news but no samples, so it is down. The server's own target was already in the
    // whole answer and is not asked about again. The expected order is not that of the answer,
    // where web/x comes first.
    EXPECT_EQ(metrics.TargetsToAskWhole(), QStringList({"d:1", "web/x"}));
    // Here both targets named above come with news and samples, as they would once asked whole,
    // and a:1 is left without either and simply kept.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"a:1", scrape, "102"}, {"web/x", scrape, "102"},
                                                     {"web/x", news, "1"}, {"web/x", temp, "52"},
                                                     {"self:9090", scrape, "102"}, {"d:1", scrape, "102"},
                                                     {"d:1", news, "1"}, {"d:1", temp, "60"}}),
                                        doc, true));
    EXPECT_EQ(metrics.TargetsToAskWhole(), QStringList()) << "d laid out once, web/x answering again";
    // The newcomer was laid out from an answer of news, and that is enough for its identifiers to
    // be resolved.
    EXPECT_EQ(metrics.InstancesOf({"/prometheus/d:1/hwmon/c/temp1"}), QStringList({"d:1"}));
}

// A machine whose scrape time is the one it was laid out from is kept as it was in a whole
// answer too, and what it remembers stays: its next scrape's rate counts from the one before.
TEST(NodeMetrics, AWholeAnswerKeepsAMachineNotScrapedSince)
{
    const char* scrape = R"("__name__":"gaugeloft_scrape_timestamp_seconds","of":"up")";
    const char* received = R"("__name__":"node_network_receive_bytes_total","device":"eth0")";
    const QString speed = QStringLiteral("/prometheus/h:1/nic/eth0/throughput/1");
    NodeMetrics metrics;
    SensorDocument first, doc;
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"h:1", scrape, "100"}, {"h:1", received, "1000"}}), first));
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"h:1", scrape, "100"}, {"h:1", received, "1000"}}), doc));
    ExpectWellFormed(doc);
    // The storage of the values is the same, so the machine was carried over and not merely laid
    // out again with equal numbers.
    EXPECT_EQ(ById(doc.sensors, speed)->values.constData(), ById(first.sensors, speed)->values.constData());
    // The counter goes from 1000 at 100 s to 3000 at 102 s. Had the repeated answer cleared what
    // was remembered, this would count as a first read and give a rate of 0.
    ASSERT_TRUE(metrics.ReadQueryAnswer(QueryAnswer({{"h:1", scrape, "102"}, {"h:1", received, "3000"}}), doc));
    EXPECT_EQ(Prop(*ById(doc.sensors, speed), "Value").toDouble(), 1000) << "2000 bytes in 2 s";
}

// A server's counters move with the scrape time of their target, not with the query's.
TEST(NodeMetrics, ServerRatesFollowTheScrapeTime)
{
    // Scrape and query times are kept apart on purpose, so that a rate taken over the wrong clock
    // shows: from 100.5 to 102.1 the 2000 bytes of the second step would give 1250, not 1000.
    struct Step {
        double scrapeSeconds;
        double queryTime;
        double counter;
        double rate;
    };
    // The steps build on one another. At 105 the counter falls from 3000 to 500, which is a
    // restart and gives 0 rather than a negative rate; 500 then becomes the new base, so 1500 one
    // second later is 1000 per second.
    const Step steps[] = {
        {100, 100.5, 1000, 0},    // first read
        {102, 102.1, 3000, 1000}, // 2000 bytes in 2 s
        {102, 103.0, 3000, 1000}, // not scraped again: the rate stays
        {104, 104.2, 3000, 0},    // idle
        {105, 105.0, 500, 0},     // the exporter restarted
        {106, 106.9, 1500, 1000},
    };
    NodeMetrics metrics;
    SensorDocument doc;
    for (const Step& s : steps) {
        const QByteArray ts = QByteArray::number(s.queryTime, 'f', 3);
        // The counter stands before its scrape time in this answer, while the other tests send the
        // scrape time first, so the reader can't rely on meeting the time before the samples it
        // applies to.
        const QByteArray json =
            R"({"status":"success","data":{"resultType":"vector","result":[)"
            R"({"metric":{"__name__":"node_network_receive_bytes_total","device":"eth0","instance":"h:9100","job":"n"},)"
            R"("value":[)" + ts + R"(,")" + QByteArray::number(s.counter) + R"("]},)"
            R"({"metric":{"__name__":"gaugeloft_scrape_timestamp_seconds","instance":"h:9100","job":"n","of":"up"},)"
            R"("value":[)" + ts + R"(,")" + QByteArray::number(s.scrapeSeconds) + R"("]}]}})";
        ASSERT_TRUE(metrics.ReadQueryAnswer(json, doc));
        ExpectSensors(doc, QStringLiteral("/prometheus/h:9100"),
                      {{"/nic/eth0/throughput/1", "Download Speed", "/nic/eth0", "Throughput", s.rate}});
        EXPECT_EQ(Prop(doc.hardware.front(), "Name"), "h:9100"); // no host name: the instance
    }
    // The lookup comes after the loop because the document is filled anew at every step. The
    // extremes cover all six steps, the restart included, so a negative rate at that point would
    // show as the minimum.
    const SourceInstance* speed = ById(doc.sensors, QStringLiteral("/prometheus/h:9100/nic/eth0/throughput/1"));
    EXPECT_EQ(Prop(*speed, "Max").toDouble(), 1000);
    EXPECT_EQ(Prop(*speed, "Min").toDouble(), 0);
}

} // namespace
} // namespace gaugeloft::sources
