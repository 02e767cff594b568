#include "dashboard/tilewatch.h"

#include "sensors/hardwaretree.h"
#include "sensors/typetables.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace gaugeloft {

namespace {

constexpr int kPollsBetweenTidying = 60;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

const TSensorData* SensorOf(HardwareTree& tree, const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    const TreeNode* node = tree.NodeByIdentifier(id);
    const TSensorData* data = node ? node->Data() : nullptr;
    return data && data->IsSensor ? data : nullptr;
}

// The reading as the tile's value shows it, on one line (the record keeps the flags a tile last
// formatted its minimum and maximum with, which may leave the unit out).
QString ReadingText(const TSensorData& data, double value)
{
    TSensorData plain = data;
    plain.BareNumber = false;
    plain.SingleLine = true;
    return plain.FormatReading(value).simplified();
}

double StatedValue(const TSensorData& data)
{
    // StatedUnit().Scale without making the unit's text, on every tile at every poll
    return data.TypeIndex == stThroughput ? data.Value / 1024 : data.Value;
}

} // namespace

TColor AlarmFrameColor(TColor body)
{
    const QColor c = ToQColor(body);
    const double luminance = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    return luminance >= 128 ? RgbColor(0xB0, 0x00, 0x00) : RgbColor(0xFF, 0x40, 0x40);
}

QString TileWatch::UnitOf(const QString& sensorId)
{
    const TSensorData* data = SensorOf(m_tree, sensorId);
    return data ? data->StatedUnit().Text : QString();
}

AlarmSettings TileWatch::AlarmOf(const QString& sensorId)
{
    for (int i = 0; i < m_tiles.Count(); ++i) {
        const TSensorFrame& tile = m_tiles.At(i);
        if (tile.SensorId.compare(sensorId, Qt::CaseInsensitive) == 0 && tile.Alarm.Settings().Active())
            return tile.Alarm.Settings();
    }
    return {};
}

sources::SensorLimits TileWatch::LimitsOf(const QString& sensorId)
{
    const TSensorData* data = SensorOf(m_tree, sensorId);
    if (!data)
        return {};
    const double scale = data->StatedUnit().Scale;
    const auto stated = [scale](double limit) { return std::isfinite(limit) ? std::optional(limit * scale) : std::nullopt; };
    return {stated(data->High), stated(data->Critical)};
}

QString TileWatch::FormatStated(const QString& sensorId, double statedValue)
{
    const TSensorData* data = SensorOf(m_tree, sensorId);
    if (!data)
        return QString::number(statedValue);
    return ReadingText(*data, statedValue / data->StatedUnit().Scale);
}

void TileWatch::UpdateAlarmText(TSensorFrame& tile)
{
    const AlarmWatch& alarm = tile.Alarm;
    if (!alarm.Raised()) {
        tile.SetAlarmText(QString());
        return;
    }
    const QString side = alarm.Side() == AlarmSide::Above ? QStringLiteral("above") : QStringLiteral("below");
    tile.SetAlarmText(QStringLiteral("Alarm: %1 %2").arg(side, FormatStated(tile.SensorId, alarm.Threshold())));
}

void TileWatch::SetAlarm(TSensorFrame& tile, const AlarmSettings& settings)
{
    tile.Alarm.SetSettings(settings);
    UpdateAlarmText(tile);
}

std::vector<AlarmAnnouncement> TileWatch::AfterPoll(qint64 nowMs)
{
    std::vector<AlarmAnnouncement> announcements;
    const bool tidy = ++m_pollsSinceTidy >= kPollsBetweenTidying;
    QSet<QString> shown;
    for (int i = 0; i < m_tiles.Count(); ++i) {
        TSensorFrame& tile = m_tiles.At(i);
        if (tile.IsEmpty() || tile.SensorId.isEmpty())
            continue;
        const TSensorData* data = SensorOf(m_tree, tile.SensorId);
        const double value = data ? StatedValue(*data) : kNan;
        if (tidy)
            shown.insert(tile.SensorId.toLower());
        m_histories.For(tile.SensorId).Add(nowMs, value);
        if (!tile.Alarm.Settings().Active())
            continue;
        const AlarmEvents events = tile.Alarm.Feed(value, nowMs);
        if (events.Raised || events.Cleared)
            UpdateAlarmText(tile);
        if (!events.Notify && !events.RunCommand)
            continue;
        const QString valueText = ReadingText(*data, data->Value);
        const QString thresholdText = FormatStated(tile.SensorId, tile.Alarm.Threshold());
        const QString side = tile.Alarm.Side() == AlarmSide::Above ? QStringLiteral("above") : QStringLiteral("below");
        AlarmAnnouncement a;
        a.Key = tile.SensorId.toLower();
        a.Body = QStringLiteral("%1: %2 (%3 %4)").arg(tile.Title.Text, valueText, side, thresholdText);
        a.Notify = events.Notify;
        a.RunCommand = events.RunCommand;
        a.Command = tile.Alarm.Settings().Command;
        a.Environment = {
            {QStringLiteral("GAUGELOFT_SENSOR"), tile.Title.Text},
            {QStringLiteral("GAUGELOFT_IDENTIFIER"), tile.SensorId},
            {QStringLiteral("GAUGELOFT_VALUE"), QString::number(value, 'g', 10)},
            {QStringLiteral("GAUGELOFT_UNIT"), data->StatedUnit().Text},
            {QStringLiteral("GAUGELOFT_TEXT"), a.Body},
            {QStringLiteral("GAUGELOFT_ALARM"), side},
            {QStringLiteral("GAUGELOFT_THRESHOLD"), QString::number(tile.Alarm.Threshold(), 'g', 10)},
        };
        announcements.push_back(std::move(a));
    }
    if (tidy) {
        m_pollsSinceTidy = 0;
        m_histories.KeepOnly(shown);
    }
    return announcements;
}

QStringList TileWatch::TilesInAlarm()
{
    QStringList titles;
    for (int i = 0; i < m_tiles.Count(); ++i) {
        const TSensorFrame& tile = m_tiles.At(i);
        if (tile.Alarm.Raised())
            titles << tile.Title.Text;
    }
    return titles;
}

std::vector<LoggedReading> TileWatch::CurrentReadings(const QString& computer)
{
    std::vector<LoggedReading> readings;
    QSet<QString> seen;
    for (int i = 0; i < m_tiles.Count(); ++i) {
        const TSensorFrame& tile = m_tiles.At(i);
        const TSensorData* data = SensorOf(m_tree, tile.SensorId);
        if (!data || tile.IsEmpty())
            continue;
        const QString key = tile.SensorId.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        readings.push_back({computer, data->Name, data->Identifier, StatedValue(*data), data->StatedUnit().Text});
    }
    return readings;
}

} // namespace gaugeloft
