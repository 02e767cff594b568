#pragma once

// The node exporter's samples sorted by machine: which metric families are read, and what one
// machine's samples say (its chips and their inputs, CPU times, memory, counters of disks and
// network interfaces, batteries, file systems, how busy its graphics cards are). NodeMetrics lays a machine out as hardware and
// sensors.

#include "sources/promtext.h"
#include "sources/sensorsource.h"

#include <QHash>
#include <QString>

#include <iterator>
#include <map>
#include <optional>

namespace gaugeloft::sources::node {

// The hwmon value families, in the kernel source's order within a chip and with its units.
struct HwmonKind {
    const char* metric;
    const char* prefix; // of the sensor label ("temp1")
    const char* stem;
    const char* sensorType;
    double factor;
    int preference; // power: the input beats the average
};

inline constexpr HwmonKind kHwmonKinds[] = {
    {"node_hwmon_temp_celsius", "temp", "Temperature", "Temperature", 1, 0},
    {"node_hwmon_fan_rpm", "fan", "Fan", "Fan", 1, 0},
    {"node_hwmon_pwm", "pwm", "Fan Control", "Control", 100.0 / 255.0, 0},
    {"node_hwmon_in_volts", "in", "Voltage", "Voltage", 1, 0},
    {"node_hwmon_curr_amps", "curr", "Current", "Current", 1, 0},
    {"node_hwmon_power_watt", "power", "Power", "Power", 1, 1},
    {"node_hwmon_power_average_watt", "power", "Power", "Power", 1, 0},
    // the Energy row counts milliwatt-hours, as the kernel source reads energy*_input (µJ)
    {"node_hwmon_energy_joule_total", "energy", "Energy", "Energy", 1000.0 / 3600.0, 0}, // J → mWh
    // the exporter divides the kernel's milli-percent by a million
    {"node_hwmon_humidity", "humidity", "Humidity", "Level", 1000, 0},
};
inline constexpr int kHwmonKindCount = int(std::size(kHwmonKinds));

// Kinds of one sensor prefix (the two power families) sort together.
int KindOrder(int kind);

enum Family {
    ChipNames = kHwmonKindCount,
    SensorLabel,
    CpuSeconds,
    CpuInfo,
    CpuFrequency,
    MemTotal,
    MemAvailable,
    NetReceive,
    NetTransmit,
    DiskRead,
    DiskWritten,
    DiskInfo,
    Uname,
    ScrapeTime,
    SupplyInfo,
    SupplyCapacity,
    SupplyVoltage,
    SupplyPower,
    FsSize,
    FsFree,
    SwapTotal,
    SwapFree,
    DiskBusy,
    RaplPackage,
    ThermalZone,
    PressureCpu,
    PressureIo,
    PressureMemory,
    GpuBusy,
    TempHigh,     // a temperature input's *_max
    TempCritical, // and its *_crit
    News, // the target was scraped since the last answer
    TargetCount, // how many targets the server has (of no machine)
};

// The family of a metric name, or -1 when it is not read.
int FamilyOf(const QString& metric);

// A label value as a piece of an identifier: '/' (and '%', to keep pieces apart) escaped.
QString IdPart(const QString& text);

struct HwmonInput {
    int kind = 0;
    int index = 0;
    double value = 0;
};

struct Chip {
    QString chipName;
    std::map<QString, HwmonInput> inputs; // by sensor ("temp1")
    QHash<QString, QString> labels;       // sensor → label
    std::map<QString, SensorLimits> limits; // sensor → the chip's limits
};

struct CpuTimes {
    double total = 0;
    double idle = 0; // idle and iowait
};

struct Counters {
    std::optional<double> in;  // received, read
    std::optional<double> out; // transmitted, written
    std::optional<double> busy; // a disk's seconds spent doing I/O
};

// Seconds some task waited for the CPU, for I/O, for memory (pressure stall information).
struct Pressure {
    std::optional<double> cpu, io, memory;
};

struct Supply {
    QString type, status, model;
    std::optional<double> capacity, voltage, power;
};

struct FileSystem {
    std::optional<double> size, free;
};

struct Machine {
    bool exporter = false; // node exporter samples came, not only the target's scrape time
    bool news = false;     // listed as scraped since the last answer (an answer of news only)
    QString nodename;
    std::optional<qint64> scrapeMs;
    qint64 latestMs = 0;
    bool hasLatest = false;
    QString cpuModel;
    std::map<int, CpuTimes> cpus;
    std::map<int, double> clocksHz;
    std::optional<double> memTotal, memAvailable, swapTotal, swapFree;
    std::map<QString, Chip> chips;
    std::map<QString, Counters> nics, disks;
    QHash<QString, QString> diskModels;
    std::map<QString, Supply> supplies;
    std::map<QString, FileSystem> fileSystems; // by device ("nvme0n1p2"), each counted once
    std::map<int, double> packageJoules;       // RAPL, by package
    std::map<int, std::pair<QString, double>> thermalZones; // by zone: its type and °C
    std::map<QString, double> gpuBusy;                      // by DRM card ("card0"): percent busy
    Pressure pressure;
};

// The disk a partition's device belongs to: the longest disk name it starts with.
const QString* DiskOf(const std::map<QString, Counters>& disks, const QString& device);

// Notes one sample of a family in its machine.
void Take(Machine& m, const PromSample& s, int family);

} // namespace gaugeloft::sources::node
