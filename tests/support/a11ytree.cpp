// What a program's windows say to a screen reader, for tests of the real program: the program
// runs with AT_SPI_BUS_ADDRESS set to the session bus, and this walks its accessible objects
// there (AT-SPI over D-Bus), printing one line each:
//   <depth> <role> <name> <description> <object path> <x> <y> <width> <height>
// (tab-separated, line breaks as \n; the extents on the screen, empty when unknown)
//   a11ytree PID
// It waits up to 10 seconds for the program's objects to appear; exit code 1 when they do not.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int kMostObjects = 20000;
constexpr int kCallTimeoutMs = 5000;

using Reference = std::pair<QString, QString>;  // service, object path

// Blocks until the reply, an error or the timeout. A failure comes back as a message of another
// type, which is why callers test for ReplyMessage before they read arguments.
QDBusMessage Call(const Reference& object, const QString& interface, const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(object.first, object.second, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
}

// Get wraps its result in a D-Bus variant, hence the two steps to reach the string. A failed call
// gives an empty string, so the column stays in the line but is blank.
QString Property(const Reference& object, const QString& name)
{
    const QDBusMessage reply = Call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {kAccessible, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

// The reply is an array of (service, path) structures, unpacked in the order the program lists
// them. A failed call looks the same as an object without children.
std::vector<Reference> Children(const Reference& object)
{
    std::vector<Reference> children;
    const QDBusMessage reply = Call(object, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        children.emplace_back(service, path.path());
    }
    list.endArray();
    return children;
}

// Fills four columns in either case: the fallback's three tabs separate four empty fields, so a
// line has the same number of columns whether or not the object has a position.
QString Extents(const Reference& object)
{
    const QDBusMessage reply = Call(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                    {QVariant::fromValue(uint(0))});  // screen coordinates
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("\t\t\t");
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QStringLiteral("%1\t%2\t%3\t%4").arg(x).arg(y).arg(width).arg(height);
}

// Keeps a text within its own column and line: a line break becomes a backslash and an n, and a
// tab becomes a space, since tabs separate the columns.
QString Flat(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The program's connection that serves the accessible root, if it is there yet.
QString ServiceOf(uint pid)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QStringList names = bus->registeredServiceNames().value();
    for (const QString& name : names) {
        // Names starting with a colon are the unique ones the bus gives each connection.
        // Well-known names are skipped because they only point to such a connection again.
        if (!name.startsWith(QLatin1Char(':')) || bus->servicePid(name).value() != pid)
            continue;
        const QDBusMessage reply = Call({name, kRoot}, kAccessible, QStringLiteral("GetChildren"));
        // A root without children does not count as found, so main keeps polling until the program
        // has something below its root. A process can hold several connections, and those that
        // fail this test are passed over.
        if (reply.type() == QDBusMessage::ReplyMessage && !Children({name, kRoot}).empty())
            return name;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const uint pid = app.arguments().value(1).toUInt(&ok);
    if (!ok) {
        std::fputs("usage: a11ytree PID\n", stderr);
        return 2;
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fputs("a11ytree: no session bus\n", stderr);
        return 1;
    }
    QString service;
    const QDeadlineTimer patience(10'000);
    // Looks at least once, then every 100 ms. The deadline is checked only between attempts, so
    // blocking calls inside ServiceOf can stretch the wait past 10 seconds.
    while ((service = ServiceOf(pid)).isEmpty() && !patience.hasExpired())
        QThread::msleep(100);
    if (service.isEmpty()) {
        std::fprintf(stderr, "a11ytree: process %u serves no accessible objects\n", pid);
        return 1;
    }
    // A stack instead of recursion: the last entry pushed is visited next, which prints each
    // object directly before its descendants.
    std::vector<std::pair<Reference, int>> pending {{{service, kRoot}, 0}};
    QSet<QString> seen;
    int printed = 0;
    while (!pending.empty() && printed < kMostObjects) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        // Stops loops and repeats when an object is reachable by more than one way. The path alone
        // is a sufficient key because only children on the root's own connection are pushed.
        if (seen.contains(object.second))
            continue;
        seen.insert(object.second);
        QString role;
        const QDBusMessage reply = Call(object, kAccessible, QStringLiteral("GetRoleName"));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            role = reply.arguments().constFirst().toString();
        // The texts go in through one arg call, which replaces all markers in a single pass, so a
        // name containing "%4" is printed as it is. Extents brings its own tabs, so %6 becomes the
        // last four of nine columns.
        const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                                 .arg(depth)
                                 .arg(role, Flat(Property(object, QStringLiteral("Name"))),
                                      Flat(Property(object, QStringLiteral("Description"))), object.second,
                                      Extents(object));
        std::fputs(line.toUtf8().constData(), stdout);
        ++printed;
        std::vector<Reference> children = Children(object);
        // Pushed last to first so that they are popped in their listed order: for children A, B, C
        // the stack receives C, B, A, and A is printed first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // The null path is AT-SPI's way of saying "no object", so there is nothing to ask
            // there.
            if (it->first == object.first && it->second != QLatin1String("/org/a11y/atspi/null"))
                pending.push_back({*it, depth + 1});
        }
    }
    return 0;
}
