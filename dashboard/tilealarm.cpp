#include "dashboard/tilealarm.h"

#include "sensors/typetables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace gaugeloft {

namespace {

// A threshold's hysteresis: `points` in the thresholds' unit, or a `share` of the threshold's
// magnitude but at least `least` (a threshold of 0 still needs a band).
struct HysteresisRule {
    double points;
    double share;
    double least;
};

// By row of kSensorTypes. Sensors whose readings move in steps of several percent (fans,
// clocks, traffic) get 5 %; electrical readings, which hold steady within a percent or two, get
// 2 %; percentages 5 points, as a load jumps by that from one second to the next; temperatures
// 2 'C, above the noise of a sensor and a fan curve's step. Slow amounts (memory and disk use,
// a battery's energy, plain factors) move little: 2 %.
constexpr std::array<HysteresisRule, 16> kHysteresisRules = {{
    {0, 0.02, 0.01},  // Voltage (V)
    {0, 0.05, 10},    // Clock (MHz)
    {0, 0.05, 1},     // Frequency (Hz)
    {2, 0, 0},        // Temperature ('C; 3.6 in 'F)
    {5, 0, 0},        // Load (%)
    {0, 0.05, 10},    // Fan (RPM)
    {0, 0.05, 1},     // Flow (L/h)
    {5, 0, 0},        // Control (%)
    {5, 0, 0},        // Level (%)
    {0, 0.02, 0.1},   // Power (W)
    {0, 0.02, 0.01},  // Data (GB)
    {0, 0.02, 1},     // SmallData (MB)
    {0, 0.02, 0.01},  // Factor
    {0, 0.05, 1},     // Throughput (KB/s)
    {0, 0.02, 1},     // Energy (mWh)
    {0, 0.02, 0.01},  // Current (A)
}};
static_assert(kHysteresisRules.size() == kSensorTypes.size());

// A sensor of no known type: 2 % of the threshold, at least a hundredth of a unit.
constexpr HysteresisRule kUnknownTypeRule {0, 0.02, 0.01};

bool SpacingPassed(const std::optional<qint64>& lastMs, qint64 nowMs)
{
    return !lastMs || nowMs - *lastMs >= AlarmWatch::kAnnouncementSpacingMs;
}

} // namespace

double AlarmHysteresis(int typeIndex, bool fahrenheit, double threshold)
{
    const bool known = typeIndex >= 0 && typeIndex < int(kHysteresisRules.size());
    const HysteresisRule& rule = known ? kHysteresisRules[std::size_t(typeIndex)] : kUnknownTypeRule;
    if (rule.points > 0)
        return typeIndex == stTemperature && fahrenheit ? rule.points * 9 / 5 : rule.points;
    const double share = std::isfinite(threshold) ? rule.share * std::abs(threshold) : 0.0;
    return std::max(share, rule.least);
}

void AlarmWatch::SetSettings(const AlarmSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_hasCommand = !settings.Command.trimmed().isEmpty();
    m_state = AlarmState::Normal;
    m_streakState = AlarmState::Normal;
    m_streak = 0;
    m_notified = AlarmState::Normal;
    m_commanded = AlarmState::Normal;
}

double AlarmWatch::Hysteresis(AlarmState side) const
{
    const std::optional<double>& threshold = side == AlarmState::Low ? m_settings.Low : m_settings.High;
    if (!threshold)
        return 0;
    double band = AlarmHysteresis(m_typeIndex, m_fahrenheit, *threshold);
    // clearing one side must not reach past the other
    if (m_settings.High && m_settings.Low && *m_settings.High > *m_settings.Low)
        band = std::min(band, (*m_settings.High - *m_settings.Low) / 2);
    return band;
}

double AlarmWatch::Threshold() const
{
    if (m_state == AlarmState::High && m_settings.High)
        return *m_settings.High;
    if (m_state == AlarmState::Low && m_settings.Low)
        return *m_settings.Low;
    return std::numeric_limits<double>::quiet_NaN();
}

bool AlarmWatch::Past(AlarmState side, double value) const
{
    if (side == AlarmState::High && m_settings.High) {
        // once high, it stays so until back inside by the hysteresis
        const double limit = m_state == AlarmState::High ? *m_settings.High - Hysteresis(side) : *m_settings.High;
        return value > limit;
    }
    if (side == AlarmState::Low && m_settings.Low) {
        const double limit = m_state == AlarmState::Low ? *m_settings.Low + Hysteresis(side) : *m_settings.Low;
        return value < limit;
    }
    return false;
}

AlarmEvents AlarmWatch::Feed(double value, qint64 steadyMs)
{
    AlarmEvents events;
    if (!m_settings.Active())
        return events;  // a tile without thresholds raises nothing, not even for no reading
    AlarmState pointed = AlarmState::Normal;
    if (!std::isfinite(value))
        pointed = AlarmState::NoReading;
    else if (Past(AlarmState::High, value))
        pointed = AlarmState::High;
    else if (Past(AlarmState::Low, value))
        pointed = AlarmState::Low;

    if (pointed == m_state) {
        m_streak = 0;
        m_streakState = AlarmState::Normal;
    } else if (pointed == AlarmState::Normal) {
        // one reading inside clears it
        m_state = AlarmState::Normal;
        m_streak = 0;
        m_streakState = AlarmState::Normal;
        m_commanded = AlarmState::Normal;
        events.Cleared = true;
    } else {
        // another alarm state takes two polls in a row, from normal or from a raised one
        m_streak = pointed == m_streakState ? m_streak + 1 : 1;
        m_streakState = pointed;
        if (m_streak >= kPollsToRaise) {
            m_state = pointed;
            m_streak = 0;
            m_streakState = AlarmState::Normal;
            events.Raised = true;
        }
    }

    // A raised state is told at most once a minute; one the spacing held back is told when the
    // minute is up, if it still stands. Back to normal is told at once, but only after a raised
    // state was told (it replaces that notification): flapping makes at most two a minute.
    if (m_settings.Notify) {
        if (m_state == AlarmState::Normal) {
            if (m_notified != AlarmState::Normal) {
                events.Notify = true;
                m_notified = AlarmState::Normal;
            }
        } else if (m_state != m_notified && SpacingPassed(m_lastNotificationMs, steadyMs)) {
            events.Notify = true;
            m_notified = m_state;
            m_lastNotificationMs = steadyMs;
        }
    }
    // The command runs for a raised state, at most once a minute, the same way.
    if (m_hasCommand && m_state != AlarmState::Normal && m_state != m_commanded
        && SpacingPassed(m_lastCommandMs, steadyMs)) {
        events.RunCommand = true;
        m_commanded = m_state;
        m_lastCommandMs = steadyMs;
    }
    return events;
}

} // namespace gaugeloft
