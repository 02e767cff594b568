/*
 * Maps type names to icon slots, table rows and unit formats, and scales readings to the unit they
 * print in. Sensor rows follow the order of sources::kShownSensorTypes, and the formats here are
 * joined to those names at compile time. Name lookups settle on a row first; formats and scaling
 * then work by row number, with stData standing in for unknown names.
 */
#include "sensors/typetables.h"

#include <QLatin1String>

#include <cmath>
#include <string_view>

namespace gaugeloft {

// Several names may share a slot, as "RAM" and "Memory" do with 5. The array size is repeated in
// the header's declaration and must change with the rows.
constexpr std::array<HardwareTypeRow, 17> kHardwareTypes = {{
    {"Mainboard", 1},
    {"Aquacomputer", 13},
    {"SuperIO", 2},
    {"CPU", 6},
    {"GpuNvidia", 3},
    {"GpuAti", 3},
    {"RAM", 5},
    {"TBalancer", 13},
    {"Heatmaster", 13},
    {"HDD", 4},
    {"Network", 11},
    {"Motherboard", 1},
    {"Memory", 5},
    {"Storage", 4},
    {"GpuAmd", 3},
    {"Psu", 12},
    {"Battery", 12},
}};

namespace {

constexpr std::size_t kSensorTypeCount = sources::kShownSensorTypes.size();

// The unit format of each row of sources::kShownSensorTypes.
constexpr std::array<const char*, kSensorTypeCount> kUnitFormatOfRow = {
    "%.3n V",    // Voltage
    "%.2n GHz",  // Clock
    "%.0n Hz",   // Frequency
    "%.1n 'C",   // Temperature
    "%.0n%%",    // Load
    "%.0n RPM",  // Fan
    "%.1n L/h",  // Flow
    "%.0n%%",    // Control
    "%.0n%%",    // Level
    "%.1n W",    // Power
    "%.1n GB",   // Data
    "%.1n MB",   // SmallData
    "%.3n",      // Factor
    "%.1n KB/s", // Throughput
    "%.0n mWh",  // Energy
    "%.3n A",    // Current
};

// Taking a string_view makes the comparison go by characters, not by pointer.
constexpr bool RowIs(int row, std::string_view name)
{
    return name == sources::kShownSensorTypes[std::size_t(row)];
}
// Reordering or adding a shown type without matching the enum stops the build here; otherwise
// readings would silently take another type's format. The order of kUnitFormatOfRow is not checked
// and has to be kept by hand.
static_assert(RowIs(stVoltage, "Voltage") && RowIs(stClock, "Clock") && RowIs(stFrequency, "Frequency")
                  && RowIs(stTemperature, "Temperature") && RowIs(stLoad, "Load") && RowIs(stFan, "Fan")
                  && RowIs(stFlow, "Flow") && RowIs(stControl, "Control") && RowIs(stLevel, "Level")
                  && RowIs(stPower, "Power") && RowIs(stData, "Data") && RowIs(stSmallData, "SmallData")
                  && RowIs(stFactor, "Factor") && RowIs(stThroughput, "Throughput") && RowIs(stEnergy, "Energy")
                  && RowIs(stCurrent, "Current") && kSensorTypeCount == stCurrent + 1,
              "the row names of SensorTypeIndexes follow sources::kShownSensorTypes");

} // namespace

// Built by a lambda run at compile time, so the names exist in one place only and no start-up
// order matters.
constexpr std::array<SensorTypeRow, kSensorTypeCount> kSensorTypes = [] {
    std::array<SensorTypeRow, kSensorTypeCount> rows {};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {sources::kShownSensorTypes[i], kUnitFormatOfRow[i]};
    return rows;
}();

namespace {

// The unit formats as shared QStrings, so handing one out copies no characters.
const std::array<QString, kSensorTypeCount>& unitFormats()
{
    // Filled on the first call and shared from then on; the language makes this initialisation
    // happen once even with several threads.
    static const std::array<QString, kSensorTypeCount> formats = [] {
        std::array<QString, kSensorTypeCount> f;
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = QString::fromLatin1(kSensorTypes[i].unitFormat);
        return f;
    }();
    return formats;
}

bool sameName(QStringView typeName, const char* name)
{
    return typeName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

int HardwareIconIndex(QStringView typeName)
{
    for (const HardwareTypeRow& row : kHardwareTypes) {
        if (sameName(typeName, row.name))
            return row.iconSlot;
    }
    return 0;
}

int SensorTypeIndex(QStringView typeName)
{
    // The lookup gives a negative row for an unknown name. Turning it into stData loses that fact,
    // so callers who need it use UnitFormat's flag or compare the name.
    const int row = sources::ShownSensorTypeRow(typeName);
    return row < 0 ? stData : row;
}

QString UnitFormat(QStringView typeName, bool* known)
{
    const int row = sources::ShownSensorTypeRow(typeName);
    if (known)
        *known = row >= 0;
    if (row < 0)
        return QStringLiteral("%.1n");
    return unitFormats()[row];
}

QString UnitFormatAt(int typeIndex)
{
    if (typeIndex < 0 || typeIndex >= int(kSensorTypes.size()))
        typeIndex = stData;
    return unitFormats()[typeIndex];
}

int AnimationSteps(int intervalMs)
{
    if (intervalMs <= 0)
        return 1;
    // At 150 ms x is about 5.67 and gives 6; at 400 ms it is exactly 1.5, a tie that goes to the
    // even 2. At 1000 ms it is 0, which the last line lifts to 1.
    const double x = 1000.0 / intervalMs - 1;
    double r = std::floor(x);
    const double frac = x - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0))
        r += 1;
    return r < 1 ? 1 : int(r);
}

double ApplyUnitScaling(int typeIndex, double v, QString& format)
{
    if (typeIndex == stClock) {
        // 3600 prints as 3.6 in the GHz format passed in, while 800 stays 800 and switches the
        // format to MHz.
        if (v >= 1000)
            return v / 1000;
        format = QStringLiteral("%.0n MHz");
        return v;
    }
    if (typeIndex == stThroughput) {
        constexpr double kGiB = 1073741824.0;
        constexpr double kMiB = 1048576.0;
        QChar unit;
        // The larger limit is tested first, since a value past it passes the MB test too. 5242880
        // becomes 5 with "MB/s".
        if (v >= kGiB) {
            unit = QLatin1Char('G');
            v /= kGiB;
        } else if (v >= kMiB) {
            unit = QLatin1Char('M');
            v /= kMiB;
        } else {
            // Small readings keep the format's own 'K', so only the number changes: 2048 becomes
            // 2.
            return v / 1024;
        }
        // The table's own format is swapped for a literal, which saves a copy.
        if (format == unitFormats()[stThroughput])
            format = unit == u'G' ? QStringLiteral("%.1n GB/s") : QStringLiteral("%.1n MB/s");
        else if (format.size() > 5)
            format[5] = unit;
        return v;
    }
    return v;
}

} // namespace gaugeloft
