/*
 * Hands out sensor sources by name and keeps each one, so a later Open of the same name returns
 * the same object. SetAddress and SetWatched record their value per name and pass it on if a
 * remote source is already open; otherwise Open applies the recorded value when it creates the
 * source. Settings and Open may therefore come in either order.
 */
#include "sources/sourcehub.h"

#include "sources/kernel/hotplugwatch.h"
#include "sources/kernel/kernelsource.h"
#include "sources/prometheusreader.h"
#include "sources/remotesource.h"
#include "sources/snapshotsource.h"

namespace gaugeloft::sources {

SourceHubOptions SourceHubOptions::FromEnvironment()
{
    SourceHubOptions options;
    options.snapshotFile = qEnvironmentVariable(kSensorFileVariable);
    return options;
}

LinuxSourceHub::LinuxSourceHub(SourceHubOptions options)
    : m_options(std::move(options))
{
}

LinuxSourceHub::~LinuxSourceHub() = default;

SensorSource& LinuxSourceHub::Open(const QString& sourceName)
{
    if (auto found = m_sources.constFind(sourceName); found != m_sources.constEnd())
        return **found;

    std::shared_ptr<SensorSource> source;
    // Tested before the names, so with a snapshot file even an unknown name opens, and no remote
    // source is created.
    if (!m_options.snapshotFile.isEmpty()) {
        // One snapshot serves every name; share the one source so its readings agree.
        for (const auto& existing : std::as_const(m_sources))
            source = existing;
        if (!source)
            source = std::make_shared<SnapshotSource>(m_options.snapshotFile);
    } else if (sourceName == QLatin1String(kKernelSourceName)) {
        KernelSourceOptions kernel;
        kernel.sysRoot = m_options.sysRoot;
        kernel.procRoot = m_options.procRoot;
        kernel.notice = m_options.notice;
        if (kernel.sysRoot == QLatin1String("/sys")) {
            // the kernel's own announcements instead of listing folders at every read
            auto watch = std::make_shared<HotplugWatch>();
            // The lambda's copy of the pointer keeps the watch alive; a watch that is not
            // listening is dropped here and hardwareEvents stays unset.
            if (watch->Listening())
                kernel.hardwareEvents = [watch] { return watch->Changed(); };
        }
        source = std::make_shared<KernelSource>(std::move(kernel));
    } else if (sourceName == QLatin1String(kRemoteSourceName) || sourceName == QLatin1String(kPrometheusSourceName)) {
        std::unique_ptr<RemoteReader> reader;
        if (sourceName == QLatin1String(kRemoteSourceName))
            reader = std::make_unique<LhmRemoteReader>();
        else
            reader = std::make_unique<PrometheusRemoteReader>();
        auto remote = std::make_shared<RemoteSource>(std::move(reader));
        remote->SetAddress(m_addresses.value(sourceName));
        if (const auto watched = m_watched.constFind(sourceName); watched != m_watched.cend())
            remote->SetWatched(*watched);
        // A plain pointer suffices because m_sources owns the source and never drops an entry. It
        // has to be taken before the move below empties `remote`.
        m_remotes.insert(sourceName, remote.get());
        source = std::move(remote);
    } else {
        throw SourceError("No sensor source named " + sourceName.toStdString());
    }
    m_sources.insert(sourceName, source);
    return *source;
}

void LinuxSourceHub::SetAddress(const QString& sourceName, const QUrl& address)
{
    m_addresses.insert(sourceName, address);
    // Null for a name that is not open or not remote; the address is then only stored.
    if (RemoteSource* remote = m_remotes.value(sourceName))
        remote->SetAddress(address);
}

void LinuxSourceHub::SetWatched(const QString& sourceName, const QStringList& identifiers)
{
    m_watched.insert(sourceName, identifiers);
    if (RemoteSource* remote = m_remotes.value(sourceName))
        remote->SetWatched(identifiers);
}

} // namespace gaugeloft::sources
