#pragma once

// The unit of a temperature's thresholds: Celsius or Fahrenheit, whichever the user entered them
// in, converted where they are shown or compared. Every other sensor's thresholds are in its
// stated unit.

#include "dashboard/tilealarm.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace gaugeloft {

// Whether an identifier names a temperature, as far as its text tells: a "temperature" type
// segment before the sensor's number (Libre Hardware Monitor, a fleet's thermal zones) or an
// hwmon "temp<n>" input (this machine's chips and a fleet's). Letter case is ignored.
bool IsTemperatureIdentifier(QStringView identifier);

// The unit temperatures are shown in.
inline ThresholdUnit TemperatureUnit(bool showFahrenheit)
{
    return showFahrenheit ? ThresholdUnit::Fahrenheit : ThresholdUnit::Celsius;
}

// The threshold unit of readings stated in `statedUnit` (a record's StatedUnit().Text): Celsius
// or Fahrenheit for a temperature's unit, Stated for any other.
ThresholdUnit ThresholdUnitOfStated(const QString& statedUnit);
// The unit's text as a temperature reading states it ("'C", "'F"); empty for Stated.
QString ThresholdUnitText(ThresholdUnit unit);

// `value` given in `from`, in `to`: converted between Celsius and Fahrenheit, otherwise as it is.
double ConvertThreshold(double value, ThresholdUnit from, ThresholdUnit to);
std::optional<double> ConvertThreshold(const std::optional<double>& value, ThresholdUnit from, ThresholdUnit to);

// How the dashboard file writes a unit ("C", "F"; empty for Stated) and reads it back: anything
// else is no unit.
QString ThresholdUnitKey(ThresholdUnit unit);
std::optional<ThresholdUnit> ThresholdUnitFromKey(const QString& text);

} // namespace gaugeloft
