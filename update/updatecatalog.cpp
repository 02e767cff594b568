/*
 * Keeps one program's entry in the settings store and converts between its values and their stored
 * form. The GUID's text is the key's name, so it should be brought into the catalog's form before
 * it is used to register, look up or remove an entry. The class holds no state but a reference to
 * the store, which must outlive it.
 */
#include "update/updatecatalog.h"

#include "platform/settingsstore.h"
#include "update/net/proxycredentials.h"

#include <QUuid>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace gaugeloft::update {

namespace {

// The double's bit pattern, lowest byte first on any processor, so that StoredLastCheck can
// reverse it: 1.0 becomes 00 00 00 00 00 00 F0 3F.
QByteArray DayNumberBytes(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

} // namespace

std::optional<QString> CatalogGuidText(const QString& text)
{
    const QUuid id = QUuid::fromString(text.trimmed());
    if (id.isNull())
        return std::nullopt;  // not a GUID, or the all-zero one
    // QUuid writes lower-case digits; upper case gives one GUID a single spelling, and so a single
    // key.
    return id.toString(QUuid::WithBraces).toUpper();
}

QString NewCatalogGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsCheckGUIDEmpty(const QString& guidText)
{
    const QString trimmed = guidText.trimmed();
    // Removing the zeros from the all-zero GUID leaves just its braces and four hyphens.
    return trimmed.isEmpty() || QString(trimmed).remove(u'0') == QStringLiteral("{----}");
}

QString UpdateCatalog::EntryKey(const QString& guidText)
{
    return kCatalogKey + QLatin1Char('\\') + guidText;
}

bool UpdateCatalog::IsRegistered(const QString& guidText, const QString& executablePath) const
{
    try {
        // An empty value name reads the key's default value, where Register puts the path; a
        // missing one gives false.
        const std::optional<QString> path = m_store.ReadString(EntryKey(guidText), QString());
        return path && path->compare(executablePath, Qt::CaseInsensitive) == 0;
    } catch (const platform::SettingsError&) {
        return false;  // a default value of another type names no program
    }
}

std::optional<double> UpdateCatalog::StoredLastCheck(const QString& guidText) const
{
    const std::optional<platform::SettingsValue> value = m_store.Read(EntryKey(guidText), QStringLiteral("LastCheck"));
    if (!value || value->Type != platform::SettingsType::Binary || value->Bytes.size() != 8)
        return std::nullopt;
    const quint64 bits = qFromLittleEndian<quint64>(value->Bytes.constData());
    double day = 0;
    std::memcpy(&day, &bits, sizeof day);
    // a value that is no day (NaN, infinite) would outlast every later check
    if (!std::isfinite(day))
        return std::nullopt;
    return day;
}

void UpdateCatalog::Register(const QString& guidText, const CatalogEntry& entry)
{
    const QString key = EntryKey(guidText);
    // Read before the writes below replace it. With 45200 stored and 45123.5 in the entry, 45200
    // stays, so the last check does not move back.
    const double lastCheck = std::max(StoredLastCheck(guidText).value_or(0), entry.LastCheck);
    m_store.WriteString(key, QString(), entry.ExecutablePath);
    m_store.WriteString(key, QStringLiteral("Title"), entry.Title);
    m_store.WriteString(key, QStringLiteral("Version"), entry.Version);
    m_store.WriteString(key, QStringLiteral("UpdateURL"), entry.UpdateUrl);
    m_store.WriteString(key, QStringLiteral("RunParams"), entry.RunParams);
    m_store.WriteString(key, QStringLiteral("WebIndex"), entry.WebIndex);
    m_store.WriteString(key, QStringLiteral("TempFile"), entry.TempFile);
    m_store.WriteString(key, QStringLiteral("Mutex"), entry.Mutex);
    m_store.WriteBinary(key, QStringLiteral("LastCheck"), DayNumberBytes(lastCheck));
    m_store.WriteDWord(key, QStringLiteral("PID"), entry.Pid);
}

void UpdateCatalog::Unregister(const QString& guidText)
{
    m_store.DeleteKey(EntryKey(guidText));
}

} // namespace gaugeloft::update
