/*
 * Turns node exporter samples into hardware and sensor rows, for the one machine of an exposition
 * page or the many instances of a Prometheus query answer. Publish sorts samples into machines,
 * then either reuses a machine's stored rows or has NodeDocumentBuilder lay it out anew. The
 * builder keeps earlier counters, extremes and sensor names in the NodeMetrics object, since rates
 * and loads compare with the read before. A generation number, raised before any layout, stamps
 * what a read touched, and the stamps decide afterwards what is forgotten.
 */
#include "sources/nodemetrics.h"

#include "sources/kernel/hwmon.h"
#include "sources/kernel/kernelmodel.h"
#include "sources/nodesamples.h"
#include "sources/promquery.h"

#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace gaugeloft::sources {

namespace {

using kernel::ChipKind;
using namespace node;

constexpr double kBytesPerGb = 1024.0 * 1024.0 * 1024.0;

// AddItem pushes its four values in this order; names and values are paired by position.
const QStringList& HardwareNames()
{
    static const QStringList names {QStringLiteral("Name"), QStringLiteral("Identifier"), QStringLiteral("Parent"),
                                    QStringLiteral("HardwareType")};
    return names;
}

// Publish in the builder pushes nine values in this order, with null for a limit that is not
// known.
const QStringList& SensorNames()
{
    static const QStringList names {QStringLiteral("Name"),       QStringLiteral("Identifier"),
                                    QStringLiteral("Parent"),     QStringLiteral("SensorType"),
                                    QStringLiteral("Value"),      QStringLiteral("Min"),
                                    QStringLiteral("Max"),        QStringLiteral("High"),
                                    QStringLiteral("Critical")};
    return names;
}

QString Type(const char* name)
{
    return kernel::TypeName(name);
}

} // namespace

// Lays one read out as instances and keeps the memory of its sensors.
class NodeDocumentBuilder {
public:
    // Holds references only, so both objects must outlive the builder. The generation must be
    // raised before the first AddMachine, because the builder stamps what it touches with it.
    NodeDocumentBuilder(NodeMetrics& metrics, SensorDocument& out)
        : m_metrics(metrics)
        , m_out(out)
    {
    }

    void AddMachine(const QString& instance, const Machine& m, bool perInstance, qint64 nowMs)
    {
        // Set first, as the helpers below build their identifiers on it. Publish, InstancesOf and
        // ForgetUnseen compose or cut the same prefix, so a change of its form has to be made in
        // all of them.
        m_idPrefix = perInstance ? kFleetIdPrefix + IdPart(instance) : QString();
        QString top;
        if (perInstance) {
            top = m_idPrefix;
            AddItem(m.nodename.isEmpty() ? instance : m.nodename, top, QString(), Type("Mainboard"));
        }
        // a server's counters move with their scrape (else with the samples' time), a page's with the clock
        const qint64 ms = !perInstance ? nowMs : m.scrapeMs ? *m.scrapeMs : m.hasLatest ? m.latestMs : nowMs;

        // The lists point into m.chips and are used within this call. Chips of the CPU kind go
        // under the CPU item; the others get an item each, and chips without inputs get none.
        std::vector<const std::pair<const QString, Chip>*> cpuChips, otherChips;
        for (const auto& entry : m.chips) {
            if (entry.second.inputs.empty())
                continue;
            (kernel::ClassifyChip(entry.second.chipName) == ChipKind::Cpu ? cpuChips : otherChips).push_back(&entry);
        }
        // Times, a CPU chip or package energy is enough for a CPU item. Clock readings alone do
        // not create one.
        if (!m.cpus.empty() || !cpuChips.empty() || !m.packageJoules.empty())
            AddCpu(m, cpuChips, top, ms);
        // AddMemory reads memTotal without a check of its own, so this condition has to stay in
        // front of it.
        if (m.memTotal)
            AddMemory(m, top);
        for (const auto* chip : otherChips) {
            const Chip& c = chip->second;
            const ChipKind kind = kernel::ClassifyChip(c.chipName);
            QString name = c.chipName.isEmpty() ? chip->first : c.chipName;
            if (kind == ChipKind::SuperIo)
                name = name.toUpper();
            const char* type = kind == ChipKind::GpuAmd      ? "GpuAmd"
                             : kind == ChipKind::GpuNvidia ? "GpuNvidia"
                             : kind == ChipKind::Storage   ? "Storage"
                             : kind == ChipKind::SuperIo   ? "SuperIO"
                                                           : "Motherboard";
            // Built from the chip's key and not its name, so two chips of the same name remain
            // separate items.
            const QString id = m_idPrefix + QStringLiteral("/hwmon/") + IdPart(chip->first);
            AddItem(name, id, top, Type(type));
            AddHwmon({chip}, id);
        }
        // the DRM card's busy share (amdgpu's gpu_busy_percent); the card names no hwmon chip
        for (const auto& [card, busy] : m.gpuBusy) {
            const QString id = m_idPrefix + QStringLiteral("/drm/") + IdPart(card);
            AddItem(card, id, top, Type("GpuAmd"));
            AddValue(QStringLiteral("GPU Core"), id + QStringLiteral("/load/0"), id, Type("Load"), busy);
        }
        // File systems are summed per disk before the share is taken. Partitions of 100 and 300
        // with 40 and 60 free give 60 + 240 = 300 used of 400, so 75 percent.
        std::map<QString, std::pair<double, double>> space; // disk → used, total
        for (const auto& [device, fs] : m.fileSystems) {
            const QString* disk = DiskOf(m.disks, device);
            // Requiring a positive size here keeps the divisor of the used share above zero. Free
            // space is cut to the size, so the used part cannot turn negative.
            if (disk && fs.size && fs.free && *fs.size > 0 && *fs.free >= 0) {
                space[*disk].first += *fs.size - std::min(*fs.free, *fs.size);
                space[*disk].second += *fs.size;
            }
        }
        for (const auto& [device, counters] : m.disks) {
            const QString id = m_idPrefix + QStringLiteral("/disk/") + IdPart(device);
            const QString model = m.diskModels.value(device);
            AddItem(model.isEmpty() ? device : model, id, top, Type("Storage"));
            // A disk that none of the counted file systems belongs to has no entry, and so no Used
            // Space row.
            if (const auto used = space.find(device); used != space.end())
                AddValue(QStringLiteral("Used Space"), id + QStringLiteral("/load/0"), id, Type("Load"),
                         used->second.first * 100.0 / used->second.second);
            // Busy time counts in seconds, so its change per second is a share of time: 2 more
            // within 5 seconds is 0.4, and the scale of 100 makes it 40 percent.
            if (counters.busy)
                AddRate(QStringLiteral("Total Activity"), id + QStringLiteral("/load/1"), id, counters.busy, ms,
                        Type("Load"), 100, RateBound::AtMost100);
            AddRate(QStringLiteral("Read Rate"), id + QStringLiteral("/throughput/0"), id, counters.in, ms,
                    Type("Throughput"));
            AddRate(QStringLiteral("Write Rate"), id + QStringLiteral("/throughput/1"), id, counters.out, ms,
                    Type("Throughput"));
        }
        for (const auto& [device, counters] : m.nics) {
            const QString id = m_idPrefix + QStringLiteral("/nic/") + IdPart(device);
            AddItem(device, id, top, Type("Network"));
            AddRate(QStringLiteral("Upload Speed"), id + QStringLiteral("/throughput/0"), id, counters.out, ms,
                    Type("Throughput"));
            AddRate(QStringLiteral("Download Speed"), id + QStringLiteral("/throughput/1"), id, counters.in, ms,
                    Type("Throughput"));
            // A missing counter becomes NaN, which Publish leaves out; a total of 0 would look
            // like a real reading. 3221225472 bytes show as 3.
            AddValue(QStringLiteral("Data Uploaded"), id + QStringLiteral("/data/0"), id, Type("Data"),
                     counters.out.value_or(qQNaN()) / kBytesPerGb);
            AddValue(QStringLiteral("Data Downloaded"), id + QStringLiteral("/data/1"), id, Type("Data"),
                     counters.in.value_or(qQNaN()) / kBytesPerGb);
        }
        for (const auto& [name, supply] : m.supplies)
            AddBattery(name, supply, top);
        if (!m.thermalZones.empty()) {
            const QString id = m_idPrefix + QStringLiteral("/thermal");
            AddItem(QStringLiteral("Thermal Zones"), id, top, Type("Motherboard"));
            for (const auto& [zone, reading] : m.thermalZones) {
                const QString n = QString::number(zone);
                // The zone number forms the identifier, so a zone keeps its memory even if its
                // label changes.
                AddValue(reading.first.isEmpty() ? QStringLiteral("Thermal Zone ") + n : reading.first,
                         id + QStringLiteral("/temperature/") + n, id, Type("Temperature"), reading.second);
            }
        }
        AddPressure(m.pressure, top, ms);
    }

private:
    void AddCpu(const Machine& m, const std::vector<const std::pair<const QString, Chip>*>& chips, const QString& top,
                qint64 ms)
    {
        // One item stands for the whole processor side, also with several packages; their power
        // sensors are told apart by number below it.
        const QString id = m_idPrefix + QStringLiteral("/cpu/0");
        AddItem(m.cpuModel.isEmpty() ? QStringLiteral("CPU") : m.cpuModel, id, top, Type("CPU"));
        if (!m.cpus.empty()) {
            // Times are added up before the load is formed, so the total weighs CPUs by the time
            // they counted and is not an average of percentages.
            CpuTimes all;
            for (const auto& [cpu, times] : m.cpus) {
                all.total += times.total;
                all.idle += times.idle;
            }
            AddLoad(QStringLiteral("CPU Total"), id + QStringLiteral("/load/0"), id, all);
            for (const auto& [cpu, times] : m.cpus) {
                // Number 0 belongs to the total, so CPU 0 gets "/load/1" and the name "CPU Core
                // #1". The clocks below use the same shift, which keeps a core's number equal in
                // both.
                const QString n = QString::number(cpu + 1);
                AddLoad(QStringLiteral("CPU Core #") + n, id + QStringLiteral("/load/") + n, id, times);
            }
        }
        for (const auto& [cpu, hz] : m.clocksHz) {
            const QString n = QString::number(cpu + 1);
            AddValue(QStringLiteral("CPU Core #") + n, id + QStringLiteral("/clock/") + n, id, Type("Clock"), hz / 1e6);
        }
        // RAPL: the energy a package used, as its power
        for (const auto& [package, joules] : m.packageJoules) {
            // The identifier uses the package number as given, while a name with several packages
            // counts from 1. The rate of joules is watts: 250 more in 5 seconds is 50.
            const QString n = QString::number(package);
            AddRate(m.packageJoules.size() == 1 ? QStringLiteral("CPU Package") : QStringLiteral("CPU Package #") + QString::number(package + 1),
                    id + QStringLiteral("/power/") + n, id, joules, ms, Type("Power"));
        }
        // The chips' sensors keep "/hwmon/" identifiers and have the CPU item as their parent.
        AddHwmon(chips, id);
    }

    // The share of time some task waited for the CPU, for I/O, for memory.
    void AddPressure(const Pressure& pressure, const QString& top, qint64 ms)
    {
        if (!pressure.cpu && !pressure.io && !pressure.memory)
            return;
        const QString id = m_idPrefix + QStringLiteral("/pressure");
        AddItem(QStringLiteral("Pressure Stall"), id, top, Type("Motherboard"));
        // The position in this array is the number in the identifier. I/O stays "/load/1" even
        // when CPU pressure is missing, so entries must not be reordered.
        const std::pair<const char*, const std::optional<double>*> kinds[] = {
            {"CPU Pressure", &pressure.cpu}, {"I/O Pressure", &pressure.io}, {"Memory Pressure", &pressure.memory}};
        for (int k = 0; k < 3; ++k) {
            if (*kinds[k].second)
                AddRate(QLatin1String(kinds[k].first), id + QStringLiteral("/load/") + QString::number(k), id,
                        *kinds[k].second, ms, Type("Load"), 100, RateBound::AtMost100);
        }
    }

    // A battery as the kernel source shows one: its level, voltage and charge or discharge rate.
    void AddBattery(const QString& name, const Supply& supply, const QString& top)
    {
        // A stated type decides; without one, a supply with a capacity is taken for a battery.
        // Mains adapters and the like therefore get no item.
        const bool battery = supply.type.isEmpty() ? supply.capacity.has_value() : supply.type == QLatin1String("Battery");
        if (name.isEmpty() || !battery)
            return;
        const QString id = m_idPrefix + QStringLiteral("/battery/") + IdPart(name);
        AddItem(supply.model.isEmpty() ? name : supply.model, id, top, Type("Battery"));
        if (supply.capacity)
            AddValue(QStringLiteral("Charge Level"), id + QStringLiteral("/level/0"), id, Type("Level"), *supply.capacity);
        if (supply.voltage)
            AddValue(QStringLiteral("Voltage"), id + QStringLiteral("/voltage/0"), id, Type("Voltage"), *supply.voltage);
        if (supply.power) {
            // The direction is told by the name, so the value loses its sign. The identifier is
            // the same both ways, which means charging and discharging share one minimum and
            // maximum.
            const bool discharging = supply.status == QLatin1String("Discharging");
            AddValue(discharging ? QStringLiteral("Discharge Rate") : QStringLiteral("Charge Rate"),
                     id + QStringLiteral("/power/0"), id, Type("Power"), std::fabs(*supply.power));
        }
    }

    void AddMemory(const Machine& m, const QString& top)
    {
        const QString id = m_idPrefix + QStringLiteral("/ram");
        AddItem(QStringLiteral("Memory"), id, top, Type("Memory"));
        // These stay NaN when the available figure is missing or the total is not positive. The
        // Memory item then appears without its three readings.
        double load = qQNaN(), used = qQNaN(), available = qQNaN();
        if (m.memAvailable && *m.memTotal > 0 && *m.memAvailable >= 0) {
            const double total = *m.memTotal;
            // Available memory is cut to the total, so the load stays within 0 and 100. With 16 GB
            // in total and 4 available, the load is 75 percent, with 12 used and 4 free.
            const double free = std::min(*m.memAvailable, total);
            load = (total - free) * 100.0 / total;
            used = (total - free) / kBytesPerGb;
            available = free / kBytesPerGb;
        }
        AddValue(QStringLiteral("Memory"), id + QStringLiteral("/load/0"), id, Type("Load"), load);
        AddValue(QStringLiteral("Used Memory"), id + QStringLiteral("/data/0"), id, Type("Data"), used);
        AddValue(QStringLiteral("Available Memory"), id + QStringLiteral("/data/1"), id, Type("Data"), available);
        // A machine without swap has a total of 0 and gets no swap rows, which also avoids
        // dividing by zero.
        if (m.swapTotal && m.swapFree && *m.swapTotal > 0 && *m.swapFree >= 0) {
            const double swapUsed = *m.swapTotal - std::min(*m.swapFree, *m.swapTotal);
            AddValue(QStringLiteral("Swap"), id + QStringLiteral("/load/1"), id, Type("Load"), swapUsed * 100.0 / *m.swapTotal);
            AddValue(QStringLiteral("Used Swap"), id + QStringLiteral("/data/2"), id, Type("Data"), swapUsed / kBytesPerGb);
        }
    }

    // The inputs of chips that share one item, named together as the kernel source names them.
    void AddHwmon(const std::vector<const std::pair<const QString, Chip>*>& chips, const QString& itemId)
    {
        struct Entry {
            const std::pair<const QString, Chip>* chip;
            const QString* sensor;
            const HwmonInput* input;
        };
        // The two lists run in parallel: entry i is the input that naming[i] describes. Nothing
        // may be sorted or removed in one of them once the second is filled.
        std::vector<Entry> entries;
        std::vector<kernel::SensorNaming> naming;
        for (const auto* chip : chips) {
            const std::size_t first = entries.size();
            for (const auto& [sensor, input] : chip->second.inputs)
                entries.push_back({chip, &sensor, &input});
            // Sorts just the part this chip added, by kind and then by index, so chips stay in the
            // given order and temp2 comes before temp10.
            std::stable_sort(entries.begin() + std::ptrdiff_t(first), entries.end(), [](const Entry& a, const Entry& b) {
                const int ka = KindOrder(a.input->kind), kb = KindOrder(b.input->kind);
                return ka != kb ? ka < kb : a.input->index < b.input->index;
            });
            for (std::size_t i = first; i < entries.size(); ++i) {
                const HwmonKind& kind = kHwmonKinds[entries[i].input->kind];
                naming.push_back({chip->second.labels.value(*entries[i].sensor), QLatin1String(kind.stem),
                                  Type(kind.sensorType), chip->second.chipName, {}});
            }
        }
        // Refers into m_naming, so the loop below must not add entries there. AddValue touches
        // m_memory alone.
        const QStringList& names = Names(itemId, naming);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const HwmonKind& kind = kHwmonKinds[e.input->kind];
            const auto& chipLimits = e.chip->second.limits;
            const auto limits = chipLimits.find(*e.sensor);
            // The identifier comes from the chip and input, not from the shown name or the parent
            // item, so renaming a sensor does not lose its extremes. The factor brings the raw
            // input to the unit of its sensor type.
            AddValue(names[qsizetype(i)], m_idPrefix % u"/hwmon/" % IdPart(e.chip->first) % u'/' % *e.sensor, itemId,
                     naming[i].sensorType, e.input->value * kind.factor,
                     limits == chipLimits.end() ? SensorLimits() : limits->second);
        }
    }

    // NameSensors' names, from the last read while the item's inputs are the same.
    const QStringList& Names(const QString& itemId, std::vector<kernel::SensorNaming>& naming)
    {
        // Four strings per sensor, laid end to end, serve as the key for the kept names. A field
        // that comes to influence NameSensors has to be added here too, or old names would stay in
        // use.
        QStringList inputs;
        inputs.reserve(qsizetype(naming.size() * 4));
        for (const kernel::SensorNaming& n : naming)
            inputs << n.label << n.stem << n.sensorType << n.driver;
        NodeMetrics::Naming& kept = m_metrics.m_naming[itemId];
        // Stamped even when the names are reused; otherwise ForgetUnseen would drop them after
        // this read.
        kept.generation = m_metrics.m_generation;
        // When the names are reused, the name fields inside `naming` stay unfilled, so callers
        // must read the returned list instead.
        if (kept.inputs != inputs || kept.names.size() != qsizetype(naming.size())) {
            kernel::NameSensors(naming);
            kept.inputs = std::move(inputs);
            kept.names.clear();
            for (const kernel::SensorNaming& n : naming)
                kept.names << n.name;
        }
        return kept.names;
    }

    void AddItem(const QString& name, const QString& id, const QString& parent, const QString& type)
    {
        // In a fleet the machine's own item has an empty parent and its parts point to it.
        // PublishKnown relies on that to find the row it marks.
        m_out.hardware.push_back({HardwareNames(), {name, id, parent, type}});
    }

    NodeMetrics::Memory& Remember(const QString& id)
    {
        // Creates an empty memory for a new identifier. The stamp is set whether or not a value
        // gets published, so a sensor that misses one reading keeps its extremes.
        NodeMetrics::Memory& memory = m_metrics.m_memory[id];
        memory.generation = m_metrics.m_generation;
        return memory;
    }

    // A reading and the extremes seen so far; a number that is no reading leaves the sensor out.
    void AddValue(const QString& name, const QString& id, const QString& parent, const QString& type, double value,
                  const SensorLimits& limits = {})
    {
        NodeMetrics::Memory& memory = Remember(id);
        Publish(name, id, parent, type, value, memory, limits);
    }

    void Publish(const QString& name, const QString& id, const QString& parent, const QString& type, double value,
                 NodeMetrics::Memory& memory, const SensorLimits& limits = {})
    {
        // Leaves before the range is touched, so NaN from a missing counter neither makes a row
        // nor spoils the extremes.
        if (!IsReading(value))
            return;
        if (!memory.hasRange || value < memory.min)
            memory.min = value;
        if (!memory.hasRange || value > memory.max)
            memory.max = value;
        // Set after both comparisons, because the first reading has to become the minimum and the
        // maximum alike.
        memory.hasRange = true;
        m_out.sensors.push_back({SensorNames(),
                                 {name, id, parent, type, value,
                                  memory.hasRange ? QVariant(memory.min) : QVariant(),
                                  memory.hasRange ? QVariant(memory.max) : QVariant(), LimitOrNull(limits.high),
                                  LimitOrNull(limits.critical)}});
    }

    // Percent busy since the last read; unchanged when no time was counted since.
    void AddLoad(const QString& name, const QString& id, const QString& parent, const CpuTimes& times)
    {
        NodeMetrics::Memory& memory = Remember(id);
        // Works on differences between two reads. From busy 30 of 100 to busy 50 of 200, the load
        // is 20 * 100 / 100 = 20 percent.
        const double busy = times.total - times.idle;
        if (!std::isfinite(busy) || !std::isfinite(times.total)) {
            // Drops the base for the next difference, so the first good read afterwards starts
            // again at 0.
            memory.hasPrev = false;
            Publish(name, id, parent, Type("Load"), qQNaN(), memory);
            return;
        }
        // Stands for a first read, and for a total that went back, as when a CPU leaves the sum or
        // the machine restarts.
        double value = 0;
        if (memory.hasPrev) {
            if (times.total == memory.prevB)
                value = memory.last;
            else if (times.total > memory.prevB)
                value = std::clamp((busy - memory.prevA) * 100.0 / (times.total - memory.prevB), 0.0, 100.0);
        }
        // Stored after the value is formed, since the lines above still need the old numbers. Here
        // prevA holds busy time and prevB the total, while AddRate keeps its counter in prevA and
        // the time in prevMs.
        memory.hasPrev = true;
        memory.prevA = busy;
        memory.prevB = times.total;
        memory.last = value;
        Publish(name, id, parent, Type("Load"), value, memory);
    }

    // Whether a rate may exceed 100: a share of time summed over several tasks may not.
    enum class RateBound { None, AtMost100 };

    // A counter's change per second since the last read, times `scale`; a counter read at the
    // same time keeps its rate, one that went back (a restart) gives 0 once.
    void AddRate(const QString& name, const QString& id, const QString& parent, std::optional<double> counter,
                 qint64 ms, const QString& type, double scale = 1, RateBound bound = RateBound::None)
    {
        NodeMetrics::Memory& memory = Remember(id);
        // A counter that is missing or negative shows nothing and clears the base, so no rate is
        // later spread over the gap.
        if (!counter || !std::isfinite(*counter) || *counter < 0) {
            memory.hasPrev = false;
            Publish(name, id, parent, type, qQNaN(), memory);
            return;
        }
        // A first read, a clock that went back and a counter that fell all give 0.
        double value = 0;
        if (memory.hasPrev) {
            // A query may return the same scrape twice. Going from 1000 to 6000 within 2000 ms is
            // 2500 per second, and that figure is repeated until the time moves on.
            if (ms == memory.prevMs)
                value = memory.last;
            else if (ms > memory.prevMs && *counter >= memory.prevA)
                value = (*counter - memory.prevA) * 1000.0 / double(ms - memory.prevMs) * scale;
            // Applied after scaling, since small timing differences can push a share of time
            // slightly above 100.
            if (bound == RateBound::AtMost100)
                value = std::min(value, 100.0);
        }
        memory.hasPrev = true;
        memory.prevA = *counter;
        memory.prevMs = ms;
        memory.last = value;
        Publish(name, id, parent, type, value, memory);
    }

    NodeMetrics& m_metrics;
    SensorDocument& m_out;
    // Empty for a single page, so identifiers begin at "/cpu/0" and the like.
    QString m_idPrefix;
};

bool NodeMetrics::ReadExposition(const QByteArray& text, qint64 nowMs, SensorDocument& out)
{
    // Cleared before parsing, so text that cannot be read leaves the caller an empty document. The
    // stored counters are untouched then, and the next good read continues from them.
    out = {};
    PromSamples samples;
    if (!ReadPromText(text, samples))
        return false;
    Publish(samples, false, nowMs, out);
    return true;
}

bool NodeMetrics::ReadQueryAnswer(const QByteArray& json, SensorDocument& out, bool newsOnly)
{
    out = {};
    PromSamples samples;
    if (!ReadPromQueryAnswer(json, samples))
        return false;
    // The time is passed as 0 because an answer brings its own times, from the scrape or the
    // samples. A failed parse returns before this, so known machines stay as they were.
    Publish(samples, true, 0, out, newsOnly);
    return true;
}

void NodeMetrics::PublishKnown(const KnownMachine& known, SensorDocument& out)
{
    // The rows are added unchanged, with the values of the read that laid them out.
    if (known.answering) {
        out.hardware.append(known.items);
        out.sensors.append(known.sensors);
        return;
    }
    // a machine seen before whose exporter does not answer: its items stay in place, its
    // name says so, and its sensors wait for it
    for (SourceInstance item : known.items) {
        // Column 2 is the parent and column 0 the name; an empty parent singles out the machine's
        // own item.
        if (item.values.value(2).toString().isEmpty())
            item.values[0] = item.values[0].toString() + QStringLiteral(" (not answering)");
        out.hardware.push_back(std::move(item));
    }
}

void NodeMetrics::Publish(const PromSamples& samples, bool perInstance, qint64 nowMs, SensorDocument& out,
                          bool newsOnly)
{
    out = {};
    // News is judged per instance, so a single page is treated as a whole answer.
    newsOnly = newsOnly && perInstance;
    // The ordered map gives the rows the same machine order whatever order the samples come in.
    // Its elements also stay in place as others are added, which lets `last` point to one.
    std::map<QString, Machine> machines;
    const QString one;
    Machine* last = nullptr;
    QString lastInstance;
    std::optional<qint64> evaluatedAtMs;
    std::optional<qsizetype> targetCount;  // in an answer with some targets' scrape times only
    for (const PromSample& sample : samples) {
        const int family = FamilyOf(sample.name);
        if (family < 0)
            continue;
        // Handled before the instance label is read, since this number describes the whole answer
        // and not one machine.
        if (family == TargetCount) {
            // The range check comes before the cast, because converting NaN or a number too large
            // for the integer type is undefined.
            if (std::isfinite(sample.value) && sample.value >= 0 && sample.value < 1e9)
                targetCount = qsizetype(sample.value);
            continue;
        }
        Machine* machine = nullptr;
        if (!perInstance) {
            machine = &machines[one];
        } else {
            const QString instance = sample.Label(QLatin1StringView("instance"));
            if (instance.isEmpty())
                continue;
            // answers come grouped by series, so the last machine is usually the one
            if (last && instance == lastInstance) {
                machine = last;
            } else {
                machine = &machines[instance];
                last = machine;
                lastInstance = instance;
            }
        }
        if (sample.timestampMs) {
            // Keeps the newest time per machine, which AddMachine falls back on when there is no
            // scrape time.
            if (!machine->hasLatest || *sample.timestampMs > machine->latestMs) {
                machine->latestMs = *sample.timestampMs;
                machine->hasLatest = true;
            }
            if (!evaluatedAtMs || *sample.timestampMs > *evaluatedAtMs)
                evaluatedAtMs = sample.timestampMs;
        }
        // Scrape times and news do not prove that a target is a computer, so a machine counts as
        // answering once some other known sample arrives.
        machine->exporter = machine->exporter || (family != ScrapeTime && family != News);
        Take(*machine, sample, family);
    }
    const bool partial = newsOnly && perInstance && targetCount;
    if (perInstance) {
        m_evaluatedAtMs = evaluatedAtMs;
        m_newTargets.clear();
        if (partial) {
            // the targets asked came, and the number of all: the others are as they were
            for (const auto& [instance, machine] : machines) {
                if (machine.scrapeMs)
                    m_targets.insert(instance);
            }
            // If 5 targets are counted and 4 are known, one has appeared that this answer did not
            // name. The set is not shrunk here, so a target that vanished shows up as a difference
            // too.
            m_targetsInDoubt = *targetCount != m_targets.size();
        } else {
            QSet<QString> targets;
            for (const auto& [instance, machine] : machines) {
                if (!machine.scrapeMs)
                    continue;
                targets.insert(instance);
                // Compared with the set from the answer before, so this has to run before that set
                // is replaced below. A whole answer brings the samples along and leaves nothing to
                // ask for.
                if (newsOnly && !m_targets.contains(instance))
                    m_newTargets.push_back(instance);
            }
            m_targets = std::move(targets);
            m_targetsInDoubt = false;
        }
    }
    // Returns before the generation is raised, so the stamps from the last layout stay current and
    // nothing looks stale next time.
    if (newsOnly && NothingNew(machines, partial)) {
        out = *m_published;
        return;  // every machine stays, as it was: nothing else to remember or forget
    }
    // From here on, whatever keeps the old number counts as unseen by this read.
    ++m_generation;
    if (perInstance) {
        // most machines are usually published as they were: room for them all at once
        qsizetype items = 0, sensors = 0;
        for (const KnownMachine& known : std::as_const(m_machines)) {
            items += known.items.size();
            sensors += known.sensors.size();
        }
        out.hardware.reserve(items);
        out.sensors.reserve(sensors);
    }
    if (partial) {
        // a known machine the answer does not list is one it did not ask: kept as it was
        for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it)
            machines.try_emplace(it.key());
    }
    NodeDocumentBuilder builder(*this, out);
    QSet<QString> kept;  // the id prefixes of machines published as they were
    for (const auto& [instance, machine] : machines) {
        auto known = m_machines.find(instance);
        // An equal scrape time means equal samples, so laying the machine out again would change
        // nothing. A machine that was marked as not answering is excluded and gets a fresh layout.
        const bool sameScrape = known != m_machines.end() && known->answering && machine.exporter
            && machine.scrapeMs && known->scrapeMs == machine.scrapeMs;
        if (perInstance && ((newsOnly && !machine.news) || sameScrape)) {
            // not scraped since it was laid out: as published then (a target never seen as a
            // machine stays none until its news or the next whole answer)
            if (known != m_machines.end()) {
                // Renews the stamp so that the clean-up after the loop does not remove a machine
                // that was merely reused.
                known->generation = m_generation;
                PublishKnown(*known, out);
                if (!newsOnly)  // only a whole answer forgets, and spares these
                    kept.insert(kFleetIdPrefix + IdPart(instance));
            }
        } else if (!perInstance || machine.exporter) {
            // Rows from these positions on belong to this machine, which is how its share is cut
            // out of the document and stored for later reads.
            const qsizetype firstItem = out.hardware.size();
            const qsizetype firstSensor = out.sensors.size();
            builder.AddMachine(instance, machine, perInstance, nowMs);
            if (perInstance)
                m_machines[instance] = {out.hardware.sliced(firstItem), out.sensors.sliced(firstSensor), true,
                                        machine.scrapeMs, m_generation};
        } else if (known != m_machines.end()) {
            // The target is still listed but sent no exporter samples. Its rows are kept, and the
            // stamp lets it survive for as long as answers go on naming the target.
            known->answering = false;
            known->generation = m_generation;
            PublishKnown(*known, out);
        }
        // a target that never gave node exporter samples (Prometheus itself, an application) is no computer
    }
    // Removes machines whose target is gone from the answer. Reading a single page stamps no
    // machine, so it clears them all.
    m_machines.removeIf([this](const auto& entry) { return entry.value().generation != m_generation; });
    if (!newsOnly)  // an answer of news only forgets nothing: what it did not bring was not asked
        ForgetUnseen(kept);
    // NothingNew hands this copy out again. A single page resets it, because its rows must not be
    // mistaken for those of a fleet.
    m_published = perInstance ? std::optional(out) : std::nullopt;
}

template <typename Machines>
bool NodeMetrics::NothingNew(const Machines& machines, bool partial) const
{
    // The document before holds exactly the known machines, in the answer's order; the same
    // ones without news, none gone, give it again. An answer about some targets only keeps the
    // others anyway.
    if (!m_published)
        return false;
    // Counts the listed targets that are known machines. With 5 targets of which 4 are machines,
    // and 4 machines stored, none has gone; a lower count means the document must be built again.
    qsizetype known = 0;
    for (const auto& [instance, machine] : machines) {
        // One target with news is enough to need a new document, even if it turns out to be no
        // machine.
        if (machine.news)
            return false;
        known += m_machines.contains(instance) ? 1 : 0;
    }
    return partial || known == m_machines.size();
}

// Leads from row identifiers back to the targets they came from. Others are ignored, and a target
// named by several identifiers is returned once, in order of first appearance.
QStringList NodeMetrics::InstancesOf(const QStringList& identifiers) const
{
    if (identifiers.isEmpty())
        return {};
    QHash<QString, QString> byPrefix;  // the machine's identifier, folded -> its target
    // Rebuilds the prefix just as AddMachine does, folded so that identifiers in a different case
    // still match.
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it)
        byPrefix.insert((kFleetIdPrefix + IdPart(it.key())).toCaseFolded(), it.key());
    QStringList instances;
    for (const QString& id : identifiers) {
        if (!id.startsWith(kFleetIdPrefix, Qt::CaseInsensitive))
            continue;
        // Cuts at the first slash after the fleet prefix, so a sensor's identifier and the
        // machine's own lead to the same target. This needs IdPart to give a text without a slash.
        const qsizetype end = id.indexOf(u'/', kFleetIdPrefix.size());
        const auto found = byPrefix.constFind((end < 0 ? id : id.left(end)).toCaseFolded());
        if (found != byPrefix.cend() && !instances.contains(*found))
            instances.push_back(*found);
    }
    return instances;
}

QStringList NodeMetrics::TargetsToAskWhole() const
{
    // Targets first seen in the latest news answer, followed by known machines that do not answer.
    // News alone cannot lay out the former, nor show whether the latter are back.
    QStringList targets = m_newTargets;
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it) {
        if (!it->answering)
            targets.push_back(it.key());
    }
    return targets;
}

void NodeMetrics::ForgetUnseen(const QSet<QString>& keptPrefixes)
{
    // an identifier's machine prefix: "/prometheus/<instance>" up to the next '/'
    const auto kept = [&keptPrefixes](const QString& id) {
        // Identifiers from a single page lack the fleet prefix, so their stamp alone decides.
        if (keptPrefixes.isEmpty() || !id.startsWith(kFleetIdPrefix))
            return false;
        const qsizetype end = id.indexOf(u'/', kFleetIdPrefix.size());
        return keptPrefixes.contains(end < 0 ? id : id.left(end));
    };
    // An entry goes when its stamp is old and its machine was not reused. Sensors that vanished
    // from a machine laid out anew are dropped this way, and start with fresh extremes if they
    // return.
    m_memory.removeIf([&](const auto& entry) { return entry.value().generation != m_generation && !kept(entry.key()); });
    // The keys here are item identifiers, which begin with the same machine prefix, so the same
    // test applies.
    m_naming.removeIf([&](const auto& entry) { return entry.value().generation != m_generation && !kept(entry.key()); });
}

} // namespace gaugeloft::sources
