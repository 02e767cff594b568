#include "dashboard/tilealarm.h"

#include <cmath>
#include <limits>

namespace gaugeloft {

void AlarmWatch::SetSettings(const AlarmSettings& settings)
{
    m_settings = settings;
    m_side = AlarmSide::None;
    m_streakSide = AlarmSide::None;
    m_streak = 0;
}

double AlarmWatch::Hysteresis() const
{
    if (m_settings.High && m_settings.Low && *m_settings.High > *m_settings.Low)
        return kHysteresisShare * (*m_settings.High - *m_settings.Low);
    return kHysteresisUnits;
}

double AlarmWatch::Threshold() const
{
    if (m_side == AlarmSide::Above && m_settings.High)
        return *m_settings.High;
    if (m_side == AlarmSide::Below && m_settings.Low)
        return *m_settings.Low;
    return std::numeric_limits<double>::quiet_NaN();
}

AlarmEvents AlarmWatch::Feed(double value, qint64 nowMs)
{
    AlarmEvents events;
    if (!std::isfinite(value)) {
        m_streak = 0;
        m_streakSide = AlarmSide::None;
        return events;
    }
    if (m_side == AlarmSide::Above && value <= *m_settings.High - Hysteresis()) {
        m_side = AlarmSide::None;
        events.Cleared = true;
    } else if (m_side == AlarmSide::Below && value >= *m_settings.Low + Hysteresis()) {
        m_side = AlarmSide::None;
        events.Cleared = true;
    }
    if (m_side != AlarmSide::None)
        return events;

    AlarmSide past = AlarmSide::None;
    if (m_settings.High && value > *m_settings.High)
        past = AlarmSide::Above;
    else if (m_settings.Low && value < *m_settings.Low)
        past = AlarmSide::Below;
    m_streak = past == AlarmSide::None ? 0 : past == m_streakSide ? m_streak + 1 : 1;
    m_streakSide = past;
    if (m_streak < kPollsToRaise)
        return events;

    m_side = past;
    m_streak = 0;
    m_streakSide = AlarmSide::None;
    events.Raised = true;
    events.RunCommand = !m_settings.Command.trimmed().isEmpty();
    if (m_settings.Notify && (!m_lastNotificationMs || nowMs - *m_lastNotificationMs >= kNotificationSpacingMs)) {
        events.Notify = true;
        m_lastNotificationMs = nowMs;
    }
    return events;
}

} // namespace gaugeloft
