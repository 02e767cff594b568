/*
 * Checks how sensor texts and whole JSON documents from a hardware monitor are turned into numbers
 * and flat sets of instances. The number tests call ParseLocalizedNumber and ParseLhmReading
 * directly; the document tests pass JSON, from fixture files or written inline, to ReadLhmDocument
 * and then look at the hardware, sensors and skipped lists of the SensorDocument it fills.
 * Hardware and sensors are linked by their Identifier and Parent properties, not by nesting.
 * Instances are found by display name and their properties by property name, through the small
 * helpers below, which report absence as null instead of failing.
 */
#include "sources/lhmdocument.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace gaugeloft::sources {
namespace {

// The macro has to be a string literal, since it is joined to the folder at compile time. A file
// that can't be opened gives an empty array and no failure here, so a missing fixture shows up
// only in the caller's checks.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/lhm/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names and values are parallel lists: the position of a name is the position of its value. An
// unknown name gives a null QVariant, so an isNull() check passes both for a property that is
// absent and for one that is there but null.
QVariant Prop(const SourceInstance& instance, const char* name)
{
    const qsizetype i = instance.names.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : instance.values.value(i);
}

// Returns the first match, so names looked up this way should be unique within the set. The
// pointer refers into the set and holds only while the set is alive and unchanged; null means no
// such name.
const SourceInstance* ByName(const SourceObjectSet& set, const char* name)
{
    for (const SourceInstance& instance : set) {
        if (Prop(instance, "Name").toString() == QLatin1String(name))
            return &instance;
    }
    return nullptr;
}

TEST(LhmNumbers, EitherSeparatorAndTheUnitStripped)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // With both separators present, the last one is the decimal mark: "1.234,5" and "1,234.5" are
    // both 1234.5. A lone separator before exactly three digits is ambiguous and the unit decides:
    // 1.234 is 1234 for RPM but 1.234 for V. A no-break space groups digits. "1e999" gives 1,
    // because exponents are not read and the number ends at the e.
    const Case cases[] = {
        {"45,3 °C", 45.3},     {"45.3 °C", 45.3},      {"1.234 RPM", 1234},  {"1,234 RPM", 1234},
        {"1.234 V", 1.234},    {"1,234 V", 1.234},     {"1.234,5 W", 1234.5}, {"1,234.5 W", 1234.5},
        {"-12,5 °C", -12.5},   {"12 %", 12},           {"3\u00A0600 MHz", 3600}, {"-", std::nullopt},
        {"", std::nullopt},    {"n/a", std::nullopt},  {"1e999", 1},          {"RPM", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = ParseLocalizedNumber(QString::fromUtf8(c.text));
        // Comparing presence first makes it enough to test got below: when it holds a number, so
        // does c.number. A mismatch ends the whole test, so later rows are not tried.
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(*got, *c.number, 1e-9) << c.text;
        }
    }
}

TEST(LhmNumbers, ReadingsInTheProvidersUnits)
{
    struct Case {
        const char* text;
        const char* type;
        double value;
    };
    // The type picks the target unit, the text only says what to convert from. Clocks end in MHz
    // (3,6 GHz is 3600), throughput in bytes per second (1.5 * 1024 * 1024 = 1572864), Data in GB
    // (512 / 1024 = 0.5), SmallData in MB (2 * 1024 = 2048) and temperatures in °C ((113 - 32) * 5
    // / 9 = 45).
    const Case cases[] = {
        {"3,6 GHz", "Clock", 3600},       {"800,0 MHz", "Clock", 800},       {"1.5 MB/s", "Throughput", 1572864},
        {"12,0 KB/s", "Throughput", 12288}, {"512 MB", "Data", 0.5},         {"2,0 GB", "SmallData", 2048},
        {"113.0 °F", "Temperature", 45},  {"45,3 °C", "Temperature", 45.3},  {"1.212 V", "Voltage", 1.212},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = ParseLhmReading(QString::fromUtf8(c.text), QString::fromLatin1(c.type));
        ASSERT_TRUE(got) << c.text;
        EXPECT_NEAR(*got, c.value, 1e-9) << c.text;
    }
}

TEST(SensorDocument, NewerServersGiveIdsTypesAndRawNumbers)
{
    SensorDocument doc;
    ASSERT_TRUE(ReadLhmDocument(Fixture("data-new.json"), doc));
    ASSERT_EQ(doc.hardware.size(), 3u);
    const SourceInstance* chip = ByName(doc.hardware, "Nuvoton NCT6798D");
    ASSERT_TRUE(chip);
    EXPECT_EQ(Prop(*chip, "Identifier"), "/lpc/nct6798d/0");
    EXPECT_EQ(Prop(*chip, "Parent"), "/motherboard") << "a chip under its mainboard";
    EXPECT_EQ(Prop(*chip, "HardwareType"), "SuperIO");
    EXPECT_EQ(Prop(*ByName(doc.hardware, "AMD Ryzen 7 5800X"), "HardwareType"), "CPU");
    EXPECT_EQ(Prop(*ByName(doc.hardware, "ASUS ROG STRIX B550-F"), "HardwareType"), "Motherboard");

    ASSERT_EQ(doc.sensors.size(), 3u);
    const SourceInstance* clock = ByName(doc.sensors, "Core #1");
    ASSERT_TRUE(clock);
    EXPECT_EQ(Prop(*clock, "Identifier"), "/amdcpu/0/clock/1");
    EXPECT_EQ(Prop(*clock, "Parent"), "/amdcpu/0");
    EXPECT_EQ(Prop(*clock, "SensorType"), "Clock");
    EXPECT_DOUBLE_EQ(Prop(*clock, "Value").toDouble(), 4700.5) << "the raw number, not the rounded text";
    EXPECT_DOUBLE_EQ(Prop(*clock, "Min").toDouble(), 3600);
    const SourceInstance* fan = ByName(doc.sensors, "Fan #1");
    EXPECT_EQ(Prop(*fan, "Parent"), "/lpc/nct6798d/0");
    EXPECT_DOUBLE_EQ(Prop(*fan, "Value").toDouble(), 1234);
}

TEST(SensorDocument, OlderServersGiveOnlyTexts)
{
    SensorDocument doc;
    ASSERT_TRUE(ReadLhmDocument(Fixture("data-old.json"), doc));
    ASSERT_EQ(doc.hardware.size(), 3u);
    const SourceInstance* board = ByName(doc.hardware, "Gigabyte B450M");
    const SourceInstance* chip = ByName(doc.hardware, "ITE IT8686E");
    const SourceInstance* gpu = ByName(doc.hardware, "NVIDIA GeForce GTX 1060");
    ASSERT_TRUE(board && chip && gpu);
    // With no identifier from the server, one is made from the text: lower case, with dashes for
    // spaces. A chip's own part is appended to its parent's identifier.
    EXPECT_EQ(Prop(*board, "Identifier"), "/gigabyte-b450m");
    EXPECT_EQ(Prop(*chip, "Identifier"), "/gigabyte-b450m/ite-it8686e") << "built from the path of texts";
    EXPECT_EQ(Prop(*chip, "Parent"), "/gigabyte-b450m");
    EXPECT_EQ(Prop(*chip, "HardwareType"), "SuperIO") << "from the icon";
    EXPECT_EQ(Prop(*gpu, "HardwareType"), "GpuNvidia");

    struct Expected {
        const char* name;
        const char* id;
        const char* type;
        double value;
    };
    // A sensor's identifier is its hardware's, then the type in lower case, then an index that
    // starts at 0 for each type: Vcore and +12V are voltage/0 and voltage/1, while the fan on the
    // same chip is fan/0 again.
    const Expected expected[] = {
        {"Vcore", "/gigabyte-b450m/ite-it8686e/voltage/0", "Voltage", 1.212},
        {"+12V", "/gigabyte-b450m/ite-it8686e/voltage/1", "Voltage", 12.096},
        {"Fan #1", "/gigabyte-b450m/ite-it8686e/fan/0", "Fan", 1234},
        {"GPU PCIe Rx", "/nvidia-geforce-gtx-1060/throughput/0", "Throughput", 1.5 * 1024 * 1024},
        {"GPU Core", "/nvidia-geforce-gtx-1060/temperature/0", "Temperature", 45},
    };
    // The equal count makes the table exhaustive: a sensor too many fails here, a missing or
    // renamed one in the loop.
    ASSERT_EQ(doc.sensors.size(), std::size(expected));
    for (const Expected& e : expected) {
        const SourceInstance* sensor = ByName(doc.sensors, e.name);
        ASSERT_TRUE(sensor) << e.name;
        EXPECT_EQ(Prop(*sensor, "Identifier"), e.id) << e.name;
        EXPECT_EQ(Prop(*sensor, "SensorType"), e.type) << e.name;
        EXPECT_NEAR(Prop(*sensor, "Value").toDouble(), e.value, 1e-6) << e.name;
    }
    EXPECT_TRUE(Prop(*ByName(doc.sensors, "+12V"), "Min").isNull()) << "\"-\" is no reading";
    // the same document read again gives the same identifiers
    SensorDocument again;
    ASSERT_TRUE(ReadLhmDocument(Fixture("data-old.json"), again));
    // Compared position by position, so the order of the sensors has to be repeatable as well as
    // their identifiers.
    for (qsizetype i = 0; i < doc.sensors.size(); ++i)
        EXPECT_EQ(Prop(doc.sensors[i], "Identifier"), Prop(again.sensors[i], "Identifier"));
}

// Older servers name some groups in the singular ("Load", with the icon load.png): their
// sensors are of that type, not Data.
TEST(SensorDocument, SingularGroupNamesOfOlderServers)
{
    // The sensors carry neither SensorId nor Type, so their type can come only from the group node
    // above them.
    const QByteArray text = R"json({"id": 0, "Text": "Sensor", "Children": [
      {"id": 1, "Text": "OFFICE", "ImageURL": "images_icon/computer.png", "Children": [
        {"id": 2, "Text": "AMD Ryzen 5 2600", "ImageURL": "images_icon/cpu.png", "Children": [
          {"id": 3, "Text": "Load", "ImageURL": "images_icon/load.png", "Children": [
            {"id": 4, "Text": "CPU Total", "Min": "1.0 %", "Value": "42.2 %", "Max": "99.0 %", "Children": []}]},
          {"id": 5, "Text": "Temperature", "ImageURL": "images_icon/temperature.png", "Children": [
            {"id": 6, "Text": "Core (Tctl)", "Min": "35.0 °C", "Value": "51.5 °C", "Max": "70.0 °C", "Children": []}]}
        ]}]}]})json";
    SensorDocument doc;
    ASSERT_TRUE(ReadLhmDocument(text, doc));
    const SourceInstance* total = ByName(doc.sensors, "CPU Total");
    const SourceInstance* core = ByName(doc.sensors, "Core (Tctl)");
    ASSERT_TRUE(total && core);
    EXPECT_EQ(Prop(*total, "SensorType"), "Load");
    EXPECT_NEAR(Prop(*total, "Value").toDouble(), 42.2, 1e-9);
    EXPECT_EQ(Prop(*core, "SensorType"), "Temperature");
    EXPECT_NEAR(Prop(*core, "Value").toDouble(), 51.5, 1e-9);
}

// Groups and types no row of ours shows are left out and named once, never read as Data;
// relative humidity is a level in percent; a number that is no reading leaves its sensor out.
TEST(SensorDocument, EveryKindReadsInItsOwnUnitOrNotAtAll)
{
    // The first device has its sensors typed by the group they sit in, the second by their own
    // Type field. "Sensors" is no type name, yet it is not reported as skipped, because the Type
    // of each sensor there settles the matter.
    const QByteArray text = R"json({"id": 0, "Text": "Sensor", "Children": [
      {"id": 1, "Text": "OFFICE", "Children": [
        {"id": 2, "Text": "Weather Station", "ImageURL": "images_icon/chip.png", "Children": [
          {"id": 3, "Text": "Humidity", "Children": [
            {"id": 4, "Text": "Air Humidity", "Value": "45.5 %", "Children": []}]},
          {"id": 5, "Text": "Noise", "Children": [
            {"id": 6, "Text": "Fan Noise", "Value": "35.0 dBA", "Children": []}]},
          {"id": 7, "Text": "Gizmos", "Children": [
            {"id": 8, "Text": "Gizmo", "Value": "3.0", "Children": []}]},
          {"id": 9, "Text": "Levels", "Children": [
            {"id": 10, "Text": "Broken", "Value": "NaN %", "Children": []},
            {"id": 11, "Text": "Ink", "Value": "80 %", "Children": []}]}
        ]},
        {"id": 20, "Text": "Pump", "HardwareId": "/pump/0", "Children": [
          {"id": 21, "Text": "Sensors", "Children": [
            {"id": 22, "Text": "Room", "SensorId": "/pump/0/humidity/0", "Type": "Humidity", "RawValue": 51.0, "Value": "51 %"},
            {"id": 23, "Text": "Hum", "SensorId": "/pump/0/noise/0", "Type": "Noise", "RawValue": 30.0, "Value": "30 dBA"},
            {"id": 24, "Text": "Uptime", "SensorId": "/pump/0/timespan/0", "Type": "TimeSpan", "RawValue": 3600.0, "Value": "1:00:00"},
            {"id": 25, "Text": "Water", "SensorId": "/pump/0/conductivity/0", "Type": "Conductivity", "RawValue": 2.5, "Value": "2.5 µS/cm"},
            {"id": 26, "Text": "Absurd", "SensorId": "/pump/0/temperature/0", "Type": "Temperature", "RawValue": 1e308, "Value": "?"},
            {"id": 27, "Text": "Below", "SensorId": "/pump/0/temperature/1", "Type": "Temperature", "RawValue": -2e15, "Value": "?"},
            {"id": 28, "Text": "Coolant", "SensorId": "/pump/0/temperature/2", "Type": "Temperature", "RawValue": 31.5, "Value": "31.5 °C", "RawMax": 1e300}
          ]}]}
      ]}]})json";
    SensorDocument doc;
    ASSERT_TRUE(ReadLhmDocument(text, doc));
    struct Expected {
        const char* name;
        const char* type;
        double value;
    };
    // Of twelve sensors, five are of kinds not shown. Broken (NaN), Absurd (1e308) and Below
    // (-2e15) drop out for their values, although the last two are finite, which leaves these
    // four. Coolant stays because only its maximum is out of range.
    const Expected shown[] = {
        {"Air Humidity", "Level", 45.5}, {"Ink", "Level", 80}, {"Room", "Level", 51}, {"Coolant", "Temperature", 31.5},
    };
    // Collected for the failure message, so that a wrong count also tells which sensors were read.
    QStringList names;
    for (const SourceInstance& sensor : doc.sensors)
        names << Prop(sensor, "Name").toString();
    ASSERT_EQ(doc.sensors.size(), std::size(shown)) << names.join(u',').toStdString();
    for (const Expected& e : shown) {
        const SourceInstance* sensor = ByName(doc.sensors, e.name);
        ASSERT_TRUE(sensor) << e.name;
        EXPECT_EQ(Prop(*sensor, "SensorType"), e.type) << e.name;
        EXPECT_DOUBLE_EQ(Prop(*sensor, "Value").toDouble(), e.value) << e.name;
    }
    EXPECT_TRUE(Prop(*ByName(doc.sensors, "Coolant"), "Max").isNull()) << "an absurd maximum is no reading";
    // Noise is met twice, as a group text and as a Type, but is listed once; the order is that of
    // first appearance.
    EXPECT_EQ(doc.skipped, QStringList({"Noise", "Gizmos", "TimeSpan", "Conductivity"}));
}

TEST(SensorDocument, GarbageIsRefusedWhole)
{
    const QByteArray deep = QByteArray(40, '{').replace("{", "{\"Children\":[") + QByteArray(40, ']');
    // The cases range from text that is no JSON at all, through valid JSON whose root is no object
    // or whose Children is no array, to a real document cut off after 300 bytes.
    const QByteArray cases[] = {
        "", "null", "[]", "{\"Children\": 5}", "{\"id\": 0", "\xff\xfe", Fixture("data-new.json").left(300),
        "{\"Children\":[{\"Children\":[" + deep + "]}]}",
    };
    for (const QByteArray& json : cases) {
        SensorDocument doc;
        // A planted entry makes the check below mean something: the list is empty afterwards only
        // if the reader cleared what was there, so a caller never keeps old sensors after bad
        // input.
        doc.sensors.push_back({});
        ReadLhmDocument(json, doc);
        EXPECT_TRUE(doc.sensors.empty()) << json.left(60).toStdString();
    }
    SensorDocument doc;
    EXPECT_FALSE(ReadLhmDocument(QByteArray(kLhmMostBytes + 1, ' '), doc));
}

} // namespace
} // namespace gaugeloft::sources
