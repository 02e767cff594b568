#pragma once

// The sensor types the program shows: one row each, in the order of the unit table
// (sensors/typetables). A reader gives its sensors one of these names; a type of any other
// name has no unit and no row, and is not shown.

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <cstddef>

namespace gaugeloft::sources {

inline constexpr std::array<const char*, 16> kShownSensorTypes = {
    "Voltage", "Clock", "Frequency", "Temperature", "Load",      "Fan",    "Flow",       "Control",
    "Level",   "Power", "Data",      "SmallData",   "Factor",    "Throughput", "Energy", "Current",
};

// The row of a type named in any letter case, or -1.
inline int ShownSensorTypeRow(QStringView type)
{
    for (std::size_t row = 0; row < kShownSensorTypes.size(); ++row) {
        if (type.compare(QLatin1StringView(kShownSensorTypes[row]), Qt::CaseInsensitive) == 0)
            return int(row);
    }
    return -1;
}

// Whether `type` is a shown type spelled as its row spells it.
inline bool IsShownSensorType(QStringView type)
{
    const int row = ShownSensorTypeRow(type);
    return row >= 0 && type == QLatin1StringView(kShownSensorTypes[std::size_t(row)]);
}

} // namespace gaugeloft::sources
