/*
 * Carries a poll's readings from the sensor tree to the tiles' histories and alarms, and builds
 * what is to be announced. AfterPoll drives it: for a tile with a sensor it looks up the record,
 * adds the reading to the history, feeds the alarm if its thresholds are active, then refreshes
 * the alarm text and collects announcements. Values come in the record's own unit or in the stated
 * one (the record's times StatedUnit().Scale), and temperatures also in Celsius or Fahrenheit, so
 * the helpers at the top convert before anything is compared or formatted. m_watched runs parallel
 * to the tile list by index and shows what changed since the last poll. m_generation moves when
 * names of raised tiles may have changed.
 */
#include "dashboard/tilewatch.h"

#include "dashboard/sensormachine.h"
#include "sensors/hardwaretree.h"
#include "sensors/typetables.h"

#include <QCoreApplication>
#include <QSet>

#include <cmath>
#include <limits>

namespace gaugeloft {

namespace {

// Counted in polls, not in time: 60 polls make a minute only when there is one poll a second.
constexpr int kPollsBetweenTidying = 60;
// Stands for "no reading" in the histories, the alarms and the command's variables.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Null for an empty identifier, an unknown one, a node without data and a record that is not a
// sensor, so callers have one case to test.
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
    // Formats a copy, so that the flags set here do not change how the tile itself is drawn from
    // the shared record.
    TSensorData plain = data;
    plain.BareNumber = false;
    plain.SingleLine = true;
    return plain.FormatReading(value).simplified();
}

// The tile as the user named it: its custom name, else its sensor's name.
const QString& OwnName(const TSensorFrame& tile)
{
    // Both branches refer to strings inside the tile, so the result must not be kept longer than
    // the tile or past a change of its names.
    return tile.CustomName.isEmpty() ? tile.Title.Text : tile.CustomName;
}

// A throughput of 2048 gives 2; other types pass through. The divisor has to agree with
// StatedUnit().Scale, by which ThresholdText and FormatStated go the other way.
double StatedValue(const TSensorData& data)
{
    // StatedUnit().Scale without making the unit's text, on every tile at every poll
    return data.TypeIndex == stThroughput ? data.Value / 1024 : data.Value;
}

// Whether a temperature's thresholds are in 'F: as the user gave them, or, for thresholds saved
// without their unit, in the unit the window shows.
bool ThresholdsInFahrenheit(const AlarmSettings& settings, const TSensorData& data)
{
    if (data.TypeIndex != stTemperature)
        return false;
    return settings.Unit == ThresholdUnit::Fahrenheit || (settings.Unit == ThresholdUnit::Stated && data.Fahrenheit);
}

// Equal flags return the value untouched, which also covers sensors that are not temperatures:
// AfterPoll passes false for both. From Celsius to Fahrenheit, 85 becomes 185.
double BetweenTemperatureUnits(double value, bool fromFahrenheit, bool toFahrenheit)
{
    if (fromFahrenheit == toFahrenheit)
        return value;
    return toFahrenheit ? ToFahrenheit(value) : ToCelsius(value);
}

// The threshold the raised alarm passed, in the unit the window shows its sensor in.
double ShownThreshold(const AlarmWatch& alarm, const TSensorData* data)
{
    const double threshold = alarm.Threshold();
    if (!data || data->TypeIndex != stTemperature)
        return threshold;
    return BetweenTemperatureUnits(threshold, ThresholdsInFahrenheit(alarm.Settings(), *data), data->Fahrenheit);
}

// FormatReading takes the record's own unit, so the stated threshold is divided by the scale
// first: a throughput threshold of 5 goes in as 5120. Without a record there is no unit to show
// and the bare number is given.
QString ThresholdText(const AlarmWatch& alarm, const TSensorData* data)
{
    const double threshold = ShownThreshold(alarm, data);
    return data ? ReadingText(*data, threshold / data->StatedUnit().Scale) : QString::number(threshold);
}

} // namespace

TColor AlarmFrameColor(TColor body)
{
    // Green weighs most in the brightness: a pure green body comes to about 150 and gets the dark
    // red, a pure red one to about 76 and gets the light red.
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
        // Identifiers match whatever their letter case. A tile that shows the sensor without
        // active thresholds is passed over, so the answer may come from a later tile.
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
    // The record holds its limits in the unit of its reading, so they are scaled as the reading
    // is. A limit that is not finite becomes an absent one, not a number.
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

void TileWatch::UpdateAlarmText(TSensorFrame& tile, const TSensorData* data)
{
    AlarmWatch& alarm = tile.Alarm;
    // Remembers the unit the text is made for; AfterPoll compares it with the record's to see when
    // a threshold must be written again.
    alarm.TextInFahrenheit = data && data->Fahrenheit;
    switch (alarm.State()) {
    case AlarmState::Normal:
        tile.SetAlarmText(QString());
        break;
    case AlarmState::NoReading:
        tile.SetAlarmText(QCoreApplication::translate("TileWatch", "Alarm: no reading"));
        break;
    case AlarmState::High:
        tile.SetAlarmText(QCoreApplication::translate("TileWatch", "Alarm: above %1").arg(ThresholdText(alarm, data)));
        break;
    case AlarmState::Low:
        tile.SetAlarmText(QCoreApplication::translate("TileWatch", "Alarm: below %1").arg(ThresholdText(alarm, data)));
        break;
    }
}

void TileWatch::SetAlarm(TSensorFrame& tile, const AlarmSettings& settings)
{
    // The settings go in first, because the text is made from the alarm's state and threshold.
    tile.Alarm.SetSettings(settings);
    UpdateAlarmText(tile, SensorOf(m_tree, tile.SensorId));
    ++m_generation;
}

void TileWatch::SetProviderHost(const QString& host)
{
    // The host decides the machine prefix in TileName, so a new one makes names already handed out
    // stale; setting the same host again must not count as a change.
    if (host == m_providerHost)
        return;
    m_providerHost = host;
    ++m_generation;
}

QString TileWatch::TileName(const TSensorFrame& tile)
{
    const QString& own = OwnName(tile);
    const QString machine = MachineOfSensor(m_tree, tile.SensorId, m_providerHost);
    return machine.isEmpty() ? own : machine + QStringLiteral(": ") + own;
}

// Call it for a tile before using its cached LowerId. The reference lasts only until m_watched is
// next resized, so AfterPoll uses it within one turn of its loop.
TileWatch::WatchedTile& TileWatch::Watched(int index, const TSensorFrame& tile)
{
    if (std::size_t(index) >= m_watched.size())
        m_watched.resize(std::size_t(index) + 1);
    WatchedTile& watched = m_watched[std::size_t(index)];
    // A new entry has an empty identifier, so a tile with a sensor counts as changed when first
    // seen, and its key is made then.
    if (watched.SensorId != tile.SensorId) {
        watched.SensorId = tile.SensorId;
        watched.LowerId = tile.SensorId.toLower();
        m_shownChanged = true;
        ++m_generation;
    }
    if (watched.CustomName != tile.CustomName || watched.Title != tile.Title.Text) {
        watched.CustomName = tile.CustomName;
        watched.Title = tile.Title.Text;
        if (tile.Alarm.Raised())
            ++m_generation;  // the tooltip names it
    }
    return watched;
}

// Reads the alarm's state, so it must run after Feed has taken the poll's value. The state picks
// the text; the events only say how it is delivered.
AlarmAnnouncement TileWatch::Announce(const TSensorFrame& tile, const TSensorData* data, const AlarmEvents& events)
{
    const AlarmWatch& alarm = tile.Alarm;
    const QString name = TileName(tile);
    const bool reading = data && std::isfinite(data->Value);
    const QString valueText = reading ? ReadingText(*data, data->Value) : QString();
    AlarmAnnouncement a;
    a.Key = tile.SensorId.toLower();
    a.Tile = name;
    a.State = alarm.State();
    QString alarmName;  // stored and read by scripts: never translated
    switch (a.State) {
    case AlarmState::High:
        a.Body = QCoreApplication::translate("TileWatch", "%1: %2 (above %3)").arg(name, valueText, ThresholdText(alarm, data));
        alarmName = QStringLiteral("high");
        break;
    case AlarmState::Low:
        a.Body = QCoreApplication::translate("TileWatch", "%1: %2 (below %3)").arg(name, valueText, ThresholdText(alarm, data));
        alarmName = QStringLiteral("low");
        break;
    case AlarmState::NoReading:
        a.Body = QCoreApplication::translate("TileWatch", "%1: no reading").arg(name);
        alarmName = QStringLiteral("no-reading");
        break;
    // alarmName stays empty here, so a command run on clearing finds GAUGELOFT_ALARM empty.
    case AlarmState::Normal:
        a.Body = QCoreApplication::translate("TileWatch", "%1: back to normal (%2)").arg(name, valueText);
        break;
    }
    // the record keeps the hardware's critical limit in the unit of its reading
    a.Critical = reading && data->TypeIndex == stTemperature && std::isfinite(data->Critical) && data->Value >= data->Critical;
    a.Notify = events.Notify;
    a.RunCommand = events.RunCommand;
    // The environment is costly to build and of use only to the command, so a mere notification
    // leaves it and Command empty.
    if (!a.RunCommand)
        return a;
    a.Command = alarm.Settings().Command;
    // a number the command can read, in the unit it is told; empty where there is none
    const auto number = [](double value) { return std::isfinite(value) ? QString::number(value, 'g', 10) : QString(); };
    // The value and the threshold are both in the window's unit, so a command can compare them
    // directly. Numbers carry ten significant digits, and larger ones turn to exponents:
    // 12345678901 is written 1.23456789e+10.
    a.Environment = {
        {QStringLiteral("GAUGELOFT_SENSOR"), tile.Title.Text},
        {QStringLiteral("GAUGELOFT_TILE"), OwnName(tile)},
        {QStringLiteral("GAUGELOFT_MACHINE"), MachineOfSensor(m_tree, tile.SensorId, m_providerHost)},
        {QStringLiteral("GAUGELOFT_IDENTIFIER"), tile.SensorId},
        {QStringLiteral("GAUGELOFT_VALUE"), number(reading ? StatedValue(*data) : kNan)},
        {QStringLiteral("GAUGELOFT_UNIT"), data ? data->StatedUnit().Text : QString()},
        {QStringLiteral("GAUGELOFT_TEXT"), a.Body},
        {QStringLiteral("GAUGELOFT_ALARM"), alarmName},
        {QStringLiteral("GAUGELOFT_THRESHOLD"), number(ShownThreshold(alarm, data))},
    };
    return a;
}

std::vector<AlarmAnnouncement> TileWatch::AfterPoll(PollTime time)
{
    std::vector<AlarmAnnouncement> announcements;
    // Watched only grows the vector, so entries past the end of a shortened list are dropped here.
    // A tile taken from the middle shows up in the loop instead, as later tiles move to other
    // indexes.
    if (m_watched.size() > std::size_t(m_tiles.Count())) {
        m_watched.resize(std::size_t(m_tiles.Count()));
        m_shownChanged = true;
        ++m_generation;
    }
    for (int i = 0; i < m_tiles.Count(); ++i) {
        TSensorFrame& tile = m_tiles.At(i);
        // Must come before the test for an empty tile; otherwise a tile that lost its sensor would
        // keep its old key and hold that history.
        const WatchedTile& watched = Watched(i, tile);
        if (tile.IsEmpty() || tile.SensorId.isEmpty())
            continue;
        const TSensorData* data = SensorOf(m_tree, tile.SensorId);
        // A sensor missing from the tree still goes on as NaN, so the history gets an entry for
        // this poll and the alarm is fed.
        const double stated = data ? StatedValue(*data) : kNan;
        const bool shownInFahrenheit = data && data->TypeIndex == stTemperature && data->Fahrenheit;
        // a history keeps one unit whatever the window shows: temperatures in Celsius
        m_histories.ForLowerCase(watched.LowerId).Add(time.WallMs, shownInFahrenheit ? ToCelsius(stated) : stated);
        AlarmWatch& alarm = tile.Alarm;
        if (!alarm.Settings().Active())
            continue;
        // The alarm compares in the thresholds' unit, not the window's: with a threshold of 85 in
        // Celsius and a window in Fahrenheit, a shown 185 is fed as 85.
        double value = stated;
        if (data) {
            const bool fahrenheit = ThresholdsInFahrenheit(alarm.Settings(), *data);
            value = BetweenTemperatureUnits(stated, shownInFahrenheit, fahrenheit);
            alarm.SetSensorKind(data->TypeIndex, fahrenheit);
        }
        const AlarmEvents events = alarm.Feed(value, time.SteadyMs);
        if (events.Raised || events.Cleared) {
            UpdateAlarmText(tile, data);
            ++m_generation;
        } else if (data && alarm.TextInFahrenheit != data->Fahrenheit
                   && (alarm.State() == AlarmState::High || alarm.State() == AlarmState::Low)) {
            UpdateAlarmText(tile, data);  // the window turned to the other unit
        }
        // Tested apart from Raised and Cleared, so an event that asks for delivery is announced
        // even without a change of state.
        if (events.Notify || events.RunCommand)
            announcements.push_back(Announce(tile, data, events));
    }
    // the histories of sensors no longer on a tile go, once a minute when the tiles changed
    if (++m_pollsSinceTidy >= kPollsBetweenTidying) {
        m_pollsSinceTidy = 0;
        if (m_shownChanged) {
            // Only what is shown at this moment counts: a sensor taken off a tile and put back
            // before the tidying keeps its history. The set holds the same lower-case keys that
            // ForLowerCase is given.
            QSet<QString> shown;
            for (const WatchedTile& watched : m_watched) {
                if (!watched.LowerId.isEmpty())
                    shown.insert(watched.LowerId);
            }
            m_histories.KeepOnly(shown);
            m_shownChanged = false;
        }
    }
    return announcements;
}

// Compares addresses and never reads through `tile`, so the pointer may be to a tile that is gone.
bool TileWatch::HoldsTile(const TSensorFrame* tile)
{
    for (int i = 0; i < m_tiles.Count(); ++i) {
        if (&m_tiles.At(i) == tile)
            return true;
    }
    return false;
}

// Names are made anew on each call, so a caller can keep the list until AlarmsGeneration moves.
QStringList TileWatch::TilesInAlarm()
{
    QStringList names;
    for (int i = 0; i < m_tiles.Count(); ++i) {
        const TSensorFrame& tile = m_tiles.At(i);
        if (tile.Alarm.Raised())
            names << TileName(tile);
    }
    return names;
}

std::vector<LoggedReading> TileWatch::CurrentReadings(const QString& computer)
{
    std::vector<LoggedReading> readings;
    QSet<QString> seen;
    for (int i = 0; i < m_tiles.Count(); ++i) {
        // the reading as the record holds it, in the unit it states (a tile may not have shown
        // it yet: the first poll after start logs before the tiles are refreshed)
        const TSensorFrame& tile = m_tiles.At(i);
        const TSensorData* data = SensorOf(m_tree, tile.SensorId);
        if (!data)
            continue;
        // A sensor on several tiles is logged once, at the place of the first, even if the tiles
        // spell its identifier in different letter case.
        const QString key = tile.SensorId.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Machine, name and identifier come from the record, so renaming a tile does not change
        // what is logged.
        const QString machine = MachineOfSensor(m_tree, data->Identifier, m_providerHost);
        readings.push_back({machine.isEmpty() ? computer : machine, data->Name, data->Identifier, StatedValue(*data),
                            data->StatedUnit().Text});
    }
    return readings;
}

} // namespace gaugeloft
