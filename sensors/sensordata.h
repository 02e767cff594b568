#pragma once

// The reading record of one hardware or sensor node of the tree.

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace gaugeloft {

// The unit readings are stated in away from the tile (alarm thresholds, the history, the log of
// readings): `Scale` times the record's value is the reading in `Text`.
struct ReadingUnit {
    QString Text;  // "'C", "%", "MHz"; empty for plain factors
    double Scale = 1;
};

class TSensorData {
public:
    bool IsSensor = false;   // false for a hardware node
    QString Name;
    QString Identifier;      // lookup key, compared ignoring case
    QString Parent;          // Identifier of the owning hardware item
    QString TypeName;        // hardware or sensor type as the provider names it
    // Latest reading, already in Fahrenheit where that applies; NaN when the source could give
    // none (a read that failed): no reading, never a 0. Min and Max then stay as they were.
    double Value = 0;
    double Animated = 0;     // walks toward Value, one Step per Advance; holds while no reading
    double Step = 0;
    double Min = 0;
    double Max = 0;
    // The hardware's own limits, converted like Value; NaN where the provider states none.
    double High = std::numeric_limits<double>::quiet_NaN();
    double Critical = std::numeric_limits<double>::quiet_NaN();
    int32_t Steps = 0;       // animation steps per poll
    uint8_t TypeIndex = 0;   // row of kSensorTypes; stData for unknown names
    // Value, Min, Max, High and Critical of a temperature are in Fahrenheit and print so; set
    // with them by every readings pass (and detection).
    bool Fahrenheit = false;
    bool SingleLine = false; // first CR LF of the format becomes one blank
    bool BareNumber = false; // "%.0n", no unit

    // Whether Value is a reading.
    bool HasReading() const { return std::isfinite(Value); }
    // Stores a reading and the step that takes Animated there in Steps steps; no reading (not
    // finite) stops the animation where it stands.
    void SetValue(double x);
    // One animation step; no clamping at Value.
    void Advance();

    // x formatted by TypeIndex and the flags; TypeIndex out of range formats as stData. What
    // is no reading (NaN, infinities) formats as "...", as a tile waiting for one shows.
    QString FormatReading(double x) const;
    QString FormatValue() const { return FormatReading(Value); }
    QString FormatMin() const { return FormatReading(Min); }
    QString FormatMax() const { return FormatReading(Max); }
    // The type's unit, whatever the size of the reading: clocks in MHz and throughput in KB/s
    // (which the tile shows in larger units when they grow), temperatures in 'F where shown so.
    ReadingUnit StatedUnit() const;
};

// c * 9 / 5 + 32, in that order.
double ToFahrenheit(double celsius);
// (f - 32) * 5 / 9.
double ToCelsius(double fahrenheit);

} // namespace gaugeloft
