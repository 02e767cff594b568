// A desktop's session-bus services for tests of the real program: a StatusNotifierWatcher
// (the tray's host side) and a notification server. Each call is printed on standard output,
// one line each, so a script can wait for it:
//   tray <service>                                        an icon registered
//   notify <id> <replaces> <app> <icon> <summary> <body> <desktop entry>
//                                                         a notification (fields tab-separated);
//                                                         with --details also <urgency> <expire>
//                                                         (the urgency hint empty when none came)
//   close <id>                                            a notification closed by its sender
//   busrecorder [--tray] [--notifications] [--details] [--a11y]
// It prints "ready" once the names are taken and runs until it is killed. With --a11y it also
// tells programs that the accessibility bus is the session bus itself (org.a11y.Bus), so that
// a test reads what a window says to a screen reader there (with QT_LINUX_ACCESSIBILITY_ALWAYS_ON
// set for the program).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

void Print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items << service;
        Print(QStringLiteral("tray ") + service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int expire)
    {
        const uint id = replaces ? replaces : ++m_last;
        QString flat = body;
        flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QString line = QStringLiteral("notify\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
                           .arg(id)
                           .arg(replaces)
                           .arg(app, icon, summary, flat, hints.value(QStringLiteral("desktop-entry")).toString());
        if (printDetails) {
            const QVariant urgency = hints.value(QStringLiteral("urgency"));
            line += QStringLiteral("\t%1\t%2").arg(urgency.isValid() ? QString::number(urgency.toUInt()) : QString(),
                                                   QString::number(expire));
        }
        Print(line);
        return id;
    }
    void CloseNotification(uint id) { Print(QStringLiteral("close\t%1").arg(id)); }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("busrecorder");
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);

public:
    bool printDetails = false;  // urgency and expiry printed too

private:
    uint m_last = 0;
};

class AccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public Q_SLOTS:
    QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("busrecorder: no session bus\n", stderr);
        return 1;
    }
    Watcher watcher;
    Notifications notifications;
    notifications.printDetails = args.contains(QStringLiteral("--details"));
    if (args.contains(QStringLiteral("--tray"))
        && !(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllContents)
             && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))) {
        std::fputs("busrecorder: cannot take org.kde.StatusNotifierWatcher\n", stderr);
        return 1;
    }
    if (args.contains(QStringLiteral("--notifications"))
        && !(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                QDBusConnection::ExportAllContents)
             && bus.registerService(QStringLiteral("org.freedesktop.Notifications")))) {
        std::fputs("busrecorder: cannot take org.freedesktop.Notifications\n", stderr);
        return 1;
    }
    AccessibilityBus accessibility;
    if (args.contains(QStringLiteral("--a11y"))
        && !(bus.registerObject(QStringLiteral("/org/a11y/bus"), &accessibility, QDBusConnection::ExportAllContents)
             && bus.registerService(QStringLiteral("org.a11y.Bus")))) {
        std::fputs("busrecorder: cannot take org.a11y.Bus\n", stderr);
        return 1;
    }
    Print(QStringLiteral("ready"));
    return app.exec();
}

#include "busrecorder.moc"
