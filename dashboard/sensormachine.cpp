/*
 * Names the machine a sensor belongs to by cutting a fleet identifier down to its machine's tree
 * item; the provider host, as ProviderHost extracts it, stands in wherever the tree yields no
 * name.
 */
#include "dashboard/sensormachine.h"

#include "sensors/hardwaretree.h"
#include "sources/sensorsource.h"

#include <QUrl>

namespace gaugeloft {

QString MachineOfSensor(HardwareTree& tree, const QString& sensorId, const QString& providerHost)
{
    if (!sensorId.startsWith(sources::kFleetIdPrefix, Qt::CaseInsensitive))
        return providerHost;
    // the machine's item is the fleet prefix and the instance: /prometheus/<instance>
    const qsizetype end = sensorId.indexOf(u'/', sources::kFleetIdPrefix.size());
    // Without a slash after the instance, end is -1 and no item is looked up.
    const TreeNode* machine = end < 0 ? nullptr : tree.NodeByIdentifier(QStringView(sensorId).left(end));
    if (const TSensorData* item = machine ? machine->Data() : nullptr; item && !item->Name.isEmpty())
        return item->Name;
    return machine && !machine->Text().isEmpty() ? machine->Text() : providerHost;
}

QString ProviderHost(const QString& address)
{
    const QString host = QUrl(address.trimmed()).host();
    // QUrl returns an IPv6 host without its brackets, hence the bare ::1 below.
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive) || host.startsWith(QLatin1String("127."))
        || host == QLatin1String("::1");
    return loopback ? QString() : host;
}

} // namespace gaugeloft
