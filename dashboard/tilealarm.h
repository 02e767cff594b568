#pragma once

// A tile's alarm: optional high and low thresholds, and four states: normal, high, low and no
// reading. A reading past a threshold for two polls in a row raises high or low; two polls in a
// row without a reading raise "no reading"; a raised alarm clears when the reading is back
// inside by the hysteresis, which fits the kind of sensor. Announcing it (a desktop
// notification, the user's command) is the caller's: Feed says what to do, spaced on the
// monotonic clock so that flapping cannot flood the desktop or pile up commands.

#include <QString>

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace gaugeloft {

// The unit a temperature's thresholds were given in ("Unit<i>" in the dashboard file: C or F);
// the thresholds of every other sensor are in its stated unit (Stated).
enum class ThresholdUnit : std::uint8_t { Stated, Celsius, Fahrenheit };

struct AlarmSettings {
    std::optional<double> High;
    std::optional<double> Low;
    ThresholdUnit Unit = ThresholdUnit::Stated;
    bool Notify = false;  // a desktop notification when raised
    QString Command;      // run when raised; empty: none

    bool Active() const { return High.has_value() || Low.has_value(); }
    bool operator==(const AlarmSettings&) const = default;
};

enum class AlarmState : std::uint8_t { Normal, High, Low, NoReading };

// What one reading changed.
struct AlarmEvents {
    bool Raised = false;      // into high, low or no reading (from any other state)
    bool Cleared = false;     // back to normal
    bool Notify = false;      // send the desktop notification of the present state now
    bool RunCommand = false;  // start the command now
};

// How far back inside a threshold a reading must come to clear the alarm, in the thresholds'
// unit, for a sensor of `typeIndex` (a row of kSensorTypes; -1 unknown).
double AlarmHysteresis(int typeIndex, bool fahrenheit, double threshold);

class AlarmWatch {
public:
    static constexpr int kPollsToRaise = 2;
    static constexpr qint64 kAnnouncementSpacingMs = 60'000;

    // New thresholds start afresh (a raised alarm is cleared without an event); the same ones
    // change nothing.
    void SetSettings(const AlarmSettings& settings);
    const AlarmSettings& Settings() const { return m_settings; }
    // The sensor's type (a row of kSensorTypes) and whether its thresholds are in 'F: they size
    // the hysteresis.
    void SetSensorKind(int typeIndex, bool fahrenheit)
    {
        m_typeIndex = typeIndex;
        m_fahrenheit = fahrenheit;
    }

    // One poll's reading in the thresholds' unit (NaN: none) at `steadyMs` on a monotonic clock.
    AlarmEvents Feed(double value, qint64 steadyMs);

    AlarmState State() const { return m_state; }
    bool Raised() const { return m_state != AlarmState::Normal; }
    // The threshold the raised alarm passed; NaN when none was passed (normal, no reading).
    double Threshold() const;
    double Hysteresis(AlarmState side) const;

    // The display unit the tile's alarm text was last written in (set by the tile watch).
    bool TextInFahrenheit = false;

private:
    bool Past(AlarmState side, double value) const;

    AlarmSettings m_settings;
    bool m_hasCommand = false;
    int m_typeIndex = -1;
    bool m_fahrenheit = false;
    AlarmState m_state = AlarmState::Normal;
    AlarmState m_streakState = AlarmState::Normal;
    int m_streak = 0;
    AlarmState m_notified = AlarmState::Normal;   // the state the last notification told
    AlarmState m_commanded = AlarmState::Normal;  // the state the command last ran for
    std::optional<qint64> m_lastNotificationMs;
    std::optional<qint64> m_lastCommandMs;
};

} // namespace gaugeloft
