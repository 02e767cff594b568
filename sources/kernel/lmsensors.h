#pragma once

// The user's lm-sensors configuration (/etc/sensors3.conf, /etc/sensors.d/*) applied to the
// hwmon chips through libsensors, so that labels, ignored inputs and computed values match what
// `sensors` and the other monitors on the machine show. libsensors reads the real /sys only.
//
// Inputs keep their pread: only an input whose configuration computes its value is read through
// libsensors (sensors_get_value), which opens its file at every read.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace gaugeloft::sources::kernel {

struct HwmonChip;

// An input read through libsensors, its configured compute expression applied.
struct LmSensorsReading {
    QByteArray prefix; // libsensors' chip name, copied: it outlives a new discovery
    QByteArray path;
    short busType = 0;
    short busNumber = 0;
    int address = 0;
    int subfeature = -1;
    double toInputUnit = 1; // libsensors' unit (V, °C, W, J, ...) to the input's unit

    // The value in the input's unit; nullopt when it cannot be read, with `gone` set when the
    // file went away.
    std::optional<double> Read(bool& gone) const;
};

// Applies the configuration to `chips`, as ScanHwmon found them under /sys: inputs it ignores
// are removed, its labels replace the inputs' own (`userLabel` set), inputs it computes get
// `computed`. Every configuration file that parses applies; one that does not is left out, and
// `notice` is told, in one text, each such file and the line it failed at.
void ApplyLmSensorsConfiguration(std::vector<HwmonChip>& chips, const std::function<void(const QString&)>& notice);

} // namespace gaugeloft::sources::kernel
