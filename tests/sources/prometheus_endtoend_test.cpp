// The whole way from a machine's sensors to the tree: two real node exporters over two fake
// machines, one real Prometheus scraping both, its answer to the per-poll query read by
// NodeMetrics.

#include "sources/fakesysfs.h"
#include "sources/nodemetrics.h"
#include "sources/promquery.h"
#include "sources/promservers.h"
#include "sources/sourcehub.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace gaugeloft::sources {
namespace {

using test::FakeSysfs;

// Looks the name up in `names` and takes the value at the same position in `values`, so the two
// lists must stay parallel. A name that is not there gives an invalid QVariant, which the tests
// use to tell a missing property from one that is zero.
QVariant Prop(const SourceInstance& instance, const char* name)
{
    const qsizetype i = instance.names.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : instance.values.value(i);
}

// A machine whose readings differ by `shift`: a coretemp CPU and a Super I/O chip.
void BuildMachine(FakeSysfs& tree, int shift)
{
    const QByteArray s = QByteArray::number(shift);
    // The hwmon entry below names this device by the same path. The sensor ids expected later
    // carry the device, as platform_coretemp_0, and not the number in hwmon0.
    tree.AddDevice(QStringLiteral("platform/coretemp.0"), QStringLiteral("bus/platform"));
    // Temperatures in sysfs are millidegrees: shift 0 writes 50000, expected as 50, and shift 2
    // writes 52000, expected as 52. Only temp1 has max and crit files, so only it may come out
    // with High 80 and Critical 100.
    tree.AddHwmon(QStringLiteral("hwmon0"), QStringLiteral("coretemp"), QStringLiteral("platform/coretemp.0"),
                  {{"temp1_input", QByteArray::number(50000 + shift * 1000) + '\n'},
                   {"temp1_label", "Package id 0\n"},
                   {"temp1_max", "80000\n"},
                   {"temp1_crit", "100000\n"},
                   {"temp2_input", "47000\n"},
                   {"temp2_label", "Core 0\n"}});
    tree.AddDevice(QStringLiteral("platform/nct6775.656"), QStringLiteral("bus/platform"));
    // The fan speed is plain revolutions per minute, 1000 or 1200 by shift, while in0 is in
    // millivolts, so 1200 becomes 1.2. A pwm1 of 255 is full scale and is expected as 100 percent.
    // The fan has no label file, which is why its expected name is just "Fan".
    tree.AddHwmon(QStringLiteral("hwmon1"), QStringLiteral("nct6798"), QStringLiteral("platform/nct6775.656"),
                  {{"fan1_input", QByteArray::number(1000 + shift * 100) + '\n'},
                   {"in0_input", "1200\n"},
                   {"in0_label", "Vcore\n"},
                   {"pwm1", "255\n"}});
    // No test rewrites these counters, nor the network and disk ones below, so the load and rates
    // expected from them are 0.
    tree.Write(QStringLiteral("proc/stat"), "cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 100 0 50 800 50 0 0 0 0 0\n");
    // With shift 0, 2000000 of 8000000 kB are available, so 75 percent is in use; with shift 2 it
    // is 6000000 kB and 25 percent. That is why the memory row in the table of expected sensors
    // falls by 25 for each step of shift.
    tree.Write(QStringLiteral("proc/meminfo"),
               "MemTotal: 8000000 kB\nMemFree: 1000000 kB\nMemAvailable: " + QByteArray::number(2000000 * (1 + shift))
                   + " kB\n");
    tree.Write(QStringLiteral("proc/net/dev"),
               "Inter-|   Receive |  Transmit\n face |bytes packets errs drop fifo frame compressed multicast|bytes\n"
               "  eth0: 1000 1 0 0 0 0 0 0 2000 1 0 0 0 0 0 0\n");
    tree.Write(QStringLiteral("proc/diskstats"), " 8 0 sda 10 0 80 1 20 0 160 2 0 3 3 0 0 0 0\n");
    tree.Write(QStringLiteral("sys/class/power_supply/BAT0/type"), "Battery\n");
    tree.Write(QStringLiteral("sys/class/power_supply/BAT0/status"), "Discharging\n");
    tree.Write(QStringLiteral("sys/class/power_supply/BAT0/capacity"), QByteArray::number(80 + shift) + '\n');
    // Battery voltage and power are in microvolts and microwatts: 12100000 is expected as 12.1 V
    // and 15000000 as 15 W.
    tree.Write(QStringLiteral("sys/class/power_supply/BAT0/voltage_now"), "12100000\n");
    tree.Write(QStringLiteral("sys/class/power_supply/BAT0/power_now"), "15000000\n");
    tree.Write(QStringLiteral("sys/class/powercap/intel-rapl:0/name"), "package-0\n");
    // This is a running total of energy in microjoules, not a power. Watts need the difference
    // between two reads, so a single answer is expected to give 0.
    tree.Write(QStringLiteral("sys/class/powercap/intel-rapl:0/energy_uj"), "123456789\n");
    tree.Write(QStringLiteral("sys/class/powercap/intel-rapl:0/max_energy_range_uj"), "262143328850\n");
    // The zone's type becomes the name of the sensor, and its temperature is again in
    // millidegrees: 52 on alpha and 54 on beta.
    tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/type"), "x86_pkg_temp\n");
    tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), QByteArray::number(52000 + shift * 1000) + '\n');
    tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/policy"), "step_wise\n");
    tree.Write(QStringLiteral("sys/class/thermal/thermal_zone0/mode"), "enabled\n");
}

// Two fake machines, "alpha" and "beta", each behind a real node exporter, and one real
// Prometheus scraping both every second.
class TwoMachines : public ::testing::Test {
protected:
    // The order matters: the trees are filled before the exporters that read them start, and the
    // server needs the exporters' addresses. A fatal failure here keeps googletest from running
    // the test body, so the tests may use the three pointers without checking them.
    void SetUp() override
    {
        GAUGELOFT_SKIP_WITHOUT_PROMETHEUS();
        ASSERT_TRUE(treeA.IsValid() && treeB.IsValid());
        BuildMachine(treeA, 0);
        // Beta's shift of 2 makes its readings differ from alpha's, for example a fan at 1200
        // instead of 1000, so samples put under the wrong machine make a test fail.
        BuildMachine(treeB, 2);
        alphaExporter = std::make_unique<test::NodeExporter>(treeA.Root(), QStringLiteral("alpha"));
        betaExporter = std::make_unique<test::NodeExporter>(treeB.Root(), QStringLiteral("beta"));
        ASSERT_TRUE(alphaExporter->IsRunning()) << alphaExporter->Error().toStdString();
        ASSERT_TRUE(betaExporter->IsRunning()) << betaExporter->Error().toStdString();
        serverProcess = std::make_unique<test::PrometheusServer>(
            QStringList{alphaExporter->Address(), betaExporter->Address()});
        ASSERT_TRUE(serverProcess->IsRunning()) << serverProcess->Error().toStdString();
        // Without this wait the first query could reach the server before it has any samples, and
        // the answer would lack the machines.
        ASSERT_TRUE(serverProcess->WaitForScrapes()) << serverProcess->Error().toStdString();
    }

    // Members are destroyed in reverse order: the server goes first, then the exporters, and the
    // fake trees last, so the files outlive the processes that read them. Each test gets a fixture
    // of its own, so pausing an exporter or rewriting a file does not reach the next test.
    FakeSysfs treeA, treeB;
    std::unique_ptr<test::NodeExporter> alphaExporter, betaExporter;
    std::unique_ptr<test::PrometheusServer> serverProcess;
};

TEST_F(TwoMachines, OneServerAnswersForBoth)
{
    const test::NodeExporter& alpha = *alphaExporter;
    const test::NodeExporter& beta = *betaExporter;
    const test::PrometheusServer& server = *serverProcess;

    // With no time given, the query asks for everything, whenever it was scraped.
    const std::optional<QByteArray> answer = test::HttpGet(PromQueryUrl(server.BaseUrl()));
    ASSERT_TRUE(answer);
    NodeMetrics metrics;
    SensorDocument doc;
    ASSERT_TRUE(metrics.ReadQueryAnswer(*answer, doc)) << answer->left(300).toStdString();

    // one top-level computer per exporter, in the order of their addresses
    QStringList computers, names;
    for (const SourceInstance& item : doc.hardware) {
        // An item with an empty Parent is at the top of the tree. All other hardware names its
        // parent and is left out of this count.
        if (Prop(item, "Parent").toString().isEmpty()) {
            computers << Prop(item, "Identifier").toString();
            names << Prop(item, "Name").toString();
            EXPECT_EQ(Prop(item, "HardwareType"), "Mainboard");
        }
    }
    QStringList addresses = {alpha.Address(), beta.Address()};
    // The addresses are compared as text, as the expected order is: on one host, port 10000 comes
    // before port 9100.
    const bool alphaFirst = addresses[0] < addresses[1];
    if (!alphaFirst)
        std::swap(addresses[0], addresses[1]);
    // This has to be an ASSERT, since the code below indexes computers[0] and computers[1].
    ASSERT_EQ(computers, QStringList({"/prometheus/" + addresses[0], "/prometheus/" + addresses[1]}));
    // the host names when the exporters could be given their own
    if (names.contains(QStringLiteral("alpha")) || names.contains(QStringLiteral("beta"))) {
        // One of the two names being there is enough to require both, in the order of the
        // addresses and not of the names.
        EXPECT_EQ(names, alphaFirst ? QStringList({"alpha", "beta"}) : QStringList({"beta", "alpha"}));
    }

    // The id and parent are relative to the computer's identifier, so one row checks both
    // machines. A perShift of 0 marks a reading that is the same on both.
    struct Expected {
        const char* id;
        const char* name;
        const char* parent;
        const char* type;
        double value; // on alpha; beta's are shifted by `perShift` × 2
        double perShift;
    };
    // The coretemp sensors keep ids under /hwmon but hang under /cpu/0, while those of the Super
    // I/O chip hang under the chip itself, so id and parent are checked apart. Labels are
    // translated on the way: "Package id 0" is expected as "CPU Package", and "Core 0" as "CPU
    // Core #1", counted from one.
    const Expected expected[] = {
        {"/hwmon/platform_coretemp_0/temp1", "CPU Package", "/cpu/0", "Temperature", 50, 1},
        {"/hwmon/platform_coretemp_0/temp2", "CPU Core #1", "/cpu/0", "Temperature", 47, 0},
        {"/hwmon/platform_nct6775_656/fan1", "Fan", "/hwmon/platform_nct6775_656", "Fan", 1000, 100},
        {"/hwmon/platform_nct6775_656/pwm1", "Fan Control", "/hwmon/platform_nct6775_656", "Control", 100, 0},
        {"/hwmon/platform_nct6775_656/in0", "Vcore", "/hwmon/platform_nct6775_656", "Voltage", 1.2, 0},
        {"/ram/load/0", "Memory", "/ram", "Load", 75, -25},
        {"/cpu/0/load/0", "CPU Total", "/cpu/0", "Load", 0, 0},
        {"/nic/eth0/throughput/0", "Upload Speed", "/nic/eth0", "Throughput", 0, 0},
        {"/disk/sda/throughput/0", "Read Rate", "/disk/sda", "Throughput", 0, 0},
        {"/battery/BAT0/level/0", "Charge Level", "/battery/BAT0", "Level", 80, 1},
        {"/battery/BAT0/voltage/0", "Voltage", "/battery/BAT0", "Voltage", 12.1, 0},
        {"/battery/BAT0/power/0", "Discharge Rate", "/battery/BAT0", "Power", 15, 0},
        {"/cpu/0/power/0", "CPU Package", "/cpu/0", "Power", 0, 0}, // one read: no rate yet
        {"/thermal/temperature/0", "x86_pkg_temp", "/thermal", "Temperature", 52, 1},
    };
    for (int machine = 0; machine < 2; ++machine) {
        // Machine 0 is alpha and 1 is beta, but `computers` is sorted by address. If beta's
        // address comes first, alpha is found at 1 - 0 = 1.
        const QString prefix = computers[alphaFirst ? machine : 1 - machine];
        for (const Expected& e : expected) {
            const auto sensor = std::find_if(doc.sensors.begin(), doc.sensors.end(), [&](const SourceInstance& s) {
                return Prop(s, "Identifier").toString() == prefix + QLatin1String(e.id);
            });
            // The iterator is dereferenced below, so a missing sensor has to end the test here,
            // naming the row.
            ASSERT_NE(sensor, doc.sensors.end()) << e.id;
            EXPECT_EQ(Prop(*sensor, "Name").toString(), QLatin1String(e.name)) << e.id;
            EXPECT_EQ(Prop(*sensor, "Parent").toString(), prefix + QLatin1String(e.parent)) << e.id;
            EXPECT_EQ(Prop(*sensor, "SensorType").toString(), QLatin1String(e.type)) << e.id;
            // The 2 is the shift beta was built with. Memory on beta gives 75 + 1 * 2 * -25 = 25,
            // and on alpha the second term is 0. The tolerance allows for rounding in values such
            // as 1.2 and 12.1.
            EXPECT_NEAR(Prop(*sensor, "Value").toDouble(), e.value + machine * 2 * e.perShift, 1e-9) << e.id;
            // The ids are char pointers, so qstrcmp is needed to compare their text; == would
            // compare addresses.
            const bool package = qstrcmp(e.id, "/hwmon/platform_coretemp_0/temp1") == 0;
            // Every other row must have no limit at all: an invalid QVariant, not a 0 that would
            // read as a real limit.
            EXPECT_EQ(Prop(*sensor, "High"), package ? QVariant(80.0) : QVariant()) << e.id;
            EXPECT_EQ(Prop(*sensor, "Critical"), package ? QVariant(100.0) : QVariant()) << e.id;
        }
    }
    // Both machines have this chip, so looking on the first computer is enough, whichever exporter
    // that is.
    const auto chip = std::find_if(doc.hardware.begin(), doc.hardware.end(), [&](const SourceInstance& h) {
        return Prop(h, "Identifier").toString() == computers[0] + QStringLiteral("/hwmon/platform_nct6775_656");
    });
    ASSERT_NE(chip, doc.hardware.end());
    // The driver's name "nct6798" is expected in capitals, and the chip as an item of its own
    // directly under the computer.
    EXPECT_EQ(Prop(*chip, "Name"), "NCT6798");
    EXPECT_EQ(Prop(*chip, "HardwareType"), "SuperIO");
    EXPECT_EQ(Prop(*chip, "Parent").toString(), computers[0]);
}

// Keeps the order of the set, so comparing two of these lists checks the order of the items as
// well as which ones are there.
QStringList Ids(const SourceObjectSet& set)
{
    QStringList ids;
    for (const SourceInstance& instance : set)
        ids << Prop(instance, "Identifier").toString();
    return ids;
}

// The real server takes the query for news only: without news every machine is kept as
// it was; with news since before the last answer, every machine is there again (read anew
// when scraped since).
TEST_F(TwoMachines, TheServerAnswersAQueryForNewsOnly)
{
    const test::PrometheusServer& server = *serverProcess;
    NodeMetrics metrics;
    SensorDocument whole;
    const std::optional<QByteArray> answer = test::HttpGet(PromQueryUrl(server.BaseUrl()));
    ASSERT_TRUE(answer && metrics.ReadQueryAnswer(*answer, whole));
    ASSERT_TRUE(metrics.EvaluatedAtMs());
    // The news time is given to the query in seconds, while the evaluation time is kept in
    // milliseconds.
    const double evaluated = double(*metrics.EvaluatedAtMs()) / 1000.0;
    const QStringList items = Ids(whole.hardware), sensors = Ids(whole.sensors);
    // The pattern allows no further slash after the address, so it counts the computers and leaves
    // out items such as /prometheus/host:9100/cpu/0. It also makes sure that the comparisons below
    // are not between empty lists.
    ASSERT_EQ(items.filter(QRegularExpression(QStringLiteral("^/prometheus/[^/]*$"))).size(), 2);

    // Nothing can have been scraped after a time one hour ahead, so that query brings no news.
    // Both machines are scraped every second, so a time 60 seconds back brings news of both.
    for (const double after : {evaluated + 3600.0, evaluated - 60.0}) {
        const bool news = after < evaluated;
        const std::optional<QByteArray> partial = test::HttpGet(PromQueryUrl(server.BaseUrl(), after));
        ASSERT_TRUE(partial);
        EXPECT_EQ(partial->contains(kNewsMetric), news) << partial->left(300).toStdString();
        // Without news the exporters' families must not be sent at all; that is what makes the
        // query cheap.
        EXPECT_EQ(partial->contains("node_hwmon_temp_celsius"), news);
        SensorDocument doc;
        // The same `metrics` read the whole answer before. It has to fill in the machines this
        // answer leaves out from what it kept, which a fresh object could not do.
        ASSERT_TRUE(metrics.ReadQueryAnswer(*partial, doc, true)) << partial->left(300).toStdString();
        EXPECT_EQ(Ids(doc.hardware), items) << news;
        EXPECT_EQ(Ids(doc.sensors), sensors) << news;
        if (!news) {
            // Equal pointers mean that the list of values is shared with the first document and
            // was not built again. Comparing the values would also pass for a rebuilt copy.
            // `whole` is still alive, so its memory cannot have been reused by chance.
            EXPECT_EQ(doc.sensors.front().values.constData(), whole.sensors.front().values.constData());
        }
    }
}

// The provider as the program opens it: the hub's Prometheus source at an address, asked the
// way the poll asks, first a node exporter's page, then the server.
TEST_F(TwoMachines, TheProviderFollowsItsAddress)
{
    const test::NodeExporter& alpha = *alphaExporter;
    const test::NodeExporter& beta = *betaExporter;
    const test::PrometheusServer& server = *serverProcess;

    LinuxSourceHub hub(SourceHubOptions{});
    const QString name = QString::fromLatin1(kPrometheusSourceName);
    SourceObjectSet hardware, sensors;
    // True only when both classes could be read in the same try. If the hardware is not there, &&
    // skips the sensors.
    const auto poll = [&] { return hub.Open(name).Enumerate(kHardwareClass, hardware)
                                   && hub.Open(name).Enumerate(kSensorClass, sensors); };

    hub.SetAddress(name, alpha.MetricsUrl());
    // qWaitFor keeps Qt's event loop running between the tries and gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor(poll, 10000));
    // An exporter's page describes a single machine, so its ids start at /hwmon or /cpu, without
    // the /prometheus/address in front that the server's ids have below.
    EXPECT_TRUE(Ids(sensors).contains("/hwmon/platform_nct6775_656/fan1")) << "one machine, no computer item";
    EXPECT_TRUE(Ids(hardware).contains("/cpu/0"));

    hub.SetAddress(name, server.BaseUrl());
    // Asked at once after the change, the hub must not pass off the exporter's readings as the
    // server's.
    EXPECT_FALSE(poll()) << "nothing until the new address answers";
    ASSERT_TRUE(QTest::qWaitFor(poll, 10000));
    EXPECT_TRUE(Ids(hardware).contains("/prometheus/" + alpha.Address()));
    EXPECT_TRUE(Ids(hardware).contains("/prometheus/" + beta.Address()));
    EXPECT_TRUE(Ids(sensors).contains("/prometheus/" + beta.Address() + "/hwmon/platform_nct6775_656/fan1"));

    // the readings move with the machine
    treeB.Write(QStringLiteral("sys/devices/platform/nct6775.656/hwmon/hwmon1/fan1_input"), "1777\n");
    // Beta's fan was built at 1000 + 2 * 100 = 1200, so 1777 can only come from the file just
    // rewritten.
    const QString fan = "/prometheus/" + beta.Address() + "/hwmon/platform_nct6775_656/fan1";
    // The new value has to pass through the exporter, the next scrape and the next poll, so early
    // tries may still see 1200. A failed poll or a missing fan only means another try.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (!poll())
            return false;
        for (const SourceInstance& s : sensors) {
            if (Prop(s, "Identifier").toString() == fan)
                return Prop(s, "Value").toDouble() == 1777;
        }
        return false;
    }, 10000));
}

// A machine whose exporter stops answering stays in the tree under its name, marked, without
// sensors, while the other machine goes on; it comes back in place.
TEST_F(TwoMachines, AMachineThatStopsAnsweringKeepsItsPlace)
{
    const QString alpha = "/prometheus/" + alphaExporter->Address();
    const QString beta = "/prometheus/" + betaExporter->Address();
    LinuxSourceHub hub(SourceHubOptions{});
    const QString name = QString::fromLatin1(kPrometheusSourceName);
    hub.SetAddress(name, serverProcess->BaseUrl());
    SourceObjectSet hardware, sensors;
    const auto poll = [&] { return hub.Open(name).Enumerate(kHardwareClass, hardware)
                                   && hub.Open(name).Enumerate(kSensorClass, sensors); };
    const auto sensorsOf = [&](const QString& machine) {
        // The slash ends the address, so /prometheus/h:910 does not also count the sensors of
        // /prometheus/h:9100.
        return int(std::count_if(sensors.begin(), sensors.end(), [&](const SourceInstance& s) {
            return Prop(s, "Identifier").toString().startsWith(machine + u'/');
        }));
    };
    // Needs the exact identifier, so it finds the computer and not an item below it. An absent
    // machine gives an empty name, which cannot pass for the marked one.
    const auto nameOf = [&](const QString& machine) {
        for (const SourceInstance& item : hardware) {
            if (Prop(item, "Identifier").toString() == machine)
                return Prop(item, "Name").toString();
        }
        return QString();
    };
    // Both machines must have sensors first; otherwise the wait for beta to have none could
    // succeed before it had ever appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll() && sensorsOf(alpha) > 0 && sensorsOf(beta) > 0; }, 10000));
    // Taken from the tree and not written out, since the name is the host name only when the
    // exporter could be given its own.
    const QString betaName = nameOf(beta);
    const QStringList betaItems = Ids(hardware).filter(beta);

    ASSERT_TRUE(betaExporter->Pause());
    // The poll itself must still succeed: the server goes on answering, and only beta's sensors
    // are gone from what it says.
    EXPECT_TRUE(QTest::qWaitFor([&] { return poll() && sensorsOf(beta) == 0; }, 15000)) << "its tiles wait";
    EXPECT_EQ(nameOf(beta), betaName + " (not answering)");
    EXPECT_EQ(Ids(hardware).filter(beta), betaItems) << "its items stay in place";
    EXPECT_GT(sensorsOf(alpha), 0);

    ASSERT_TRUE(betaExporter->Resume());
    EXPECT_TRUE(QTest::qWaitFor([&] { return poll() && sensorsOf(beta) > 0; }, 15000)) << "back by itself";
    // The mark must go with the outage, leaving exactly the name from before.
    EXPECT_EQ(nameOf(beta), betaName);
}

// Watching some machines: the server brings the families of the machines named for news only
// when they were scraped since, those named to be asked whole always, and the others not.
TEST_F(TwoMachines, TheServerAnswersNewsOfTheMachinesNamedOnly)
{
    const test::PrometheusServer& server = *serverProcess;
    const QString alpha = alphaExporter->Address(), beta = betaExporter->Address();
    NodeMetrics metrics;
    SensorDocument whole;
    const std::optional<QByteArray> answer = test::HttpGet(PromQueryUrl(server.BaseUrl()));
    ASSERT_TRUE(answer && metrics.ReadQueryAnswer(*answer, whole));
    ASSERT_TRUE(metrics.EvaluatedAtMs());
    const double evaluated = double(*metrics.EvaluatedAtMs()) / 1000.0;
    const QStringList items = Ids(whole.hardware);

    struct Case {
        const char* what;
        NodeQueryScope scope;
        QStringList withFamilies;  // the targets whose node exporter samples came
    };
    // Each scope gives the news time, the targets asked for news and the targets asked whole. A
    // time an hour ahead silences alpha in the second row but not beta in the third, because a
    // target asked whole is sent whatever the time. The last row names no real target, so no
    // families may come.
    const Case cases[] = {
        {"alpha, scraped since", {evaluated - 60, QStringList{alpha}, {}}, {alpha}},
        {"alpha, not scraped since", {evaluated + 3600, QStringList{alpha}, {}}, {}},
        {"beta whole, whenever scraped", {evaluated + 3600, QStringList{}, {beta}}, {beta}},
        {"both", {evaluated - 60, QStringList{alpha}, {beta}}, {alpha, beta}},
        {"a name the pattern's dots must not stretch to", {evaluated - 60, QStringList{QString(alpha).replace(u'.', u'x')}, {}}, {}},
    };
    // every target's scrape time, or those of the targets named and the number of targets
    PromSamples all;
    // The whole answer has one scrape time for each target, so counting them gives the number that
    // the later answers must agree with.
    ASSERT_TRUE(ReadPromQueryAnswer(*answer, all));
    const auto targets = std::count_if(all.cbegin(), all.cend(), [](const PromSample& sample) {
        return sample.name == QLatin1String(kScrapeTimeMetric);
    });
    // The server may have more targets than the two exporters, so the count is compared with this
    // number below and not with 2.
    ASSERT_GE(targets, 2);
    for (const bool everyScrapeTime : {true, false}) {
        // A copy, because the scope is changed for each of the two rounds.
        for (Case c : cases) {
            c.scope.everyScrapeTime = everyScrapeTime;
            const std::optional<QUrl> url = PromQueryUrl(server.BaseUrl(), c.scope);
            ASSERT_TRUE(url) << c.what;
            const std::optional<QByteArray> partial = test::HttpGet(*url);
            ASSERT_TRUE(partial) << c.what;
            PromSamples samples;
            ASSERT_TRUE(ReadPromQueryAnswer(*partial, samples)) << c.what << ": " << partial->left(300).toStdString();
            // A target goes into withFamilies once, however many samples it has. In `scraped`
            // repeats are kept, so a target reported twice would fail the checks below.
            QStringList withFamilies, scraped;
            std::optional<double> counted;
            for (const PromSample& sample : samples) {
                const QString instance = sample.Label(QLatin1StringView("instance"));
                if (sample.name.startsWith(QLatin1String("node_")) && !withFamilies.contains(instance))
                    withFamilies << instance;
                if (sample.name == QLatin1String(kScrapeTimeMetric))
                    scraped << instance;
                if (sample.name == QLatin1String(kTargetCountMetric))
                    counted = sample.value;
            }
            // The order of the series in an answer is not part of what is tested, so both sides
            // are sorted.
            withFamilies.sort();
            scraped.sort();
            QStringList expected = c.withFamilies;
            expected.sort();
            EXPECT_EQ(withFamilies, expected) << c.what;
            if (everyScrapeTime) {
                // With every scrape time in the answer the targets can be counted from it, so a
                // separate number must not be sent.
                EXPECT_EQ(scraped.size(), targets) << c.what;
                EXPECT_FALSE(counted) << c.what;
            } else {
                QStringList named = *c.scope.newsOf + c.scope.wholeOf;
                // Drops names that belong to no exporter, such as the one with x for dots, for
                // which no scrape time can come. The addresses are escaped because their dots
                // would match any character.
                named = named.filter(QRegularExpression(QStringLiteral("^(%1|%2)$").arg(QRegularExpression::escape(alpha), QRegularExpression::escape(beta))));
                named.sort();
                EXPECT_EQ(scraped, named) << c.what;
                // An empty optional is not equal to any number, so this also fails when the count
                // is missing.
                EXPECT_EQ(counted, double(targets)) << c.what;
            }
            SensorDocument doc;
            ASSERT_TRUE(metrics.ReadQueryAnswer(*partial, doc, true)) << c.what;
            EXPECT_EQ(Ids(doc.hardware), items) << c.what << ": the machines not named stay as they were";
            // The targets have not changed, so neither the full list nor the count may raise a
            // doubt about them.
            EXPECT_FALSE(metrics.TargetsInDoubt()) << c.what;
        }
    }
}

// Target names of any kind are matched exactly by the pattern the query names them with.
TEST_F(TwoMachines, TheServerMatchesTheNamesOfThePatternExactly)
{
    const test::PrometheusServer& server = *serverProcess;
    // a PromQL string of a text, and the same as label_replace's replacement ($ expands there)
    const auto quoted = [](QString text) {
        // Backslashes are doubled first. Done after the quotes, that step would double the ones
        // just put before the quotes and end the string too early.
        text.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\"")).replace(u'$', QLatin1String("$$"));
        return u'"' + text + u'"';
    };
    struct Case {
        QString label;       // the series' instance
        QStringList named;   // the texts of the pattern
        bool matches;
    };
    // Each false row would match if the text were read as a pattern: the dot in "a.b" fits the x,
    // "x|y" offers x alone, and "(p)[s]{2}" describes "pss". The last one holds because Prometheus
    // matches a pattern against the whole label, so the extra x at the end is too much.
    const Case cases[] = {
        {"a.b:9100", {"a.b:9100"}, true},      {"axb:9100", {"a.b:9100"}, false},
        {"x", {"x|y"}, false},                 {"x|y", {"z", "x|y"}, true},
        {"q\"uote\\back", {"q\"uote\\back"}, true}, {"(p)[s]{2}", {"(p)[s]{2}"}, true},
        {"pss", {"(p)[s]{2}"}, false},         {"^s$+*?", {"^s$+*?"}, true},
        {"Ünïcode", {"Ünïcode"}, true},        {"a.b:9100x", {"a.b:9100"}, false},
    };
    for (const Case& c : cases) {
        const std::optional<QString> pattern = PromAnyOfPattern(c.named);
        ASSERT_TRUE(pattern);
        // The inner label_replace reads a label that does not exist, whose empty value fits the
        // empty pattern, so it always sets the instance. The outer one adds hit="yes" only when
        // the instance matches, and otherwise passes the series on unchanged. Both outcomes are
        // successful answers, told apart by that label alone.
        const QString query = QStringLiteral("label_replace(label_replace(vector(1),\"instance\",%1,\"\",\"\"),"
                                             "\"hit\",\"yes\",\"instance\",%2)")
                                  .arg(quoted(c.label), *pattern);
        QUrl url = server.BaseUrl();
        url.setPath(QStringLiteral("/api/v1/query"));
        // Percent encoding turns the + of "^s$+*?" into %2B; sent as it is, it would be read as a
        // space.
        url.setQuery(QLatin1String("query=") + QString::fromLatin1(QUrl::toPercentEncoding(query)), QUrl::StrictMode);
        const std::optional<QByteArray> answer = test::HttpGet(url);
        // Success is required first, since a query refused for bad syntax has no hit either and
        // would pass for a name that does not match.
        ASSERT_TRUE(answer && answer->contains("\"success\"")) << c.label.toStdString() << ": " << (answer ? answer->toStdString() : "");
        EXPECT_EQ(answer->contains("\"hit\":\"yes\""), c.matches) << c.label.toStdString() << " " << pattern->toStdString();
    }
}

} // namespace
} // namespace gaugeloft::sources
