#pragma once

// What happens to the tiles' readings after each poll beyond showing them: each sensor on a
// tile adds its reading to its history (temperatures in Celsius whatever the window shows), and
// each tile with thresholds feeds its alarm the reading in the thresholds' unit. A raised or
// cleared alarm shows on the tile (AlarmText, the frame colour); what is to be announced (a
// desktop notification, the user's command) is handed back to the window. A poll that changes
// nothing allocates nothing: names and lower-case identifiers are kept per tile and made again
// only when the tile changes.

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
    QString Tile;  // the tile's name (TileWatch::TileName)
    QString Body;  // "CPU Package: 91.0 'C (above 85.0 'C)", "CPU Package: back to normal (70.0 'C)"
    AlarmState State = AlarmState::Normal;
    bool Critical = false;  // a temperature at or past the hardware's critical limit
    bool Notify = false;
    bool RunCommand = false;
    QString Command;
    platform::EnvironmentPairs Environment;  // GAUGELOFT_SENSOR, _VALUE, ... for the command
};

// A poll's time: the wall clock stamps the histories; the monotonic clock spaces what alarms
// announce, so that a wall clock set back cannot hold notifications back.
struct PollTime {
    qint64 WallMs = 0;    // since the epoch
    qint64 SteadyMs = 0;  // a monotonic clock's milliseconds
};

// The colour of a raised alarm's frame on a tile of `body` colour: dark red on light tiles,
// a light red on dark ones, so that it reads on every theme.
TColor AlarmFrameColor(TColor body);

class TileWatch {
public:
    TileWatch(TTileList& tiles, HardwareTree& tree) : m_tiles(tiles), m_tree(tree) {}

    // After a poll: histories and alarms; what is to be announced.
    std::vector<AlarmAnnouncement> AfterPoll(PollTime time);
    // One clock for both (tests and pictures, whose clock only goes forward).
    std::vector<AlarmAnnouncement> AfterPoll(qint64 nowMs) { return AfterPoll(PollTime {nowMs, nowMs}); }
    // Whether `tile` is still one of the dashboard's tiles (a dialog may outlive it).
    bool HoldsTile(const TSensorFrame* tile);
    // The names of the tiles whose alarm is raised (TileName), in dashboard order.
    QStringList TilesInAlarm();
    // Changes whenever TilesInAlarm may have changed (an alarm raised or cleared, a tile gone).
    quint64 AlarmsGeneration() const { return m_generation; }
    // The tile as the user named it (its custom name, else its sensor's name), with the machine
    // of another computer's sensor first: "alpha: CPU Package".
    QString TileName(const TSensorFrame& tile);
    // The host of the remote provider in use (ProviderHost); empty for this computer's.
    void SetProviderHost(const QString& host);
    // The readings of the sensors on tiles, for the log: each with its machine (MachineOfSensor
    // with the provider's host; `computer`, this computer's name, for this computer's sensors).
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
    // What the watch keeps of a tile between polls, made again when the tile changes.
    struct WatchedTile {
        QString SensorId;  // as the tile had it when the rest was made
        QString LowerId;   // the histories' key
        QString CustomName;
        QString Title;
    };
    WatchedTile& Watched(int index, const TSensorFrame& tile);
    void UpdateAlarmText(TSensorFrame& tile, const TSensorData* data);
    AlarmAnnouncement Announce(const TSensorFrame& tile, const TSensorData* data, const AlarmEvents& events);

    TTileList& m_tiles;
    HardwareTree& m_tree;
    HistoryStore m_histories;
    std::vector<WatchedTile> m_watched;
    QString m_providerHost;
    quint64 m_generation = 0;
    bool m_shownChanged = false;  // since the histories were last tidied
    int m_pollsSinceTidy = 0;
};

} // namespace gaugeloft
