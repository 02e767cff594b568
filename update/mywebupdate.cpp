/*
 * Schedules and guards update runs and keeps the program's catalog entry in step with them. Until
 * Loaded() has succeeded, settings are only stored and no entry is written. After that the
 * start-up timer or a direct call reaches Execute(), which hands the work to Run, keeps its result
 * and, unless it was aborted, stamps LastCheck and rewrites the entry. A counter guards the object
 * and a flag shared by the whole process guards against runs of other objects.
 */
#include "update/mywebupdate.h"

#include "platform/nativepath.h"
#include "platform/instance/instancechannel.h"
#include "update/tempname.h"
#include "update/updatetexts.h"

#include <QDateTime>
#include <QFileInfo>

#include <unistd.h>

namespace gaugeloft::update {

namespace {

bool g_updateBusy = false;

const QString kCleanupPrefix = QStringLiteral("/cleanu;");

} // namespace

bool UpdateBusy()
{
    return g_updateBusy;
}

TMyWebUpdate::TMyWebUpdate(WebUpdateHost host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
{
    m_checkGuid = NewCatalogGuid();
    m_startupTimer.setSingleShot(true);
    m_startupTimer.setObjectName(QStringLiteral("Timer1"));
    connect(&m_startupTimer, &QTimer::timeout, this, [this] { Execute(); });
}

TMyWebUpdate::~TMyWebUpdate()
{
    // the entry says the program has ended
    m_ending = true;
    // With m_ending set, the entry gets a Pid of 0 and WindowId is not called.
    RefreshCatalog();
}

void TMyWebUpdate::SetUseGlobalCatalog(bool use)
{
    m_useGlobalCatalog = use;
    // Compared with the store rather than the previous setting, so switching on again restores a
    // missing entry, and an existing one is left alone.
    if (!m_loading && use != IsRegisteredInCatalog())
        RegisterInCatalog(use);
}

void TMyWebUpdate::SetCheckGUID(const QString& text)
{
    // The old entry has to go before m_checkGuid changes, since it is found by that value.
    if (!m_loading && text != m_checkGuid && IsRegisteredInCatalog() && !IsCheckGUIDEmpty(m_checkGuid))
        UnregisterFromCatalog();
    m_checkGuid = CatalogGuidText(text).value_or(NewCatalogGuid());
    RefreshCatalog();
}

void TMyWebUpdate::SetStartupCheck(bool check)
{
    m_startupCheck = check;
    // Stopping first makes each call restart the full delay. While loading, only the wish is kept
    // and Loaded() arms the timer.
    m_startupTimer.stop();
    if (check && !IsBusy() && !m_loading)
        m_startupTimer.start(StartupDelay);
}

void TMyWebUpdate::SetIndexName(const QString& name)
{
    // without its extension: from the last "." of the file name on
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // "index.xml" becomes "index", but in "v1.2/index" the dot (2) lies before the slash (4), so
    // the name stays whole. With neither, both are -1 and nothing is cut.
    const qsizetype dot = name.lastIndexOf(u'.');
    m_indexName = dot > slash ? name.left(dot) : name;
}

void TMyWebUpdate::Loaded(const QStringList& arguments)
{
    if (!WaitMutex.isEmpty()) {
        // a copy started meanwhile shows this one's window; a restart after an update only waits
        const bool restarted = !arguments.isEmpty() && arguments.first().startsWith(kCleanupPrefix, Qt::CaseInsensitive);
        if (!StartSingleInstance(WaitMutex, MutexWaitMs, !restarted, &m_lockError)) {
            if (m_host.Terminate)
                m_host.Terminate(1);
            // m_loading is still true here, so the destructor of a copy that did not get the mutex
            // writes no catalog entry.
            return;
        }
    }
    // Cleared before the catalog calls below, which do nothing while it is set.
    m_loading = false;
    m_startupTimer.setInterval(StartupDelay);
    // Read before the refresh, which would otherwise overwrite the stored time with this object's
    // LastCheck, 0 by default.
    LoadLastCheck();
    RefreshCatalog();
    if (m_startupCheck)
        m_startupTimer.start(StartupDelay);

    // the replacement script of an update, left behind by the copy that started this one
    if (!arguments.isEmpty() && arguments.first().startsWith(kCleanupPrefix, Qt::CaseInsensitive)) {
        const QString script = arguments.first().mid(kCleanupPrefix.size());
        const QFileInfo info(script);
        if (info.isFile() && info.suffix().compare(QStringLiteral("sh"), Qt::CaseInsensitive) == 0) {
            // Tied to this object, so the removal is dropped if the component is destroyed before
            // the delay ends.
            QTimer::singleShot(kCleanupDelayMs, Qt::PreciseTimer, this, [script] {
                ::unlink(platform::NativePath(script).constData());
                // and the private folder the update ran in, when it is one and now empty
                const QFileInfo folder(QFileInfo(script).absolutePath());
                if (folder.fileName().startsWith(QLatin1String(kPrivateFolderPrefix)))
                    ::rmdir(platform::NativePath(folder.absoluteFilePath()).constData());
            });
        }
    }
}

bool TMyWebUpdate::Execute()
{
    // A call made from inside Run ends here, leaving the results of the active run alone.
    if (IsBusy())
        return false;
    ++m_busy;
    m_startupTimer.stop();  // a check asked for meanwhile stands for the start-up check
    if (g_updateBusy) {
        --m_busy;
        return false;
    }
    m_results = {};
    const bool installed = m_host.InstalledCopy && m_host.InstalledCopy();
    g_updateBusy = true;
    RunResult result;
    try {
        // Without a Run the check counts as completed and not aborted, so it still stamps
        // LastCheck.
        result = Run ? Run(installed) : RunResult {true};
    } catch (...) {
        result = {};  // a run reports its own failures; nothing may leave here
    }
    // Reached after an exception too, because the catch takes everything; a flag left set would
    // block every later run in the process.
    g_updateBusy = false;
    --m_busy;
    m_results = result;
    // Only an abort keeps the old time. After an exception both flags are false, so LastCheck
    // moves on although the call returns false.
    if (!result.Aborted) {
        LastCheck = ToDayNumber(m_host.Now());
        RefreshCatalog();
    }
    return result.Completed && !result.Aborted;
}

QString TMyWebUpdate::VersionToCompare() const
{
    if (!CurrentVersion.isEmpty() || !m_host.FileInfo)
        return CurrentVersion;
    return m_host.FileInfo(m_host.ExecutablePath, QStringLiteral("FileVersion"));
}

ProxyCredentials TMyWebUpdate::LoadProxyCredentials() const
{
    if (!m_host.Store)
        return {};
    return update::LoadProxyCredentials(*m_host.Store, GetUserSidString());
}

bool TMyWebUpdate::IsRegisteredInCatalog() const
{
    if (!m_host.Store)
        return false;
    return UpdateCatalog(*m_host.Store).IsRegistered(m_checkGuid, m_host.ExecutablePath);
}

void TMyWebUpdate::WriteCatalogEntry(quint32 pid)
{
    // The store is used without a test further down, so the caller must have checked it.
    CatalogEntry entry;
    entry.ExecutablePath = m_host.ExecutablePath;
    entry.Title = m_host.ApplicationTitle;
    entry.Version = m_host.FileInfo ? m_host.FileInfo(m_host.ExecutablePath, QStringLiteral("FileVersion")) : QString();
    entry.UpdateUrl = UpdatesRoot;
    entry.RunParams = SetupParams;
    entry.WebIndex = m_indexName;
    entry.TempFile = TempFile;
    entry.Mutex = WaitMutex;
    entry.LastCheck = LastCheck;
    entry.Pid = pid;
    UpdateCatalog(*m_host.Store).Register(m_checkGuid, entry);
}

void TMyWebUpdate::RegisterInCatalog(bool registerEntry)
{
    // Also taken while loading. With a read-only catalog or an empty GUID the removal returns at
    // once, so the store stays untouched.
    if (!registerEntry || ReadOnlyCatalog || IsCheckGUIDEmpty(m_checkGuid)) {
        UnregisterFromCatalog();
        return;
    }
    if (m_loading || !m_host.Store)
        return;
    try {
        WriteCatalogEntry(m_ending || !m_host.WindowId ? 0 : m_host.WindowId());
    } catch (const std::exception&) {
        // a catalog that cannot be written is left as it is
    }
}

void TMyWebUpdate::UnregisterFromCatalog()
{
    if (ReadOnlyCatalog || IsCheckGUIDEmpty(m_checkGuid) || !m_host.Store)
        return;
    try {
        // Failures stay here, as in registering, so setters that lead to this call are not
        // interrupted by them.
        UpdateCatalog(*m_host.Store).Unregister(m_checkGuid);
    } catch (const std::exception&) {
    }
}

void TMyWebUpdate::RefreshCatalog()
{
    if (!m_loading && m_useGlobalCatalog)
        RegisterInCatalog(true);
}

void TMyWebUpdate::LoadLastCheck()
{
    if (m_loading || !m_useGlobalCatalog || !m_host.Store || !IsRegisteredInCatalog())
        return;
    try {
        // The later time wins: with 45000.25 here and 45001.5 stored, LastCheck becomes 45001.5.
        // No stored value leaves it unchanged.
        if (const std::optional<double> stored = UpdateCatalog(*m_host.Store).StoredLastCheck(m_checkGuid))
            LastCheck = std::max(LastCheck, *stored);
    } catch (const std::exception&) {
    }
}

} // namespace gaugeloft::update
