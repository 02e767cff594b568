/*
 * Sends notifications over D-Bus and remembers the id the daemon gave for each key. Show makes the
 * call and returns; the reply, handled later on the event loop, either stores the id in m_ids for
 * the next Show with that key or goes to Fail. Fail reports the first failure only, yet later
 * calls to Show still try the bus.
 */
#include "platform/desktop/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

namespace gaugeloft::platform {

Q_LOGGING_CATEGORY(lcAlarm, "gaugeloft.alarm")

QVariantMap NotificationHints(NotificationUrgency urgency)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopNotifier::kDesktopEntry));
    // The hint must go out as a D-Bus byte, which Qt makes from uchar; an int would have another
    // type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)));
    return hints;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::Fail(const QString& reason)
{
    if (m_unavailable)
        return;
    // Set before the signal, so a slot that calls Show again cannot cause a second report.
    m_unavailable = true;
    qCWarning(lcAlarm).noquote() << "Desktop notifications are unavailable:" << reason;
    Q_EMIT unavailable(reason);
}

void DesktopNotifier::Show(const QString& key, const QString& summary, const QString& body,
                           NotificationUrgency urgency)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fail(QStringLiteral("there is no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // A key not seen yet gives id 0, which asks for a new notification; -1 leaves the display time
    // to the daemon.
    call << QString::fromLatin1(kAppName) << m_ids.value(key) << QString::fromLatin1(kIconName) << summary << body
         << QStringList() << NotificationHints(urgency) << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            Fail(reply.error().message());
            return;
        }
        m_ids.insert(key, reply.value());
        Q_EMIT shown(key);
    });
}

} // namespace gaugeloft::platform
