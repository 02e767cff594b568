#include "ui/mainwindow/tilealarms.h"

#include "dashboard/sensorframe.h"
#include "dashboard/tilelist.h"
#include "platform/alarmcommand.h"
#include "platform/desktop/notifications.h"
#include "ui/dialogs/alarmform.h"
#include "ui/dialogs/historyform.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QWidget>

namespace gaugeloft {

namespace {

constexpr qint64 kLogSpacingMs = 60'000;
const QString kTitle = QStringLiteral("Gaugeloft");

} // namespace

TileAlarms::TileAlarms(TTileList& tiles, HardwareTree& tree, QWidget* window, QString computer)
    : QObject(window),
      m_watch(tiles, tree),
      m_window(window),
      m_computer(std::move(computer)),
      m_log(std::make_unique<ReadingsLog>(ReadingsLog::DefaultFolder()))
{
}

TileAlarms::~TileAlarms() = default;

void TileAlarms::SetLogFolder(const QString& folder)
{
    m_log = std::make_unique<ReadingsLog>(folder);
}

void TileAlarms::SetLogReadings(bool on)
{
    if (on && !m_logReadings)
        m_lastLogMs = 0;  // the first readings are logged at the next poll
    m_logReadings = on;
}

void TileAlarms::AfterPoll(qint64 nowMs)
{
    const std::vector<AlarmAnnouncement> announcements = m_watch.AfterPoll(nowMs);
    for (const AlarmAnnouncement& a : announcements) {
        if (a.Notify)
            m_notifier.Show(a.Key, kTitle, a.Body);
        QString error;
        if (a.RunCommand && !platform::RunAlarmCommand(a.Command, a.Environment, &error))
            qCWarning(platform::lcAlarm).noquote() << error;
    }
    UpdateTooltip();
    if (m_history)
        m_history->Refresh(nowMs);
    if (m_logReadings && nowMs - m_lastLogMs >= kLogSpacingMs)
        LogReadings(nowMs);
}

void TileAlarms::UpdateTooltip()
{
    const QStringList titles = m_watch.TilesInAlarm();
    const QString tooltip = titles.isEmpty() ? kTitle : kTitle + QStringLiteral("\nAlarm: ") + titles.join(QStringLiteral(", "));
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    if (SetTrayTooltip)
        SetTrayTooltip(tooltip);
}

void TileAlarms::LogReadings(qint64 nowMs)
{
    m_lastLogMs = nowMs;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    if (m_log->Stopped())
        return;
    QString message;
    if (!m_log->Append(now, m_watch.CurrentReadings(m_computer), &message)) {
        qCWarning(platform::lcAlarm).noquote() << message;
        if (Tell && !message.isEmpty())
            Tell(message);
        return;
    }
    m_log->RemoveOld(now.date());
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
    if (form.exec() != QDialog::Accepted)
        return;
    m_watch.SetAlarm(tile, form.Settings());
    UpdateTooltip();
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
