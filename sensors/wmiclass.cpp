/*
 * Holds the instances of one class, fetched through a connection or handed in, and answers
 * property lookups by name or slot. Query and LoadFrom both end in ReloadObjectSet, which keeps
 * the present layout or has LoadObjectSet rebuild it; SlotValue then reads an instance's own
 * values or its reshaped record. Loading a non-empty set ends in SetCollectionIndex(0), so a
 * derived reader has to override that method. The conversions at the end turn property values into
 * text or finite numbers.
 */
#include "sensors/wmiclass.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace gaugeloft {

TWmiConnection::TWmiConnection(sources::SensorSourceHub& hub)
    : m_hub(hub)
{
}

void TWmiConnection::Connect(bool force)
{
    if (m_connected && !force)
        return;
    // Cleared before the attempt, so that when Open throws, the connection reads as unconnected
    // with a null source, even if a forced reconnect had a good one before.
    m_connected = false;
    m_services = nullptr;
    m_services = &m_hub.Open(NameSpace);
    m_connected = true;
}

TWmiClass::TWmiClass(bool queryNow, const QString& className, const QString& nameSpace,
                     sources::SensorSourceHub& hub)
    : ClassName(className)
    , m_connection(hub)
{
    m_connection.NameSpace = nameSpace;
    // A virtual call from here does not reach a derived reader's SetCollectionIndex yet, so a
    // reader that wants its first instance selected has to query from its own constructor.
    if (queryNow)
        Requery();
}

QString TWmiClass::QueryText() const
{
    const QString wherePart = WhereClause.isEmpty() ? QString() : QStringLiteral(" WHERE ") + WhereClause;
    return QStringLiteral("SELECT %1 FROM %2%3").arg(SelectList, ClassName, wherePart);
}

// Returns the outcome but leaves m_active alone; Requery stores it. An empty class is a success,
// so Count then gives 0, while a failure gives -1.
bool TWmiClass::Query()
{
    try {
        m_connection.Connect(false);
        // Sources enumerate whole classes; a filtered query is not something they answer.
        if (!WhereClause.isEmpty() || SelectList != QLatin1String("*")
            || !m_connection.Services()->Enumerate(ClassName, m_queryBuffer)) {
            ClearInstances();
            return false;
        }
        return ReloadObjectSet(m_queryBuffer);
    } catch (const std::exception&) {
        ClearInstances();
        return false;
    }
}

void TWmiClass::LoadFrom(const sources::SourceObjectSet& objectSet)
{
    try {
        m_active = ReloadObjectSet(objectSet);
    } catch (const std::exception&) {
        ClearInstances();
        m_active = false;
    }
}

bool TWmiClass::ReloadObjectSet(const sources::SourceObjectSet& objectSet)
{
    // A source that found nothing new hands over the very instances it gave last time (the
    // hardware class between two hotplugs): they are not looked at again.
    const bool unchanged = objectSet.isSharedWith(m_objects)
        || (objectSet.size() == m_objects.size()
            && std::equal(objectSet.cbegin(), objectSet.cend(), m_objects.cbegin(),
                          [](const sources::SourceInstance& given, const sources::SourceInstance& held) {
                              // Shared storage is the test, not equal contents, so no text or
                              // value is compared; equal lists in separate storage count as
                              // changed and are loaded again.
                              return given.names.isSharedWith(held.names) && given.values.isSharedWith(held.values);
                          }));
    if (!unchanged) {
        ClearInstances();
        return LoadObjectSet(objectSet);
    }
    m_objects = objectSet;
    // SelectInstance refuses the index that is already current, so without this reset the reader
    // would not read the first instance again.
    m_currentIndex = -1;
    if (!m_objects.empty())
        SetCollectionIndex(0);
    return true;
}

// The name list, m_shape and the generation stay, so slot positions cached by readers remain valid
// until a load brings other names.
void TWmiClass::ClearInstances()
{
    m_objects.clear();
    m_reshaped.clear();
    m_currentIndex = -1;
}

void TWmiClass::SetPropertyNames(const QStringList& names)
{
    m_propertyNames = names.size() > TDataWmiClass::kMaxProperties
        ? names.first(TDataWmiClass::kMaxProperties)
        : names;
    ++m_namesGeneration;
}

bool TWmiClass::ReadsStraight(const sources::SourceInstance& object) const
{
    // A class wider than 256 names has a cut copy in m_shape that shares no storage with the
    // instance, so such instances take the reshaped path, as do those with unequal numbers of
    // names and values.
    return object.names.isSharedWith(m_shape) && object.values.size() == object.names.size();
}

// The class's property-name list follows the first instance; an instance of another shape is
// read by its own names (a property it lacks reads as null), and names only it has are added at
// the end of the list, so the slots of every instance read so far stay where they are.
bool TWmiClass::LoadObjectSet(const sources::SourceObjectSet& objectSet)
{
    m_objects = objectSet;
    if (m_objects.empty())
        return true;
    const QStringList& firstNames = m_objects.constFirst().names;
    m_shape = firstNames.size() > TDataWmiClass::kMaxProperties ? firstNames.first(TDataWmiClass::kMaxProperties)
                                                                 : firstNames;
    if (!m_propertyNames.isSharedWith(m_shape)) {
        if (m_shape == m_propertyNames)
            m_propertyNames = m_shape;  // shared from now on; the slots are the same
        else
            SetPropertyNames(m_shape);
    }
    for (qsizetype index = 0; index < m_objects.size(); ++index) {
        const sources::SourceInstance& object = m_objects.at(index);
        if (ReadsStraight(object))
            continue;
        TDataWmiClass& record = m_reshaped[int(index)];
        const qsizetype count = std::min(object.names.size(), object.values.size());
        for (qsizetype i = 0; i < count; ++i) {
            // With the list A, B, an instance naming B and C with values 1 and 2 puts 1 in slot 1,
            // appends C as slot 2, and ends with null, 1, 2.
            int slot = PropertyIndex(object.names[i]);
            if (slot < 0) {
                // The list is full, but later names of this instance may still match a slot, so
                // the loop goes on.
                if (m_propertyNames.size() >= TDataWmiClass::kMaxProperties)
                    continue;
                // Appending detaches the list from m_shape, which keeps the first instance's names
                // for ReadsStraight.
                m_propertyNames.append(object.names[i]);
                ++m_namesGeneration;
                slot = int(m_propertyNames.size() - 1);
            }
            if (record.Values.size() <= slot)
                record.Values.resize(slot + 1);
            record.Values[slot] = object.values[i];
        }
    }
    // Selected last, because an override may read its properties at once and needs the reshaped
    // slots in place.
    SetCollectionIndex(0);
    return true;
}

int TWmiClass::PropertyIndex(QStringView name) const
{
    for (qsizetype i = 0; i < m_propertyNames.size(); ++i) {
        if (QStringView(m_propertyNames[i]).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant TWmiClass::SlotValue(int index, int slot) const
{
    if (index < 0 || index >= m_objects.size() || slot < 0)
        return {};
    const sources::SourceInstance& object = m_objects[index];
    if (ReadsStraight(object))
        return slot < object.values.size() ? object.values[slot] : QVariant();
    const auto reshaped = m_reshaped.constFind(index);
    if (reshaped == m_reshaped.constEnd())
        return {};
    return slot < reshaped->Values.size() ? reshaped->Values[slot] : QVariant();
}

QVariant TWmiClass::GetValue(QStringView name) const
{
    return SlotValue(m_currentIndex, PropertyIndex(name));
}

QVariant TWmiClass::GetValueAt(QStringView name, int index) const
{
    return SlotValue(index, PropertyIndex(name));
}

bool TWmiClass::SelectInstance(int index)
{
    if (index < 0 || index >= InstanceCount() || index == m_currentIndex)
        return false;
    m_currentIndex = index;
    return true;
}

void TWmiClass::SetCollectionIndex(int)
{
    throw std::logic_error(QStringLiteral("You must override this method %1")
                               .arg(QStringLiteral("SetCollectionIndex"))
                               .toStdString());
}

int TWmiClass::FindInstance(QStringView propertyName, const QVariant& value) const
{
    if (!m_active)
        return -1;
    const int slot = PropertyIndex(propertyName);
    for (int i = 0; i < InstanceCount(); ++i) {
        if (SlotValue(i, slot) == value)
            return i;
    }
    return -1;
}

QString VariantToText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return *static_cast<const QString*>(value.constData());
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    default:
        return value.toString();
    }
}

namespace {

// The finite number a property value holds, if any.
std::optional<double> FiniteNumber(const QVariant& value)
{
    bool ok = false;
    double number = 0.0;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return std::nullopt;
    case QMetaType::Double:
        number = *static_cast<const double*>(value.constData());
        ok = true;
        break;
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        number = value.toDouble(&ok);
        break;
    }
    // Text such as "inf" or "nan" converts with ok set, so finiteness needs its own test.
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

} // namespace

double VariantToDouble(const QVariant& value)
{
    return FiniteNumber(value).value_or(0.0);
}

double VariantToReading(const QVariant& value)
{
    // NaN keeps a missing reading apart from a true 0, which VariantToDouble does not.
    return FiniteNumber(value).value_or(qQNaN());
}

double VariantToLimit(const QVariant& value)
{
    return FiniteNumber(value).value_or(qQNaN());
}

} // namespace gaugeloft
