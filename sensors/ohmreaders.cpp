/*
 * Turns the instances of a provider's hardware and sensor classes into plain fields, one instance
 * at a time. Selecting an index overwrites the fields with that instance's values, so a caller has
 * to use or copy them before selecting the next. The type's table row is then looked up from the
 * selected sensor's type name.
 */
#include "sensors/ohmreaders.h"

#include "sensors/typetables.h"

namespace gaugeloft {

TWMI_OHM_Hardware::TWMI_OHM_Hardware(bool queryNow, const QString& nameSpace,
                                     sources::SensorSourceHub& hub)
    : TWmiClass(false, sources::kHardwareClass, nameSpace, hub)
{
    if (queryNow)
        Requery();
}

void TWMI_OHM_Hardware::SetCollectionIndex(int index)
{
    // An index that cannot be selected leaves the fields of the previous instance in place.
    if (!SelectInstance(index))
        return;
    const auto& at = m_slots.For(*this);
    Name = VariantToText(SlotValue(index, at[0]));
    Identifier = VariantToText(SlotValue(index, at[1]));
    Parent = VariantToText(SlotValue(index, at[2]));
    HardwareType = VariantToText(SlotValue(index, at[3]));
}

TWMI_OHM_Sensor::TWMI_OHM_Sensor(bool queryNow, const QString& nameSpace,
                                 sources::SensorSourceHub& hub)
    : TWmiClass(false, sources::kSensorClass, nameSpace, hub)
{
    if (queryNow)
        Requery();
}

void TWMI_OHM_Sensor::SetCollectionIndex(int index)
{
    if (!SelectInstance(index))
        return;
    // The positions in `at` pair with the fields by order alone, 0 for Name up to 8 for Critical,
    // so both sides must change together.
    const auto& at = m_slots.For(*this);
    Name = VariantToText(SlotValue(index, at[0]));
    Identifier = VariantToText(SlotValue(index, at[1]));
    Parent = VariantToText(SlotValue(index, at[2]));
    SensorType = VariantToText(SlotValue(index, at[3]));
    Min = VariantToDouble(SlotValue(index, at[4]));
    Max = VariantToDouble(SlotValue(index, at[5]));
    Value = VariantToReading(SlotValue(index, at[6]));
    High = VariantToLimit(SlotValue(index, at[7]));
    Critical = VariantToLimit(SlotValue(index, at[8]));
}

int TWMI_OHM_Sensor::SensorTypeIndex() const
{
    // A provider publishes a handful of type names: remember their rows instead of walking
    // the table for every sensor of every poll.
    if (const auto found = m_typeRows.constFind(SensorType); found != m_typeRows.constEnd())
        return *found;
    // With 256 names held, the next new one empties the cache and becomes its first entry.
    if (m_typeRows.size() >= 256)
        m_typeRows.clear();  // a source inventing names cannot grow this without bound
    // The qualifier is needed: the bare name would find this member and not the table look-up.
    const int row = gaugeloft::SensorTypeIndex(SensorType);
    m_typeRows.insert(SensorType, row);
    return row;
}

} // namespace gaugeloft

