/*
 * Builds a sensor's tree text straight from the reader's current instance, using the same type
 * table and unit scaling as the reading records.
 */
#include "sensors/sensornodetext.h"

#include "platform/numberformat.h"
#include "sensors/sensordata.h"
#include "sensors/typetables.h"

#include <cmath>

namespace gaugeloft {

bool AppendSensorNodeText(QString& out, const TWMI_OHM_Sensor& reader, bool showFahrenheit)
{
    static const QString unknownFormat = QStringLiteral("%.1n");
    static const QString fahrenheitFormat = QStringLiteral("%.0n 'F");
    const int row = reader.SensorTypeIndex();
    // Unknown names also come back as the stData row, so at that row the name itself has to be
    // compared.
    const bool known = row != stData
        || reader.SensorType.compare(QLatin1String(kSensorTypes[stData].name), Qt::CaseInsensitive) == 0;
    out += reader.Name;
    out += QLatin1String(": ");
    double value = reader.Value;
    if (!std::isfinite(value)) {
        out += QLatin1String("...");  // as a tile waiting for its sensor
        return known;
    }
    QString format = known ? UnitFormatAt(row) : unknownFormat;
    if (known)
        value = ApplyUnitScaling(row, value, format);
    if (known && row == stTemperature && showFahrenheit) {
        format = fahrenheitFormat;
        // The reader's value is still in Celsius, unlike a record's, so it is converted here: 50
        // becomes 122.
        value = ToFahrenheit(value);
    }
    AppendPattern(out, format, value);
    return known;
}

QString UnknownSensorTypeMessage(const QString& typeName)
{
    return QStringLiteral("Unknown sensor type: ") + typeName;
}

} // namespace gaugeloft
