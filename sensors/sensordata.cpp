/*
 * Holds a node's reading, walks the animated value toward it and turns readings into text.
 * SetValue fixes the step and each Advance adds it once, while formatting works from the type's
 * row and the display flags without changing the record.
 */
#include "sensors/sensordata.h"

#include "platform/numberformat.h"
#include "sensors/typetables.h"

#include <cmath>

namespace gaugeloft {

void TSensorData::SetValue(double x)
{
    Value = x;
    if (!std::isfinite(x)) {
        Step = 0;
        return;
    }
    // A NaN here would survive the subtraction below, so the first real reading is taken over at
    // once.
    if (!std::isfinite(Animated))
        Animated = x;
    // From 40 to 50 with Steps at 5 the step is 2, and five Advance calls arrive.
    Step = (x - Animated) / (Steps < 1 ? 1 : Steps);
}

void TSensorData::Advance()
{
    if (Steps < 1)
        Steps = 1;
    Animated += Step;
}

QString TSensorData::FormatReading(double x) const
{
    if (!std::isfinite(x))
        return QStringLiteral("...");  // no reading, never a 0
    const int row = TypeIndex < kSensorTypes.size() ? int(TypeIndex) : int(stData);
    QString fmt = UnitFormatAt(row);
    // Scaling may rewrite fmt, so the flags are applied after it.
    const double v = ApplyUnitScaling(row, x, fmt);
    if (row == stTemperature && Fahrenheit)
        fmt = QStringLiteral("%.0n 'F");
    if (SingleLine) {
        const qsizetype crlf = fmt.indexOf(QLatin1String("\r\n"));
        if (crlf >= 0)
            fmt.replace(crlf, 2, QLatin1Char(' '));
    }
    if (BareNumber)
        fmt = QStringLiteral("%.0n");
    return FormatPattern(fmt, v);
}

ReadingUnit TSensorData::StatedUnit() const
{
    const int row = TypeIndex < kSensorTypes.size() ? int(TypeIndex) : int(stData);
    if (row == stClock)
        return {QStringLiteral("MHz"), 1};
    if (row == stThroughput)
        return {QStringLiteral("KB/s"), 1.0 / 1024};
    if (row == stTemperature && Fahrenheit)
        return {QStringLiteral("'F"), 1};
    // what follows the number in the type's format ("%.1n 'C", "%.0n%%")
    QString format = UnitFormatAt(row);
    // "%.1n 'C" leaves "'C", "%.0n%%" leaves "%" and "%.3n" leaves an empty unit.
    const qsizetype number = format.indexOf(QLatin1Char('n'));
    format = format.mid(number + 1).replace(QLatin1String("%%"), QLatin1String("%"));
    return {format.simplified(), 1};
}

double ToFahrenheit(double celsius)
{
    return celsius * 9 / 5 + 32;
}

double ToCelsius(double fahrenheit)
{
    return (fahrenheit - 32) * 5 / 9;
}

} // namespace gaugeloft
