// Alarms in the dashboard file: a temperature's thresholds keep the unit they were given in, a
// file without it reads them in the unit the window shows, and one tile's alarm is written on
// its own into the file as it is on disk.

#include "dashboard/dashboardfile.h"

#include "dashboard/dashboardfilefixture.h"
#include "dashboard/thresholdunit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

using testing::Dashboard;

// Gives a unit as a word, so that a failed comparison prints "Celsius" rather than a bare enum
// value. Stated leaves the switch by its break and shares the last return with values outside the
// enum.
const char* UnitName(ThresholdUnit unit)
{
    switch (unit) {
    case ThresholdUnit::Celsius: return "Celsius";
    case ThresholdUnit::Fahrenheit: return "Fahrenheit";
    case ThresholdUnit::Stated: break;
    }
    return "Stated";
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates what was there, and the QFile destructor closes the file, so
// the text is on disk once this returns.
void Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Each case loads a one-tile file, checks the unit the threshold ended up with, then saves and
// checks the Unit0 key. A missing or unknown unit takes the shown one for a temperature, and
// Stated for other sensors.
TEST(DashboardAlarms, ThresholdsKeepTheirUnitAndOlderFilesReadInTheShownOne)
{
    struct Case {
        const char* what;
        const char* id;
        const char* unitLine;  // nullptr: no Unit key
        bool fahrenheit;
        ThresholdUnit expected;
        // Has a default so that only the last case, which loads without the tree, needs to name
        // it.
        bool tree = true;  // whether the loader is given the tree
    };
    const Case cases[] = {
        {"no unit, shown in Celsius", "/cpu/0/temperature/0", nullptr, false, ThresholdUnit::Celsius},
        {"no unit, shown in Fahrenheit", "/cpu/0/temperature/0", nullptr, true, ThresholdUnit::Fahrenheit},
        {"C whatever is shown", "/cpu/0/temperature/0", "Unit0=C", true, ThresholdUnit::Celsius},
        {"F whatever is shown", "/cpu/0/temperature/0", "Unit0=F", false, ThresholdUnit::Fahrenheit},
        {"a unit that is none (K)", "/cpu/0/temperature/0", "Unit0=K", true, ThresholdUnit::Fahrenheit},
        {"an empty unit", "/cpu/0/temperature/0", "Unit0=", false, ThresholdUnit::Celsius},
        {"not a temperature", "/cpu/0/load/0", nullptr, true, ThresholdUnit::Stated},
        {"sensor not there, hwmon temperature", "/hwmon/nct6798-isa-0290/temp2", nullptr, true,
         ThresholdUnit::Fahrenheit},
        {"sensor not there, hwmon voltage", "/hwmon/nct6798-isa-0290/in0", nullptr, true, ThresholdUnit::Stated},
        {"the record decides over the identifier", "/acpi/zone", nullptr, false, ThresholdUnit::Celsius},
        {"without the tree, the identifier", "/acpi/zone", nullptr, false, ThresholdUnit::Stated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dashboard d;
        // Registers a Temperature sensor whose identifier does not tell its type. The last two
        // cases both use it: with the tree the record makes it Celsius, without the tree only the
        // identifier is left and the unit is Stated.
        d.world.host.AddSensor(d.world.host.AddHardware("ACPI", "/acpi"), "Zone", "/acpi/zone", "Temperature", 40, 0, 0);
        d.fahrenheit = c.fahrenheit;
        // [Alarms] comes last in the text, so the unit line appended below lands in that section,
        // beside High0.
        QByteArray text = QByteArray("[Sensors]\nCount=1\nId0=") + c.id + "\n[Alarms]\nHigh0=85\n";
        if (c.unitLine)
            text += QByteArray(c.unitLine) + "\n";
        DashboardParts parts = d.Parts();
        if (!c.tree)
            parts.Tree = nullptr;
        LoadDashboardText(text, parts);
        // An assertion rather than an expectation, because the next line reads tile 0 and needs it
        // to exist.
        ASSERT_EQ(d.world.tiles.Count(), 1);
        const AlarmSettings loaded = d.world.tiles.At(0).Alarm.Settings();
        // The number is never converted on loading: 85 stays 85.0 whether it is taken as Celsius
        // or Fahrenheit, and only the unit beside it differs.
        EXPECT_EQ(loaded.High, 85.0);
        EXPECT_STREQ(UnitName(loaded.Unit), UnitName(c.expected));

        // from then on written with the unit it was read in
        const platform::IniFile saved = platform::IniFile::FromText(SaveDashboardText({}, d.Parts()));
        // A Stated unit writes no key, so the read falls back to "(none)". The K case shows the
        // opposite: read as Fahrenheit, it is saved with the Fahrenheit key and no longer depends
        // on what the window shows.
        EXPECT_EQ(saved.ReadString("Alarms", "Unit0", QStringLiteral("(none)")),
                  c.expected == ThresholdUnit::Stated ? QStringLiteral("(none)") : ThresholdUnitKey(c.expected));
        EXPECT_EQ(saved.ReadString("Alarms", "High0", {}), QStringLiteral("85"));
    }
}

// Two forms count as a temperature: a "temperature" segment followed by an index, in any letter
// case, and a hwmon path ending in "temp" and a number. Both also hold behind a /prometheus/
// machine prefix. The false cases each break one part: no number, a suffix such as _max, another
// root, no leading path, or a missing index.
TEST(DashboardAlarms, ATemperaturesIdentifierTellsItsType)
{
    const struct {
        const char* id;
        bool temperature;
    } cases[] = {
        {"/intelcpu/0/temperature/0", true},
        {"/AMDCPU/0/Temperature/2", true},
        {"/hwmon/coretemp-isa-0000/temp1", true},
        {"/prometheus/alpha:9100/hwmon/nvme-pci-0100/temp3", true},
        {"/prometheus/alpha:9100/thermal/temperature/0", true},
        {"/hwmon/nct6798-isa-0290/fan2", false},
        {"/hwmon/nct6798-isa-0290/temp", false},
        {"/hwmon/nct6798-isa-0290/temp1_max", false},
        {"/other/nct6798-isa-0290/temp1", false},
        {"/intelcpu/0/load/0", false},
        {"temperature/0", false},
        {"/intelcpu/0/temperature/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemperatureIdentifier(QString::fromUtf8(c.id)), c.temperature) << c.id;
}

TEST(DashboardAlarms, ThresholdsConvertBetweenCelsiusAndFahrenheitOnly)
{
    // 85 * 9 / 5 + 32 = 185, and the next line takes the same pair back.
    EXPECT_DOUBLE_EQ(ConvertThreshold(85.0, ThresholdUnit::Celsius, ThresholdUnit::Fahrenheit), 185.0);
    EXPECT_DOUBLE_EQ(ConvertThreshold(185.0, ThresholdUnit::Fahrenheit, ThresholdUnit::Celsius), 85.0);
    EXPECT_DOUBLE_EQ(ConvertThreshold(85.0, ThresholdUnit::Celsius, ThresholdUnit::Celsius), 85.0);
    // Stated has no scale to convert from, so 1.25 comes back unchanged even though the target is
    // Fahrenheit.
    EXPECT_DOUBLE_EQ(ConvertThreshold(1.25, ThresholdUnit::Stated, ThresholdUnit::Fahrenheit), 1.25);
    // The text shown for a unit must read back as that unit; other text, such as "V" or none,
    // gives Stated.
    EXPECT_EQ(ThresholdUnitOfStated(ThresholdUnitText(ThresholdUnit::Celsius)), ThresholdUnit::Celsius);
    EXPECT_EQ(ThresholdUnitOfStated(ThresholdUnitText(ThresholdUnit::Fahrenheit)), ThresholdUnit::Fahrenheit);
    EXPECT_EQ(ThresholdUnitOfStated(QStringLiteral("V")), ThresholdUnit::Stated);
    EXPECT_EQ(ThresholdUnitOfStated(QString()), ThresholdUnit::Stated);
}

// The file's tiles are its own: a tile's alarm goes to the saved tile of the same sensor (the
// second one when it is the second tile of that sensor), everything else stays as it is.
TEST(DashboardAlarms, OneTilesAlarmGoesToItsSavedTileAndNothingElseChanges)
{
    // Id0 and Id2 name the same sensor in different letter case, so the file holds two tiles of
    // it, at positions 0 and 2. Position 1 has an alarm without a unit, and [Alarms#1] reuses the
    // key High0 in a section that must not be touched.
    const QByteArray file = "; mine\n[Sensors]\nCount=3\nId0=/cpu/0/load/0\nId1=/cpu/0/temperature/0\n"
                            "Id2=/cpu/0/LOAD/0\n[Screen]\nWidth=640\n"
                            "[Alarms]\nHigh0=90\nNotify0=1\nLow1=10\nNotify1=0\nCommand1=logger cold\n"
                            "[Alarms#1]\nHigh0=5\nNotify0=0\n";
    const AlarmSettings hot {85.5, {}, ThresholdUnit::Stated, true, QStringLiteral("logger hot")};

    // The 1 counts tiles of this sensor from zero: Id0 is number 0 and Id2 number 1, so the alarm
    // goes into the keys ending in 2.
    const std::optional<QByteArray> second = SaveTileAlarmText(file, 0, QStringLiteral("/cpu/0/load/0"), 1, hot);
    ASSERT_TRUE(second);
    const platform::IniFile ini = platform::IniFile::FromText(*second);
    EXPECT_EQ(ini.ReadString("Alarms", "High2", {}), "85.5");
    EXPECT_EQ(ini.ReadString("Alarms", "Command2", {}), "logger hot");
    EXPECT_FALSE(ini.HasKey("Alarms", "Unit2"));
    EXPECT_EQ(ini.ReadString("Alarms", "High0", {}), "90") << "the first tile of that sensor keeps its own";
    EXPECT_FALSE(ini.HasKey("Alarms", "Unit1")) << "a unit the file did not name stays unnamed";
    EXPECT_EQ(ini.ReadString("Alarms", "Command1", {}), "logger cold");
    EXPECT_EQ(ini.ReadString("Alarms#1", "High0", {}), "5") << "another provider's alarms";
    EXPECT_EQ(ini.ReadInteger("Screen", "Width", 0), 640);
    EXPECT_EQ(ini.ReadInteger("Sensors", "Count", 0), 3);
    // The leading comment survives because the given text is edited, not written anew.
    EXPECT_TRUE(second->startsWith("; mine\n"));

    // cleared: its keys go, the others stay
    const std::optional<QByteArray> cleared = SaveTileAlarmText(file, 0, QStringLiteral("/cpu/0/load/0"), 0, {});
    // Default settings hold no threshold, which removes the tile's keys instead of writing empty
    // ones.
    ASSERT_TRUE(cleared);
    const platform::IniFile without = platform::IniFile::FromText(*cleared);
    EXPECT_FALSE(without.HasKey("Alarms", "High0"));
    EXPECT_FALSE(without.HasKey("Alarms", "Notify0"));
    EXPECT_EQ(without.ReadString("Alarms", "Low1", {}), "10");

    // a temperature's unit is written beside its thresholds
    const AlarmSettings inF {185.0, {}, ThresholdUnit::Fahrenheit, false, {}};
    const platform::IniFile withUnit = platform::IniFile::FromText(
        *SaveTileAlarmText(file, 0, QStringLiteral("/cpu/0/temperature/0"), 0, inF));
    EXPECT_EQ(withUnit.ReadString("Alarms", "Unit1", {}), "F");
    EXPECT_EQ(withUnit.ReadString("Alarms", "High1", {}), "185");
    EXPECT_FALSE(withUnit.HasKey("Alarms", "Low1"));

    // tiles the file does not hold
    EXPECT_FALSE(SaveTileAlarmText(file, 0, QStringLiteral("/cpu/0/load/0"), 2, hot));
    // Each refused call misses in one respect: above, a third tile of a sensor that has two; then
    // an unknown sensor, a section number the file lacks, and an empty file. The result is then no
    // text at all, not an unchanged copy.
    EXPECT_FALSE(SaveTileAlarmText(file, 0, QStringLiteral("/cpu/0/temperature/1"), 0, hot));
    EXPECT_FALSE(SaveTileAlarmText(file, 2, QStringLiteral("/cpu/0/load/0"), 0, hot));
    EXPECT_FALSE(SaveTileAlarmText({}, 0, QStringLiteral("/cpu/0/load/0"), 0, hot));
}

// Tiles added or moved on screen stay unsaved; the alarm of a tile the file holds is written at
// once, of one it does not hold not at all; a failed write names the file and the reason.
TEST(DashboardAlarms, ATilesAlarmIsWrittenAtOnceWithoutTheOtherChanges)
{
    QTemporaryDir dir;
    const DashboardFileLocation at {dir.filePath("gaugeloft"), "DESK", dir.filePath("config"), true};
    const QString perComputer = dir.filePath("config/gaugeloft.DESK.ini");
    // first use: only the shared file beside the program
    const QByteArray shared = "[Sensors]\nCount=2\nId0=/cpu/0/load/0\nId1=/cpu/0/temperature/0\n";
    Write(dir.filePath("gaugeloft.ini"), shared);
    Dashboard d;
    LoadDashboard(at, d.Parts());
    ASSERT_EQ(d.world.tiles.Count(), 2);
    // The screen now starts with the temperature, while the file still has it second. The test
    // depends on this difference: a save that used the screen position would write High0 instead
    // of High1.
    d.world.tiles.SwapTiles(d.world.tiles.At(0).TileNumber, d.world.tiles.At(1).TileNumber);  // unsaved
    d.AddTile("/cpu/0/temperature/1");
    TSensorFrame& temperature = d.world.tiles.At(0);
    ASSERT_EQ(temperature.SensorId, "/cpu/0/temperature/0");
    temperature.Alarm.SetSettings({80.0, {}, ThresholdUnit::Celsius, true, {}});

    bool written = false;
    // The returned text is an error message, empty when nothing failed; whether the file was
    // written is told separately through `written`. The per-computer file does not exist yet, so
    // its content starts from the shared one.
    EXPECT_EQ(SaveTileAlarm(at, 0, d.world.tiles, temperature, {}, &written), QString());
    EXPECT_TRUE(written);
    const platform::IniFile ini = platform::IniFile::FromText(Bytes(perComputer));
    EXPECT_EQ(ini.ReadString("Alarms", "High1", {}), "80") << "the file's second tile";
    EXPECT_EQ(ini.ReadString("Alarms", "Unit1", {}), "C");
    EXPECT_EQ(ini.ReadInteger("Sensors", "Count", 0), 2) << "the added tile is not saved";
    EXPECT_EQ(ini.ReadString("Sensors", "Id0", {}), "/cpu/0/load/0") << "nor the swap";
    EXPECT_FALSE(ini.HasSection("Screen")) << "nor the window";
    EXPECT_EQ(Bytes(dir.filePath("gaugeloft.ini")), shared) << "the shared file stays as it is";

    // the added tile: left for "Save View"
    TSensorFrame& added = d.world.tiles.At(2);
    added.Alarm.SetSettings({70.0, {}, ThresholdUnit::Celsius, false, {}});
    // Kept to compare byte for byte, which shows that neither the skipped save nor the failed one
    // below changes the file.
    const QByteArray before = Bytes(perComputer);
    // A tile the file does not hold is no error: the message is empty as after a successful save,
    // and only `written` tells the two apart.
    EXPECT_EQ(SaveTileAlarm(at, 0, d.world.tiles, added, {}, &written), QString());
    EXPECT_FALSE(written);
    EXPECT_EQ(Bytes(perComputer), before);

    // a full disk: the file named with the reason, the old file intact
    temperature.Alarm.SetSettings({90.0, {}, ThresholdUnit::Celsius, true, {}});
    // The passed function takes the place of the real write and reports failure with its reason;
    // the calls above pass an empty one and the file is written normally.
    const QString message = SaveTileAlarm(at, 0, d.world.tiles, temperature,
                                          [](const QString&, const QByteArray&, QString* why) {
                                              *why = "No space left on device";
                                              return false;
                                          },
                                          &written);
    EXPECT_EQ(message, "Unable to write to " + perComputer + "\nNo space left on device");
    EXPECT_FALSE(written);
    // The file still holds the 80 of the first save, although the tile on screen now has 90.
    EXPECT_EQ(Bytes(perComputer), before);
}

} // namespace
} // namespace gaugeloft
