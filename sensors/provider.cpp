/*
 * Keeps one sensor provider set up and brings its fresh readings into the hardware and sensor
 * readers. SetupProvider builds both readers and the refresher for one source name; a poll then
 * runs UpdateHardware before UpdateSensors, because only the hardware step renews the cached
 * enumerations both of them load from. UseRefresher picks the path for both steps, and a failure
 * clears it so that later updates query plainly. Provider addresses live beside this and are
 * passed to the hub as they are set.
 */
#include "sensors/provider.h"

#include "sources/remoteaddress.h"

namespace gaugeloft {

ProviderState::ProviderState(sources::SensorSourceHub& hub)
    : m_hub(hub)
{
    // Empty text selects the default address, so the hub and m_addresses hold a usable entry for
    // each remote provider before a source is opened.
    for (int index = 0; index < kProviderCount; ++index) {
        if (IsRemoteProvider(index))
            SetProviderAddress(index, QString());
    }
}

void ProviderState::SetProviderAddress(int index, const QString& address)
{
    if (!IsRemoteProvider(index))
        return;
    sources::RemoteAddress parsed = sources::ParseRemoteAddress(address);
    // Text the parser refuses is replaced as a whole by the table's default, and what is stored is
    // the parsed URL, not the typed text.
    if (!parsed.problem.isEmpty())
        parsed = sources::ParseRemoteAddress(QString::fromLatin1(kProviders[index].defaultAddress));
    m_addresses[std::size_t(index)] = parsed.url.toString();
    m_hub.SetAddress(QString::fromLatin1(kProviders[index].sourceName), parsed.url);
}

void ProviderState::SetWatched(const QStringList& identifiers)
{
    for (int index = 0; index < kProviderCount; ++index) {
        if (IsRemoteProvider(index))
            m_hub.SetWatched(QString::fromLatin1(kProviders[index].sourceName), identifiers);
    }
}

QString ProviderState::Problem() const
{
    if (!HardwareReader || !HardwareReader->Connection().Connected())
        return {};
    const sources::SensorSource* source = HardwareReader->Connection().Services();
    return source ? source->Problem() : QString();
}

QString ProviderState::ProviderAddress(int index) const
{
    if (!IsRemoteProvider(index))
        return {};
    return m_addresses[std::size_t(index)];
}

void ProviderState::SetupProvider(int index)
{
    // Held in a local because UseRefresher is cleared while the parts are rebuilt; the restore at
    // the end is not reached when construction throws.
    const bool useRefresher = UseRefresher;
    if (index < 0 || index >= kProviderCount)
        index = 0;
    if (index != CurrentProvider) {
        const QString nameSpace = QString::fromLatin1(kProviders[index].sourceName);
        if (CurrentProvider != -1) {
            HardwareReader.reset();
            SensorReader.reset();
            Refresher.reset();
        }
        UseRefresher = false;
        // Raised before the new readers are built, so holders of the old ones see the change even
        // if a constructor throws.
        ++ReadersGeneration;
        HardwareReader = std::make_unique<TWMI_OHM_Hardware>(false, nameSpace, m_hub);
        SensorReader = std::make_unique<TWMI_OHM_Sensor>(false, nameSpace, m_hub);
        // A failure from here on reaches the caller: the readers serve plain queries and
        // the refresher stays off.
        Refresher = std::make_unique<TWin32_Refresher>(nameSpace, m_hub);
        // A -1 may be stored here; Item then returns nullptr for it and the update falls back to a
        // query.
        HardwareEnumIndex = Refresher->AddEnum(sources::kHardwareClass);
        SensorEnumIndex = Refresher->AddEnum(sources::kSensorClass);
    }
    CurrentProvider = index;
    UseRefresher = useRefresher;
}

void ProviderState::UpdateHardware()
{
    if (!HardwareReader)
        return;
    if (UseRefresher)
        UpdateThroughRefresher(*HardwareReader, HardwareEnumIndex, true);
    else
        HardwareReader->Requery();
}

void ProviderState::UpdateSensors()
{
    if (!SensorReader)
        return;
    // the hardware step may have switched the refresher off
    if (UseRefresher)
        UpdateThroughRefresher(*SensorReader, SensorEnumIndex, false);
    else
        SensorReader->Requery();
}

void ProviderState::UpdateThroughRefresher(TWmiClass& reader, int position, bool refreshFirst)
{
    const sources::CachedEnumeration* item = nullptr;
    try {
        if (!Refresher)
            throw sources::SourceError("No refresher");
        if (refreshFirst)
            Refresher->Refresh();
        if (Refresher->Count() != 0)
            item = Refresher->Item(position);
    } catch (const sources::SourceError&) {
        item = nullptr;
    }
    // Reached after an exception, with no registered enumerations or with a position that has
    // none. The reader still gets its data from a query in this same poll.
    if (!item) {
        UseRefresher = false;
        reader.Requery();
        return;
    }
    // This class alone lacks an object set, so it is queried while the refresher stays on for the
    // other one.
    if (!item->isSet) {
        reader.Requery();
        return;
    }
    reader.LoadFrom(item->objectSet);
}

} // namespace gaugeloft
