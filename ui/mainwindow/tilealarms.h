#pragma once

// The window's side of alarms and histories: after each poll it lets the tile watch record and
// judge the readings, shows what is to be announced as desktop notifications (and tells the
// window once when they cannot be shown), starts the users' commands (one copy a tile at a
// time), names the tiles in alarm in the tray icon's tooltip and, when the user
// asked for it, appends the readings to the log once a minute. It opens the alarm dialog and
// the history windows.

#include "dashboard/readingslog.h"
#include "dashboard/tilewatch.h"
#include "platform/alarmcommand.h"
#include "platform/desktop/notifications.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace gaugeloft {

class HardwareTree;
class THistoryForm;
class TSensorFrame;
class TTileList;

class TileAlarms : public QObject {
    Q_OBJECT

public:
    TileAlarms(TTileList& tiles, HardwareTree& tree, QWidget* window, QString computer);
    ~TileAlarms() override;

    // After every poll; `nowMs` since the epoch (the histories' and the log's stamps): what alarms
    // announce is spaced on MonotonicMs.
    void AfterPoll(qint64 nowMs);
    void EditAlarm(TSensorFrame& tile);
    void ShowHistory(const QString& sensorId, const QString& title);
    void SetLogReadings(bool on);

    TileWatch& Watch() { return m_watch; }
    platform::DesktopNotifier& Notifier() { return m_notifier; }
    // The users' commands, one copy per tile at a time.
    platform::AlarmCommandRunner& Commands() { return m_commands; }
    ReadingsLog& Log() { return *m_log; }
    // The tray icon's tooltip: the program's name, and the tiles in alarm.
    std::function<void(const QString& tooltip)> SetTrayTooltip;
    // A message for the user (a log write failed or works again); the window shows it in its caption.
    std::function<void(const QString& message)> Tell;
    // Writes a tile's alarm to the dashboard file once the user changed it in the dialog.
    std::function<void(const TSensorFrame& tile)> SaveAlarm;
    // The log's folder (tests put it elsewhere).
    void SetLogFolder(const QString& folder);
    // The address of the remote provider in use (empty for this computer's): the log names its
    // host as the machine of the sensors it reads.
    std::function<QString()> ProviderAddress;
    // The monotonic clock the log's minute runs on, in milliseconds (tests set their own).
    std::function<qint64()> MonotonicMs;

private:
    void Announce(const AlarmAnnouncement& announcement);
    void UpdateTooltip();
    void LogReadings(qint64 nowMs);

    TileWatch m_watch;
    QWidget* m_window;
    QString m_computer;
    platform::DesktopNotifier m_notifier;
    platform::AlarmCommandRunner m_commands;
    QString m_providerAddress;
    bool m_providerAddressKnown = false;
    quint64 m_tooltipGeneration = ~quint64(0);
    std::unique_ptr<ReadingsLog> m_log;
    bool m_logReadings = false;
    qint64 m_lastLogMs = 0;  // on MonotonicMs
    bool m_logDue = true;
    QString m_tooltip;
    QPointer<THistoryForm> m_history;
};

} // namespace gaugeloft
