#pragma once

// A tile's alarm: optional high and low thresholds in the unit the tile shows. A reading past a
// threshold for two polls in a row raises it once; it clears when the reading is back inside by
// the hysteresis. Announcing it (a desktop notification, the user's command) is the caller's:
// Feed says what to do, at most one notification a minute however often the alarm flaps.

#include <QString>

#include <QtGlobal>

#include <optional>

namespace gaugeloft {

struct AlarmSettings {
    std::optional<double> High;
    std::optional<double> Low;
    bool Notify = false;  // a desktop notification when raised
    QString Command;      // run when raised; empty: none

    bool Active() const { return High.has_value() || Low.has_value(); }
    bool operator==(const AlarmSettings&) const = default;
};

enum class AlarmSide { None, Above, Below };

// What one reading changed.
struct AlarmEvents {
    bool Raised = false;
    bool Cleared = false;
    bool Notify = false;      // send the desktop notification now
    bool RunCommand = false;  // start the command now
};

class AlarmWatch {
public:
    static constexpr int kPollsToRaise = 2;
    static constexpr qint64 kNotificationSpacingMs = 60'000;
    static constexpr double kHysteresisShare = 0.02;  // of High - Low, when both are set
    static constexpr double kHysteresisUnits = 1.0;   // otherwise

    // New thresholds start afresh (a raised alarm is cleared without an event).
    void SetSettings(const AlarmSettings& settings);
    const AlarmSettings& Settings() const { return m_settings; }

    // One poll's reading; NaN (no reading) breaks a streak and leaves a raised alarm as it is.
    AlarmEvents Feed(double value, qint64 nowMs);

    bool Raised() const { return m_side != AlarmSide::None; }
    AlarmSide Side() const { return m_side; }
    // The threshold the raised alarm passed; NaN when none is raised.
    double Threshold() const;
    double Hysteresis() const;

private:
    AlarmSettings m_settings;
    AlarmSide m_side = AlarmSide::None;
    AlarmSide m_streakSide = AlarmSide::None;
    int m_streak = 0;
    std::optional<qint64> m_lastNotificationMs;
};

} // namespace gaugeloft
