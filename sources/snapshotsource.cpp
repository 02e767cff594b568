#include "sources/snapshotsource.h"

#include "sources/classrefresher.h"
#include "platform/safefile.h"

#include <QCoreApplication>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <memory>
#include <optional>
#include <utility>

namespace gaugeloft::sources {

namespace {

QString Told(const char* text)
{
    return QCoreApplication::translate("SnapshotSource", text);
}

// The document of the file, or what is wrong with it in words for the user. Anything but a
// regular file of at most kMaxFileBytes is refused without blocking, so a FIFO, a device or a
// huge file never stalls a poll.
std::optional<QJsonObject> ReadDocument(const QString& path, QString& problem)
{
    QByteArray bytes;
    QString reason;
    switch (platform::ReadRegularFile(path, SnapshotSource::kMaxFileBytes, &bytes, &reason)) {
    case platform::ReadStatus::Missing:
        problem = Told("The sensor file %1 does not exist.").arg(path);
        return std::nullopt;
    case platform::ReadStatus::Failed:
        problem = Told("The sensor file %1 cannot be read: %2").arg(path, reason);
        return std::nullopt;
    case platform::ReadStatus::Read:
        break;
    }
    if (bytes.isEmpty()) {
        problem = Told("The sensor file %1 is empty; it should hold a JSON document.").arg(path);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = Told("The sensor file %1 is not JSON: %2 at byte %3.")
                      .arg(path, error.errorString())
                      .arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        problem = Told("The sensor file %1 holds no JSON object with \"Hardware\" and \"Sensor\" lists.").arg(path);
        return std::nullopt;
    }
    problem.clear();
    return document.object();
}

std::optional<QJsonObject> ParseDocument(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QVariant ToVariant(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toDouble();  // integers too: every number is a double
    case QJsonValue::Bool:
        return value.toBool();
    default:
        return QVariant();  // null, nested array or object, undefined
    }
}

// True when the object's keys, in iteration order, are exactly `names`.
bool HasNames(const QJsonObject& object, const QStringList& names)
{
    if (object.size() != names.size())
        return false;
    qsizetype i = 0;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++i) {
        if (it.key() != names[i])
            return false;
    }
    return true;
}

bool ReadClass(const QJsonObject& root, const QString& className, SourceObjectSet& out)
{
    out.clear();
    // Prefer the exact spelling; otherwise the first key equal but for case.
    auto found = root.constFind(className);
    if (found == root.constEnd()) {
        for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
            if (it.key().compare(className, Qt::CaseInsensitive) == 0) {
                found = it;
                break;
            }
        }
    }
    if (found == root.constEnd() || !found.value().isArray())
        return false;

    const QJsonArray array = found.value().toArray();
    out.reserve(static_cast<size_t>(array.size()));
    QStringList names;  // shared by consecutive instances of the same shape
    for (const QJsonValue element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (out.empty() || !HasNames(object, names))
            names = object.keys();
        SourceInstance instance;
        instance.names = names;
        instance.values.reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            instance.values.append(ToVariant(it.value()));
        out.push_back(std::move(instance));
    }
    return true;
}

} // namespace

bool ParseSnapshot(const QByteArray& bytes, const QString& className, SourceObjectSet& out)
{
    out.clear();
    const std::optional<QJsonObject> root = ParseDocument(bytes);
    return root && ReadClass(*root, className, out);
}

SnapshotSource::SnapshotSource(QString filePath)
    : m_filePath(std::move(filePath))
    , m_problem(std::make_shared<QString>())
{
}

namespace {

// What the file lacks of a class it is asked for, or of the hardware it should list.
QString ClassProblem(const QString& path, const QString& className)
{
    return Told("The sensor file %1 has no \"%2\" list.").arg(path, className);
}

} // namespace

bool SnapshotSource::Enumerate(const QString& className, SourceObjectSet& out)
{
    out.clear();
    QString& problem = *m_problem;
    const std::optional<QJsonObject> root = ReadDocument(m_filePath, problem);
    if (!root)
        return false;
    if (!ReadClass(*root, className, out)) {
        problem = ClassProblem(m_filePath, className);
        return false;
    }
    if (out.empty() && className.compare(kHardwareClass, Qt::CaseInsensitive) == 0)
        problem = Told("The sensor file %1 lists no hardware.").arg(m_filePath);
    return true;
}

std::unique_ptr<SensorRefresher> SnapshotSource::CreateRefresher()
{
    // Captures the path and the problem, not the source, so the refresher may outlive it.
    return std::make_unique<ClassRefresher>(
        [path = m_filePath, problem = m_problem](SourceObjectSet& hardware, SourceObjectSet& sensors) {
            hardware.clear();
            sensors.clear();
            const std::optional<QJsonObject> root = ReadDocument(path, *problem);
            if (!root)
                return false;
            for (const auto& [className, out] : {std::pair(kHardwareClass, &hardware), std::pair(kSensorClass, &sensors)}) {
                if (!ReadClass(*root, className, *out)) {
                    *problem = ClassProblem(path, className);
                    hardware.clear();
                    sensors.clear();
                    return false;
                }
            }
            if (hardware.empty())
                *problem = Told("The sensor file %1 lists no hardware.").arg(path);
            return true;
        });
}

} // namespace gaugeloft::sources
