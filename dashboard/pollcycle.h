#pragma once

// The program's heartbeat: the one-second poll (Timer1Timer) and the full detection around
// the tree's DetectTree, with the window reached through PollWindow so tests can tick it by
// hand.

#include "dashboard/tilelist.h"
#include "platform/localclock.h"
#include "sensors/detection.h"
#include "sensors/provider.h"

#include <QDateTime>
#include <QLocale>

#include <cstdint>
#include <functional>
#include <memory>

namespace gaugeloft {

// The poll timer and the animation timer as the poll cycle drives them.
class PollTimers {
public:
    virtual ~PollTimers() = default;
    virtual void StopPollTimer() = 0;
    virtual void StartPollTimer() = 0;
    virtual void StopAnimationTimer() = 0;
    virtual void StartAnimationTimer() = 0;  // restarts its period
    virtual void SetAnimationInterval(int milliseconds) = 0;
    virtual int AnimationInterval() const = 0;
};

// The main window as the poll cycle sees it.
class PollWindow {
public:
    virtual ~PollWindow() = default;
    // the time-of-day theme check at the tick's time, when switching is on
    virtual void RunThemeCheck(QTime /*now*/) {}
    virtual void SetClockText(const QString& text) = 0;
    virtual bool SensorsPanelVisible() const = 0;
    virtual void SetSensorsPanelVisible(bool visible) = 0;
    virtual bool WindowVisible() const = 0;
    virtual void ShowWindow() = 0;
    virtual void LoadDashboard() {}  // the dashboard file, once it exists
    virtual void SetCaption(const QString& text) = 0;
    virtual void RestoreCaption() {}  // the window's own title again
    // Runs `next` from the event loop soon, so that a long job goes in slices between which the
    // window stays responsive. False when the window cannot: the job is then finished at once.
    virtual bool ContinueLater(std::function<void()> next)
    {
        (void)next;
        return false;
    }
};

// What a poll tick did: refreshed the readings, or (re)detected the hardware tree.
enum class PollOutcome { Refreshed, Detected };

class PollCycle {
public:
    PollCycle(ProviderState& provider, HardwareTree& tree, TTileList& tiles, PollWindow& window,
              PollTimers& timers);

    // One poll. Never throws: a failure goes to the caption and ends the tick there. A tick
    // over a very large tree goes on in slices (see PollWindow::ContinueLater) and ends later;
    // a poll while a tick is still under way is skipped. Returns what the tick does.
    PollOutcome Timer1Timer();
    // Full detection: timers stopped, pending interval applied, arrangement forgotten, the
    // tree rebuilt, the dashboard area shown when the tree has nodes, timers restarted. It
    // gives up a tick or detection under way. `then` runs once it has ended well. A failure
    // in its first slice is thrown; one in a later slice goes to the caption, then
    // `lateFailure` runs.
    void Detect(std::function<void()> then = {}, std::function<void()> lateFailure = {});

    // Called when a tick has ended, at once or after its last slice.
    std::function<void(PollOutcome)> onTickEnded;
    // A tick or detection goes on in slices.
    bool UnderWay() const { return m_underWay; }

    // Steps per poll of the animation timer's current interval.
    int AnimationSteps() const;

    bool ShowFahrenheit = false;
    // How long one slice of a long tick may keep the window's thread (a slice always does
    // some work, so a tree of the usual size is done in one).
    int SliceMs = 5;
    int PendingAnimationInterval = 0;
    bool TilesNeedFullRefresh = false;

    // The clock and its locale (tests set both).
    std::function<QDateTime()> Now = CurrentLocalDateTime;
    QLocale ClockLocale = QLocale::system();

private:
    // Work that may go on in slices: `step` until it says it is done, then `done`; on a failure
    // `failed` tidies up, and `lateFailure` follows when the failure came in a later slice (the
    // first slice's failure is thrown to the caller).
    struct Job {
        std::function<bool(QDeadlineTimer)> step;
        std::function<void()> done;
        std::function<void()> failed;
        std::function<void()> lateFailure;
    };
    void RunInSlices(const Job& job);
    bool Slice(std::uint64_t id, const Job& job);
    void ContinueJob(std::uint64_t id, const Job& job);
    void EndJob(std::uint64_t id, const Job& job);
    void GiveUpJob();
    void Tick(PollOutcome& outcome);
    void AfterReadings();
    void AfterDetected();
    void EndTick(PollOutcome outcome);
    void TickEnded(PollOutcome outcome);
    // Every caption of a tick and of a detection passes here.
    void ReportCaption(const QString& message);

    ProviderState& m_provider;
    HardwareTree& m_tree;
    TTileList& m_tiles;
    PollWindow& m_window;
    PollTimers& m_timers;
    // The clock's text, formatted again only when what it shows can have changed.
    const QString& ClockText(QTime now);
    QTime m_clockShown;
    QLocale m_clockLocale;
    bool m_clockShowsSeconds = false;
    QString m_clockText;
    bool m_unknownTypeSeen = false;   // in this tick
    bool m_unknownTypeShown = false;  // by the last tick
    std::uint64_t m_job = 0;          // the job in slices; bumped when one starts or is given up
    std::uint64_t m_jobReaders = 0;   // the provider's readers the job holds
    bool m_underWay = false;
    std::unique_ptr<TreeReadingsPass> m_readings;
    ReadingsMemo m_readingsMemo;  // what the last readings pass showed
    std::unique_ptr<TreeDetectionPass> m_detection;
};

} // namespace gaugeloft
