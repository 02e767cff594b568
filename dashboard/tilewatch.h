#pragma once

// What happens to the tiles' readings after each poll beyond showing them: each sensor on a
// tile adds its reading to its history, and each tile with thresholds feeds its alarm. A
// raised or cleared alarm shows on the tile (AlarmText, the frame colour); what is to be
// announced (a desktop notification, the user's command) is handed back to the window.

#include "dashboard/readingslog.h"
#include "dashboard/sensorhistory.h"
#include "dashboard/themepalette.h"
#include "dashboard/tilelist.h"
#include "platform/alarmcommand.h"
#include "sources/sensorsource.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace gaugeloft {

class HardwareTree;

struct AlarmAnnouncement {
    QString Key;   // the tile's: a notification replaces the tile's last one
    QString Body;  // "CPU Package: 91.0 'C (above 85.0 'C)"
    bool Notify = false;
    bool RunCommand = false;
    QString Command;
    platform::EnvironmentPairs Environment;  // GAUGELOFT_SENSOR, _VALUE, ... for the command
};

// The colour of a raised alarm's frame on a tile of `body` colour: dark red on light tiles,
// a light red on dark ones, so that it reads on every theme.
TColor AlarmFrameColor(TColor body);

class TileWatch {
public:
    TileWatch(TTileList& tiles, HardwareTree& tree) : m_tiles(tiles), m_tree(tree) {}

    // After a poll at `nowMs`: histories and alarms; what is to be announced.
    std::vector<AlarmAnnouncement> AfterPoll(qint64 nowMs);
    // The titles of the tiles whose alarm is raised, in dashboard order.
    QStringList TilesInAlarm();
    // The readings of the sensors on tiles, for the log.
    std::vector<LoggedReading> CurrentReadings(const QString& computer);
    // A tile's thresholds, in the unit its sensor is stated in (StatedUnit).
    void SetAlarm(TSensorFrame& tile, const AlarmSettings& settings);
    QString UnitOf(const QString& sensorId);
    // The thresholds of the first tile that shows the sensor; none when no tile does.
    AlarmSettings AlarmOf(const QString& sensorId);
    // The hardware's own limits of a sensor, in its stated unit.
    sources::SensorLimits LimitsOf(const QString& sensorId);
    // The reading formatted as the tile formats it, from a value in the stated unit.
    QString FormatStated(const QString& sensorId, double statedValue);

    HistoryStore& Histories() { return m_histories; }

private:
    void UpdateAlarmText(TSensorFrame& tile);

    TTileList& m_tiles;
    HardwareTree& m_tree;
    HistoryStore m_histories;
    int m_pollsSinceTidy = 0;
};

} // namespace gaugeloft
