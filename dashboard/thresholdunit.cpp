/*
 * Tells which unit a temperature threshold is in and converts between Celsius and Fahrenheit. Unit
 * texts come from a sample sensor record, and stated units are matched against those same texts,
 * so both sides share one spelling. Stated is the fallback for unmatched text, and conversion
 * leaves its values alone.
 */
#include "dashboard/thresholdunit.h"

#include "sensors/sensordata.h"
#include "sensors/typetables.h"

namespace gaugeloft {

namespace {

bool IsHwmonTemperatureInput(QStringView input)
{
    // A bare "temp" is refused here because the digit loop would accept an empty remainder;
    // "temp1" passes, "temp1_input" fails at the underscore.
    if (!input.startsWith(QLatin1String("temp"), Qt::CaseInsensitive) || input.size() == 4)
        return false;
    for (QChar c : input.mid(4)) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// The stated unit of a temperature record shown one way or the other.
QString TemperatureUnitText(bool fahrenheit)
{
    TSensorData record;
    record.IsSensor = true;
    record.TypeIndex = stTemperature;
    record.Fahrenheit = fahrenheit;
    return record.StatedUnit().Text;
}

} // namespace

bool IsTemperatureIdentifier(QStringView identifier)
{
    // ".../<type>/<n>" or ".../hwmon/<chip>/<input>"
    const qsizetype last = identifier.lastIndexOf(u'/');
    if (last <= 0)
        return false;
    const QStringView head = identifier.left(last);
    const QStringView tail = identifier.mid(last + 1);
    const qsizetype before = head.lastIndexOf(u'/');
    if (before < 0)
        return false;
    // For "/x/temperature/0" the head ends in "temperature" and the tail is "0"; a trailing slash
    // leaves an empty tail and is refused.
    if (head.mid(before + 1).compare(QLatin1String("temperature"), Qt::CaseInsensitive) == 0)
        return !tail.isEmpty();
    const QStringView rest = head.left(before);
    const qsizetype chipStart = rest.lastIndexOf(u'/');
    // The hwmon segment needs a slash before it: "/hwmon/chip/temp1" matches, "hwmon/chip/temp1"
    // does not.
    return chipStart >= 0 && rest.mid(chipStart + 1).compare(QLatin1String("hwmon"), Qt::CaseInsensitive) == 0
        && IsHwmonTemperatureInput(tail);
}

ThresholdUnit ThresholdUnitOfStated(const QString& statedUnit)
{
    if (statedUnit.isEmpty())
        return ThresholdUnit::Stated;
    if (statedUnit == ThresholdUnitText(ThresholdUnit::Celsius))
        return ThresholdUnit::Celsius;
    if (statedUnit == ThresholdUnitText(ThresholdUnit::Fahrenheit))
        return ThresholdUnit::Fahrenheit;
    return ThresholdUnit::Stated;
}

QString ThresholdUnitText(ThresholdUnit unit)
{
    // Built on the first call and kept, since ThresholdUnitOfStated may ask for both texts each
    // time.
    static const QString celsius = TemperatureUnitText(false);
    static const QString fahrenheit = TemperatureUnitText(true);
    switch (unit) {
    case ThresholdUnit::Celsius: return celsius;
    case ThresholdUnit::Fahrenheit: return fahrenheit;
    case ThresholdUnit::Stated: break;
    }
    return QString();
}

double ConvertThreshold(double value, ThresholdUnit from, ThresholdUnit to)
{
    if (from == ThresholdUnit::Celsius && to == ThresholdUnit::Fahrenheit)
        return ToFahrenheit(value);
    // Multiplying before dividing stays in floating point: 95 gives 63 * 5 / 9 = 35.
    if (from == ThresholdUnit::Fahrenheit && to == ThresholdUnit::Celsius)
        return (value - 32) * 5 / 9;
    return value;
}

std::optional<double> ConvertThreshold(const std::optional<double>& value, ThresholdUnit from, ThresholdUnit to)
{
    // An unset threshold stays unset instead of turning into a number.
    return value ? std::optional<double>(ConvertThreshold(*value, from, to)) : std::nullopt;
}

QString ThresholdUnitKey(ThresholdUnit unit)
{
    switch (unit) {
    case ThresholdUnit::Celsius: return QStringLiteral("C");
    case ThresholdUnit::Fahrenheit: return QStringLiteral("F");
    case ThresholdUnit::Stated: break;
    }
    return QString();
}

std::optional<ThresholdUnit> ThresholdUnitFromKey(const QString& text)
{
    const QString key = text.trimmed();
    if (key.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
        return ThresholdUnit::Celsius;
    if (key.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
        return ThresholdUnit::Fahrenheit;
    // Empty text also lands here, so the key written for Stated reads back as no unit and the
    // caller must choose one.
    return std::nullopt;
}

} // namespace gaugeloft
