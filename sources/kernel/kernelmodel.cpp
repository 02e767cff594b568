/*
 * Keeps the published hardware and sensor instances together with the per-sensor memory that
 * loads, rates and extremes need between reads. A builder collects drafts of items and sensors,
 * then Finish sorts them into instances and links each slot to its own. Slot numbers are handed
 * out before that sort and stay valid after it, so publishing always goes from slot number through
 * the slot's instance to a value list. Finish therefore has to run before CarryOver or any
 * publishing, since a slot's instance is -1 until then.
 */
#include "sources/kernel/kernelmodel.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace gaugeloft::sources::kernel {

namespace {

// The order must match the value list that Finish writes for each hardware item.
const QStringList& HardwareNames()
{
    static const QStringList names = {QStringLiteral("Name"), QStringLiteral("Identifier"),
                                      QStringLiteral("Parent"), QStringLiteral("HardwareType")};
    return names;
}

// Positions are a contract with the SensorField constants and with the value list in Finish:
// Value, Min and Max must stay at 4, 5 and 6.
const QStringList& SensorNames()
{
    static const QStringList names = {QStringLiteral("Name"),       QStringLiteral("Identifier"),
                                      QStringLiteral("Parent"),     QStringLiteral("SensorType"),
                                      QStringLiteral("Value"),      QStringLiteral("Min"),
                                      QStringLiteral("Max"),        QStringLiteral("High"),
                                      QStringLiteral("Critical")};
    return names;
}

} // namespace

QString TypeName(const char* name)
{
    static const QHash<QByteArray, QString> names = [] {
        QHash<QByteArray, QString> h;
        for (const char* n : {"CPU", "Memory", "Storage", "Network", "Battery", "Motherboard", "SuperIO",
                              "GpuAmd", "GpuNvidia", "Load", "Clock", "Data", "Throughput", "Temperature",
                              "Fan", "Control", "Voltage", "Current", "Power", "Energy", "Level"})
            h.insert(QByteArray(n), QString::fromLatin1(n));
        return h;
    }();
    // The key borrows the caller's characters, so looking up a known name copies no text; an
    // unlisted name still works but gets a new string on each call.
    const auto it = names.constFind(QByteArray::fromRawData(name, static_cast<qsizetype>(qstrlen(name))));
    return it == names.cend() ? QString::fromLatin1(name) : it.value();
}

void SensorTable::Publish(int slotIndex, double value)
{
    if (!std::isfinite(value)) {
        PublishNull(slotIndex);
        return;
    }
    Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    QVariantList& values = sensors[static_cast<std::size_t>(slot.instance)].values;
    // Unchanged values are left alone: writing would copy a list the caller still shares.
    const QVariant& current = std::as_const(values)[FieldValue];
    if (current.typeId() != QMetaType::Double || current.toDouble() != value)
        values[FieldValue] = value;
    // Without a range yet, the first finite value becomes both minimum and maximum.
    if (!slot.hasRange || value < slot.min) {
        slot.min = value;
        values[FieldMin] = value;
    }
    if (!slot.hasRange || value > slot.max) {
        slot.max = value;
        values[FieldMax] = value;
    }
    slot.hasRange = true;
}

// Clears the value but leaves the extremes, so a sensor that drops out for a while keeps its
// range.
void SensorTable::PublishNull(int slotIndex)
{
    const Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    SourceInstance& instance = sensors[static_cast<std::size_t>(slot.instance)];
    if (!std::as_const(instance.values)[FieldValue].isNull())
        instance.values[FieldValue] = QVariant();
}

// Divides the growth of busy by the growth of total: from 200 of 1000 to 250 of 1200 gives 50 *
// 100 / 200 = 25 percent. The first reading, or a total that went back, publishes 0 and becomes
// the new baseline.
void SensorTable::PublishLoad(int slotIndex, std::uint64_t busy, std::uint64_t total)
{
    Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    double value = 0;
    if (slot.hasPrev) {
        if (total == slot.prevB) {
            value = slot.lastValue; // no ticks since the last read
        } else if (total > slot.prevB) {
            // iowait can step back, so busy may too: clamp.
            const double dBusy = static_cast<double>(busy) - static_cast<double>(slot.prevA);
            value = std::clamp(dBusy * 100.0 / static_cast<double>(total - slot.prevB), 0.0, 100.0);
        }
    }
    slot.hasPrev = true;
    slot.prevA = busy;
    slot.prevB = total;
    slot.lastValue = value;
    Publish(slotIndex, value);
}

// With factor 1, a counter going from 1000 to 3000 in 2 seconds publishes 1000. The first reading
// has nothing to compare with and publishes 0.
void SensorTable::PublishRate(int slotIndex, std::uint64_t counter, double factor, double seconds)
{
    Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    double value = 0;
    if (slot.hasPrev) {
        if (seconds <= 0)
            value = slot.lastValue;
        else if (counter >= slot.prevA)
            value = static_cast<double>(counter - slot.prevA) * factor / seconds;
        // a counter that went back (reset, wrap) gives 0 for this read
    }
    slot.hasPrev = true;
    slot.prevA = counter;
    slot.lastValue = value;
    Publish(slotIndex, value);
}

void SensorTable::PublishGoneRate(int slotIndex)
{
    // Dropping the baseline makes the next PublishRate give 0 instead of spreading the growth over
    // the whole gap across one interval.
    slots[static_cast<std::size_t>(slotIndex)].hasPrev = false;
    PublishNull(slotIndex);
}

// The slot's id stays as it is, so CarryOver still matches a renamed sensor.
void SensorTable::Rename(int slotIndex, const QVariant& name)
{
    const Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    sensors[static_cast<std::size_t>(slot.instance)].values[FieldName] = name;
}

// Matches slots by id because slot numbers may differ between discoveries. The instance is not
// copied, as it belongs to this table's own layout. Current values stay null until the next
// publish.
void SensorTable::CarryOver(const SensorTable& previous)
{
    QHash<QString, int> byId;
    byId.reserve(static_cast<qsizetype>(previous.slots.size()));
    for (std::size_t i = 0; i < previous.slots.size(); ++i)
        byId.insert(previous.slots[i].id, static_cast<int>(i));
    for (Slot& slot : slots) {
        const auto it = byId.constFind(slot.id);
        if (it == byId.cend())
            continue;
        const Slot& old = previous.slots[static_cast<std::size_t>(*it)];
        slot.hasRange = old.hasRange;
        slot.min = old.min;
        slot.max = old.max;
        slot.hasPrev = old.hasPrev;
        slot.prevA = old.prevA;
        slot.prevB = old.prevB;
        slot.lastValue = old.lastValue;
        // Publish writes an extreme only when it is exceeded, so the restored ones must be put
        // into the new instance here.
        if (slot.hasRange) {
            QVariantList& values = sensors[static_cast<std::size_t>(slot.instance)].values;
            values[FieldMin] = slot.min;
            values[FieldMax] = slot.max;
        }
    }
}

DiscoveryBuilder::DiscoveryBuilder(SensorTable& table, int descriptorBudget)
    : m_table(table)
    , m_budget(descriptorBudget)
{
}

KernelFile DiscoveryBuilder::Open(const QString& path)
{
    // Once the budget is used up, files are reopened for each read; a failed open does not count
    // against it.
    KernelFile file(path, m_used < m_budget);
    if (file.IsOpen())
        ++m_used;
    return file;
}

// Returns the item's position in order of adding, which AddSensor expects; Finish may place the
// item elsewhere.
int DiscoveryBuilder::AddItem(ItemGroup group, const QString& id, const QString& name, const QString& type,
                              const QString& parent)
{
    ItemDraft item;
    item.group = group;
    item.id = id;
    item.name = name;
    item.type = type;
    item.parent = parent;
    m_items.push_back(std::move(item));
    return static_cast<int>(m_items.size()) - 1;
}

// The returned slot number is final. Sensors may be added to an earlier item after others have
// been started, since each draft keeps its own slot list.
int DiscoveryBuilder::AddSensor(int item, const QString& id, const QString& name, const QString& type,
                                const SensorLimits& limits)
{
    Slot slot;
    slot.id = id;
    m_table.slots.push_back(std::move(slot));
    const int index = static_cast<int>(m_table.slots.size()) - 1;
    ItemDraft& draft = m_items[static_cast<std::size_t>(item)];
    draft.slots.push_back(index);
    draft.sensorNames.push_back(name);
    draft.sensorTypes.push_back(type);
    draft.sensorLimits.push_back(limits);
    return index;
}

// If a network item gets slot 0 and a CPU item then gets slot 1, the CPU sorts first: slot 1
// points to instance 0 and slot 0 to instance 1.
void DiscoveryBuilder::Finish()
{
    std::vector<std::size_t> order(m_items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stability keeps items of one group in the order they were added.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_items[a].group < m_items[b].group; });
    m_table.hardware.reserve(m_items.size());
    m_table.sensors.reserve(m_table.slots.size());
    for (std::size_t i : order) {
        const ItemDraft& item = m_items[i];
        m_table.hardware.push_back({HardwareNames(), {item.name, item.id, item.parent, item.type}});
        for (std::size_t s = 0; s < item.slots.size(); ++s) {
            Slot& slot = m_table.slots[static_cast<std::size_t>(item.slots[s])];
            // The size before the push is the index the new instance will get.
            slot.instance = static_cast<int>(m_table.sensors.size());
            const SensorLimits& limits = item.sensorLimits[s];
            m_table.sensors.push_back({SensorNames(),
                                       {item.sensorNames[s], slot.id, item.id, item.sensorTypes[s],
                                        QVariant(), QVariant(), QVariant(), LimitOrNull(limits.high),
                                        LimitOrNull(limits.critical)}});
        }
    }
}

} // namespace gaugeloft::sources::kernel
