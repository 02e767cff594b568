/*
 * Sorts node exporter samples into the fields of one Machine. FamilyOf maps a metric's name to a
 * number, and Take uses that number and the sample's labels to choose where the value goes.
 * Samples of one chip, disk or supply may come in any order, because each finds or creates its
 * entry by label. Values are stored as they were read, apart from the CPU times, which are summed,
 * and the scrape time, which becomes milliseconds. The other functions give layout code a sort
 * order, safe identifier pieces and the disk behind a partition.
 */
#include "sources/nodesamples.h"

#include "sources/promquery.h"

#include <cmath>

namespace gaugeloft::sources::node {

namespace {

// "temp12" for the prefix "temp" → 12; -1 when the name is not of that form.
int InputIndex(const QString& sensor, const char* prefix)
{
    const QLatin1String p(prefix);
    // At least one and at most six digits may follow the prefix, so the index stays below 1000000
    // and cannot overflow an int.
    if (!sensor.startsWith(p) || sensor.size() == p.size() || sensor.size() > p.size() + 6)
        return -1;
    int index = 0;
    for (qsizetype i = p.size(); i < sensor.size(); ++i) {
        const char16_t c = sensor.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // For "temp12" the index goes 0, 1, 12.
        index = index * 10 + (c - u'0');
    }
    return index;
}

// A CPU, package or zone number from its label, or -1.
int CpuNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Text that is empty or not a number leaves ok false and gives -1. The length limit also turns
    // away long zero-padded forms: "0000012" gives 12, "00000012" gives -1.
    return ok && n >= 0 && n < 1000000 && text.size() <= 7 ? n : -1;
}

} // namespace

// Kinds of one sensor prefix (the two power families) sort together.
int KindOrder(int kind)
{
    // The lowest kind with the same prefix stands for all that share it: if kinds 3 and 5 share
    // one, both return 3. The kind must be a valid index into kHwmonKinds.
    for (int k = 0; k < kind; ++k) {
        if (qstrcmp(kHwmonKinds[k].prefix, kHwmonKinds[kind].prefix) == 0)
            return k;
    }
    return kind;
}

int FamilyOf(const QString& metric)
{
    // Built once, on the first call. Hwmon kinds are entered under their own table index, which is
    // why Take can tell them from the other families by comparing with kHwmonKindCount.
    static const QHash<QString, int> families = [] {
        QHash<QString, int> h;
        for (int k = 0; k < kHwmonKindCount; ++k)
            h.insert(QLatin1String(kHwmonKinds[k].metric), k);
        const std::pair<const char*, int> others[] = {
            {"node_hwmon_chip_names", ChipNames},
            {"node_hwmon_sensor_label", SensorLabel},
            {"node_cpu_seconds_total", CpuSeconds},
            {"node_cpu_info", CpuInfo},
            {"node_cpu_scaling_frequency_hertz", CpuFrequency},
            {"node_memory_MemTotal_bytes", MemTotal},
            {"node_memory_MemAvailable_bytes", MemAvailable},
            {"node_network_receive_bytes_total", NetReceive},
            {"node_network_transmit_bytes_total", NetTransmit},
            {"node_disk_read_bytes_total", DiskRead},
            {"node_disk_written_bytes_total", DiskWritten},
            {"node_disk_info", DiskInfo},
            {"node_uname_info", Uname},
            {kScrapeTimeMetric, ScrapeTime},
            {kNewsMetric, News},
            {kTargetCountMetric, TargetCount},
            {"node_power_supply_info", SupplyInfo},
            {"node_power_supply_capacity", SupplyCapacity},
            {"node_power_supply_voltage_volt", SupplyVoltage},
            {"node_power_supply_power_watt", SupplyPower},
            {"node_filesystem_size_bytes", FsSize},
            {"node_filesystem_free_bytes", FsFree},
            {"node_memory_SwapTotal_bytes", SwapTotal},
            {"node_memory_SwapFree_bytes", SwapFree},
            {"node_disk_io_time_seconds_total", DiskBusy},
            {"node_rapl_package_joules_total", RaplPackage},
            {"node_thermal_zone_temp", ThermalZone},
            {"node_pressure_cpu_waiting_seconds_total", PressureCpu},
            {"node_pressure_io_waiting_seconds_total", PressureIo},
            {"node_pressure_memory_waiting_seconds_total", PressureMemory},
            {"node_drm_gpu_busy_percent", GpuBusy},
            {"node_hwmon_temp_max_celsius", TempHigh},
            {"node_hwmon_temp_crit_celsius", TempCritical},
        };
        for (const auto& [name, family] : others)
            h.insert(QLatin1String(name), family);
        return h;
    }();
    // A metric not in the table gives -1, which must not be passed on to Take.
    return families.value(metric, -1);
}

// A label value as a piece of an identifier: '/' (and '%', to keep pieces apart) escaped.
QString IdPart(const QString& text)
{
    if (!text.contains(u'/') && !text.contains(u'%'))
        return text;
    QString escaped = text;
    // '%' has to be replaced first, or the '%' of a new "%2F" would be escaped again: "a/b" would
    // become "a%252Fb" instead of "a%2Fb".
    escaped.replace(u'%', QLatin1String("%25")).replace(u'/', QLatin1String("%2F"));
    return escaped;
}

// The disk a partition's device belongs to: the longest disk name it starts with.
const QString* DiskOf(const std::map<QString, Counters>& disks, const QString& device)
{
    // The longest match matters once disk names have two letters: "sdaa1" starts with both "sda"
    // and "sdaa" and belongs to the second. The result points at the map's own key, so it lasts as
    // long as that entry does; it is null when no disk matches.
    const QString* best = nullptr;
    for (const auto& [disk, counters] : disks) {
        if (device.startsWith(disk) && (!best || disk.size() > best->size()))
            best = &disk;
    }
    return best;
}

// Adds one sample to the machine. The family must be one FamilyOf found: a negative one would pass
// the first test and index before the table. Start each read with a fresh Machine, since CPU times
// add up over the samples.
void Take(Machine& m, const PromSample& s, int family)
{
    if (family < kHwmonKindCount) {
        const HwmonKind& kind = kHwmonKinds[family];
        const QString sensor = s.Label(QLatin1StringView("sensor"));
        const int index = InputIndex(sensor, kind.prefix);
        const QString chipLabel = s.Label(QLatin1StringView("chip"));
        // Checked before the chip is looked up, so that an unusable sample does not leave an empty
        // chip behind.
        if (index < 0 || chipLabel.isEmpty())
            return;
        Chip& chip = m.chips[chipLabel];
        // Two kinds sharing a prefix can report the same sensor name. The first is kept until one
        // of equal or higher preference comes: with 1 stored, a 2 replaces it, and a later 1 is
        // then ignored.
        const auto [it, added] = chip.inputs.try_emplace(sensor, HwmonInput {family, index, s.value});
        if (!added && (kHwmonKinds[it->second.kind].preference <= kind.preference))
            it->second = {family, index, s.value};
        return;
    }
    const bool ofChip = family == ChipNames || family == SensorLabel || family == TempHigh || family == TempCritical;
    const QString chipLabel = ofChip ? s.Label(QLatin1StringView("chip")) : QString();
    switch (family) {
    case ChipNames:
        if (!chipLabel.isEmpty())
            m.chips[chipLabel].chipName = s.Label(QLatin1StringView("chip_name"));
        break;
    case SensorLabel:
        if (!chipLabel.isEmpty())
            m.chips[chipLabel].labels.insert(s.Label(QLatin1StringView("sensor")),
                                             s.Label(QLatin1StringView("label")).trimmed());
        break;
    case TempHigh:
    case TempCritical:
        // drivers write 0 for a limit they do not know
        if (!chipLabel.isEmpty() && IsReading(s.value) && s.value > 0) {
            SensorLimits& limits = m.chips[chipLabel].limits[s.Label(QLatin1StringView("sensor"))];
            (family == TempHigh ? limits.high : limits.critical) = s.value;
        }
        break;
    case CpuSeconds:
        if (const int cpu = CpuNumber(s.Label(QLatin1StringView("cpu"))); cpu >= 0) {
            CpuTimes& times = m.cpus[cpu];
            const QString mode = s.Label(QLatin1StringView("mode"));
            // Each mode is a sample of its own, so the sums build up over several calls. Waiting
            // for a disk counts as idle: user 30, system 10, idle 55 and iowait 5 give total 100
            // and idle 60.
            times.total += s.value;
            if (mode == QLatin1String("idle") || mode == QLatin1String("iowait"))
                times.idle += s.value;
        }
        break;
    case CpuInfo:
        // The first model name that is not empty stands for the whole machine.
        if (m.cpuModel.isEmpty())
            m.cpuModel = s.Label(QLatin1StringView("model_name")).trimmed();
        break;
    case CpuFrequency:
        if (const int cpu = CpuNumber(s.Label(QLatin1StringView("cpu"))); cpu >= 0)
            m.clocksHz[cpu] = s.value;
        break;
    case MemTotal: m.memTotal = s.value; break;
    case MemAvailable: m.memAvailable = s.value; break;
    case NetReceive:
    case NetTransmit: {
        const QString device = s.Label(QLatin1StringView("device"));
        if (device.isEmpty() || device == QLatin1String("lo"))
            break;
        Counters& c = m.nics[device];
        (family == NetReceive ? c.in : c.out) = s.value;
        break;
    }
    case DiskRead:
    case DiskWritten:
    case DiskBusy: {
        const QString device = s.Label(QLatin1StringView("device"));
        // Loop devices and RAM disks are left out. "zram" needs its own test because the name does
        // not start with "ram".
        if (device.isEmpty() || device.startsWith(QLatin1String("loop")) || device.startsWith(QLatin1String("ram"))
            || device.startsWith(QLatin1String("zram")))
            break;
        Counters& c = m.disks[device];
        (family == DiskRead ? c.in : family == DiskWritten ? c.out : c.busy) = s.value;
        break;
    }
    case SwapTotal: m.swapTotal = s.value; break;
    case SwapFree: m.swapFree = s.value; break;
    case RaplPackage:
        if (const int package = CpuNumber(s.Label(QLatin1StringView("index"))); package >= 0)
            m.packageJoules[package] = s.value;
        break;
    case ThermalZone:
        if (const int zone = CpuNumber(s.Label(QLatin1StringView("zone"))); zone >= 0)
            m.thermalZones[zone] = {s.Label(QLatin1StringView("type")), s.value};
        break;
    case PressureCpu: m.pressure.cpu = s.value; break;
    case PressureIo: m.pressure.io = s.value; break;
    case PressureMemory: m.pressure.memory = s.value; break;
    case GpuBusy:
        if (const QString card = s.Label(QLatin1StringView("card")); !card.isEmpty())
            m.gpuBusy[card] = s.value;
        break;
    case DiskInfo:
        // Kept apart from the counters, so a model alone does not make a disk appear in the disks
        // map.
        m.diskModels.insert(s.Label(QLatin1StringView("device")), s.Label(QLatin1StringView("model")).trimmed());
        break;
    case Uname: m.nodename = s.Label(QLatin1StringView("nodename")); break;
    case SupplyInfo: {
        Supply& supply = m.supplies[s.Label(QLatin1StringView("power_supply"))];
        supply.type = s.Label(QLatin1StringView("type"));
        supply.status = s.Label(QLatin1StringView("status"));
        supply.model = s.Label(QLatin1StringView("model_name")).trimmed();
        break;
    }
    case SupplyCapacity: m.supplies[s.Label(QLatin1StringView("power_supply"))].capacity = s.value; break;
    case SupplyVoltage: m.supplies[s.Label(QLatin1StringView("power_supply"))].voltage = s.value; break;
    case SupplyPower: m.supplies[s.Label(QLatin1StringView("power_supply"))].power = s.value; break;
    case FsSize:
    case FsFree: {
        const QString device = s.Label(QLatin1StringView("device"));
        if (!device.startsWith(QLatin1String("/dev/")))
            break;
        // The key drops "/dev/", so "/dev/sda1" becomes "sda1", a form DiskOf can match to "sda".
        // A device mounted in several places keeps one entry, so its space is not counted twice.
        FileSystem& fs = m.fileSystems[device.mid(5)];
        (family == FsSize ? fs.size : fs.free) = s.value;
        break;
    }
    // The sample's presence is the message; its value is not read.
    case News: m.news = true; break;
    case ScrapeTime:
        // Seconds become milliseconds: 1700000000.25 gives 1700000000250. The bound keeps the
        // product within a qint64, and NaN or infinity leaves the scrape time unset by this
        // sample.
        if (std::isfinite(s.value) && std::fabs(s.value) < 9.2e15)
            m.scrapeMs = qint64(std::llround(s.value * 1000));
        break;
    // Families without a case here, such as TargetCount, leave the machine unchanged.
    default: break;
    }
}

} // namespace gaugeloft::sources::node
