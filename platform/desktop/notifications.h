#pragma once

// Desktop notifications through the session bus (org.freedesktop.Notifications, as every
// Linux desktop's notification daemon offers it). Each call is asynchronous: nothing waits
// for the daemon. A notification with the key of an earlier one replaces it on screen.
// Without a daemon (or a bus) nothing is shown: the log says so once and unavailable() is
// emitted once.

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace gaugeloft::platform {

// What alarms tell the log: notifications that could not be shown, commands that failed.
Q_DECLARE_LOGGING_CATEGORY(lcAlarm)

// The freedesktop urgency levels (the "urgency" hint, a byte).
enum class NotificationUrgency : uchar { Low = 0, Normal = 1, Critical = 2 };

// The hints a notification is sent with: the program's desktop entry and the urgency.
QVariantMap NotificationHints(NotificationUrgency urgency);

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr char kAppName[] = "Gaugeloft";
    static constexpr char kIconName[] = "gaugeloft";
    static constexpr char kDesktopEntry[] = "example.marrowind.gaugeloft";

    explicit DesktopNotifier(QObject* parent = nullptr);

    // Shows `summary` and `body`, replacing what was last shown for `key`.
    void Show(const QString& key, const QString& summary, const QString& body,
              NotificationUrgency urgency = NotificationUrgency::Normal);
    bool Unavailable() const { return m_unavailable; }

Q_SIGNALS:
    void unavailable(const QString& reason);
    // The daemon took a notification (tests wait for it).
    void shown(const QString& key);

private:
    void Fail(const QString& reason);

    QHash<QString, uint> m_ids;  // the daemon's id of each key's last notification
    bool m_unavailable = false;
};

} // namespace gaugeloft::platform
