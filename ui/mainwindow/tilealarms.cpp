#include "ui/mainwindow/tilealarms.h"

#include "dashboard/sensorframe.h"
#include "dashboard/sensormachine.h"
#include "dashboard/tilelist.h"
#include "platform/alarmcommand.h"
#include "platform/desktop/notifications.h"
#include "ui/dialogs/alarmform.h"
#include "ui/dialogs/historyform.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QWidget>

#include <chrono>

namespace gaugeloft {

namespace {

constexpr qint64 kLogSpacingMs = 60'000;

qint64 SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
const QString kTitle = QStringLiteral("Gaugeloft");

} // namespace

TileAlarms::TileAlarms(TTileList& tiles, HardwareTree& tree, QWidget* window, QString computer)
    : QObject(window),
      m_watch(tiles, tree),
      m_window(window),
      m_computer(std::move(computer)),
      m_log(std::make_unique<ReadingsLog>(ReadingsLog::DefaultFolder()))
{
    // said once: the alarms still show on the tiles and in the tray
    connect(&m_notifier, &platform::DesktopNotifier::unavailable, this, [this](const QString& reason) {
        if (Tell)
            Tell(tr("Desktop notifications cannot be shown: %1").arg(reason));
    });
}

TileAlarms::~TileAlarms() = default;

void TileAlarms::SetLogFolder(const QString& folder)
{
    m_log = std::make_unique<ReadingsLog>(folder);
}

void TileAlarms::SetLogReadings(bool on)
{
    if (on && !m_logReadings)
        m_logDue = true;  // the first readings are logged at the next poll
    m_logReadings = on;
}

void TileAlarms::AfterPoll(qint64 nowMs)
{
    if (ProviderAddress) {
        // the address is kept as the provider's own text: comparing it costs no allocation
        if (QString address = ProviderAddress(); address != m_providerAddress || !m_providerAddressKnown) {
            m_watch.SetProviderHost(ProviderHost(address));
            m_providerAddress = std::move(address);
            m_providerAddressKnown = true;
        }
    }
    const qint64 steadyMs = MonotonicMs ? MonotonicMs() : SteadyNowMs();
    for (const AlarmAnnouncement& a : m_watch.AfterPoll(PollTime {nowMs, steadyMs}))
        Announce(a);
    if (m_watch.AlarmsGeneration() != m_tooltipGeneration)
        UpdateTooltip();
    if (m_history)
        m_history->Refresh(nowMs);
    if (m_logReadings)
        LogReadings(nowMs);
}

void TileAlarms::Announce(const AlarmAnnouncement& a)
{
    if (a.Notify) {
        m_notifier.Show(a.Key, kTitle, a.Body,
                        a.Critical ? platform::NotificationUrgency::Critical : platform::NotificationUrgency::Normal);
    }
    if (!a.RunCommand)
        return;
    QString error;
    switch (m_commands.Run(a.Key, a.Command, a.Environment, &error)) {
    case platform::AlarmCommandRunner::Outcome::Started:
        break;
    case platform::AlarmCommandRunner::Outcome::StillRunning:
        qCWarning(platform::lcAlarm).noquote()
            << QStringLiteral("The alarm command of %1 still runs: not started again (%2)").arg(a.Tile, a.Command);
        break;
    case platform::AlarmCommandRunner::Outcome::Failed:
        qCWarning(platform::lcAlarm).noquote() << error;
        break;
    }
}

void TileAlarms::UpdateTooltip()
{
    m_tooltipGeneration = m_watch.AlarmsGeneration();
    const QStringList names = m_watch.TilesInAlarm();
    const QString tooltip = names.isEmpty() ? kTitle : kTitle + u'\n' + tr("Alarm: %1").arg(names.join(QStringLiteral(", ")));
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    if (SetTrayTooltip)
        SetTrayTooltip(tooltip);
}

void TileAlarms::LogReadings(qint64 nowMs)
{
    // once a minute on the monotonic clock (a wall clock set back must not pause the log); a
    // failed write is tried again a minute later, the rows keep the wall clock's local time
    const qint64 steadyMs = MonotonicMs ? MonotonicMs() : SteadyNowMs();
    if (!m_logDue && steadyMs - m_lastLogMs < kLogSpacingMs)
        return;
    m_logDue = false;
    m_lastLogMs = steadyMs;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    m_log->RemoveOldOncePerDay(now.date());
    QString message;  // set when the log fails or works again, once each
    const bool written = m_log->Append(now, m_watch.CurrentReadings(m_computer), &message);
    if (message.isEmpty())
        return;
    if (!written)
        qCWarning(platform::lcAlarm).noquote() << message;
    if (Tell)
        Tell(message);
}

void TileAlarms::EditAlarm(TSensorFrame& tile)
{
    TAlarmForm form(m_window);
    form.SetSensor(tile.Title.Text, m_watch.UnitOf(tile.SensorId));
    form.SetSettings(tile.Alarm.Settings());
    const sources::SensorLimits limits = m_watch.LimitsOf(tile.SensorId);
    const auto text = [&](const std::optional<double>& limit) {
        return limit ? m_watch.FormatStated(tile.SensorId, *limit) : QString();
    };
    form.SetHardwareLimits(text(limits.high), text(limits.critical), limits.high ? limits.high : limits.critical);
    const QString sensorId = tile.SensorId;
    if (form.exec() != QDialog::Accepted)
        return;
    // the dialog ran its own event loop: a detection may have taken the tile or its sensor away
    if (!m_watch.HoldsTile(&tile) || tile.SensorId != sensorId)
        return;
    const AlarmSettings chosen = form.Settings();
    if (chosen == tile.Alarm.Settings())
        return;  // nothing changed: a raised alarm stays raised, the file stays as it is
    m_watch.SetAlarm(tile, chosen);
    UpdateTooltip();
    if (SaveAlarm)
        SaveAlarm(tile);
}

void TileAlarms::ShowHistory(const QString& sensorId, const QString& title)
{
    if (!m_history) {
        m_history = new THistoryForm(m_window);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_history->SetSensor(&m_watch, sensorId, title);
    m_history->Refresh(QDateTime::currentMSecsSinceEpoch());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

} // namespace gaugeloft
