/*
 * Carries out each poll as a job that works through the hardware tree in short slices. A tick
 * either brings new readings into an existing tree or, when the tree is empty or the readers are
 * not set up, goes to Detect for a rebuild. Both paths end in RunInSlices, which runs the first
 * slice in the caller and leaves the rest to ContinueJob through the window's event loop. One job
 * is current at a time: its number in m_job tells queued continuations whether they still count,
 * and m_underWay makes polls skip until it ends.
 */
#include "dashboard/pollcycle.h"

#include "sensors/sensornodetext.h"
#include "sensors/typetables.h"

namespace gaugeloft {

PollCycle::PollCycle(ProviderState& provider, HardwareTree& tree, TTileList& tiles, PollWindow& window,
                     PollTimers& timers)
    : m_provider(provider)
    , m_tree(tree)
    , m_tiles(tiles)
    , m_window(window)
    , m_timers(timers)
{
}

int PollCycle::AnimationSteps() const
{
    // The qualified name reaches the free function, which the member of the same name hides here.
    return gaugeloft::AnimationSteps(m_timers.AnimationInterval());
}

void PollCycle::Detect(std::function<void()> then, std::function<void()> lateFailure)
{
    // Comes first, so that a continuation still queued for the old job finds its number outdated
    // and leaves the tree alone.
    GiveUpJob();
    m_timers.StopPollTimer();
    m_timers.StopAnimationTimer();
    // Applied before AnimationSteps() is read for the context below, so the new records get steps
    // that match the new interval.
    if (PendingAnimationInterval != 0)
        m_timers.SetAnimationInterval(PendingAnimationInterval);
    m_tiles.ForgetArrangement();

    // Runs after the tree's batch has ended, whether the rebuild succeeded or not.
    const auto finish = [this] {
        m_detection.reset();
        m_window.SetSensorsPanelVisible(!m_tree.IsEmpty());
        m_timers.StartPollTimer();
        m_timers.StartAnimationTimer();
    };
    if (!m_provider.HardwareReader || !m_provider.SensorReader) {
        m_tree.Clear();  // no provider set up yet: nothing answers
        finish();
        if (then)
            then();
        return;
    }
    DetectionContext context;
    context.animationSteps = AnimationSteps();
    context.showFahrenheit = ShowFahrenheit;
    context.hasTile = [this](const QString& identifier) { return m_tiles.FindTileBySensor(identifier) >= 0; };
    context.caption = [this](const QString& message) { ReportCaption(message); };
    m_detection = std::make_unique<TreeDetectionPass>(m_tree, *m_provider.HardwareReader, *m_provider.SensorReader,
                                                      std::move(context));
    Job job;
    job.step = [this](QDeadlineTimer deadline) {
        // The batch lives for one slice and closes when the step returns, so the tree is out of
        // its batch whenever the event loop or finish runs.
        HardwareTree::UpdateBatch batch(m_tree);
        return m_detection->Step(deadline);
    };
    job.done = [finish, then = std::move(then)] {
        finish();
        if (then)
            then();
    };
    // A failed rebuild restarts the timers too; otherwise no later poll would come to try again.
    job.failed = finish;
    job.lateFailure = std::move(lateFailure);
    RunInSlices(job);
}

void PollCycle::EndJob(std::uint64_t id, const Job& job)
{
    // Another job may have started between the last slice and this call; its state must not be
    // touched.
    if (id != m_job)
        return;
    m_underWay = false;
    try {
        job.done();
    } catch (const std::exception& error) {
        m_window.SetCaption(QString::fromLocal8Bit(error.what()));
        if (job.lateFailure)
            job.lateFailure();
    }
}

void PollCycle::GiveUpJob()
{
    // Queued continuations cannot be withdrawn, so raising the number turns them into no-ops.
    ++m_job;
    m_underWay = false;
    m_readings.reset();
    m_detection.reset();
}

void PollCycle::RunInSlices(const Job& job)
{
    const std::uint64_t id = ++m_job;
    m_jobReaders = m_provider.ReadersGeneration;
    m_underWay = true;
    bool finished = false;
    try {
        finished = Slice(id, job);
    } catch (...) {
        m_underWay = false;
        // Only tidies up: the caller gets the exception itself, so lateFailure is not run for a
        // first slice.
        job.failed();
        throw;
    }
    if (finished) {
        // Cleared before done, so a poll started from there is not skipped and an exception from
        // it does not leave the cycle busy.
        m_underWay = false;
        job.done();
    }
}

bool PollCycle::Slice(std::uint64_t id, const Job& job)
{
    if (job.step(QDeadlineTimer(SliceMs, Qt::PreciseTimer)))
        return true;
    // The lambda copies the job, since the caller's own Job is a local that is gone by the next
    // slice.
    if (m_window.ContinueLater([this, id, job] { ContinueJob(id, job); }))
        return false;
    // The window cannot call back, so the rest runs here without a time limit.
    return job.step(QDeadlineTimer(QDeadlineTimer::Forever));
}

void PollCycle::ContinueJob(std::uint64_t id, const Job& job)
{
    if (id != m_job)
        return;  // given up meanwhile
    // Neither done nor failed runs on this path, so the timers are restarted by hand.
    if (m_jobReaders != m_provider.ReadersGeneration) {
        GiveUpJob();  // its readers are gone; the next poll starts afresh
        m_timers.StartPollTimer();
        m_timers.StartAnimationTimer();
        return;
    }
    bool finished = false;
    try {
        QDeadlineTimer started(SliceMs, Qt::PreciseTimer);
        finished = Slice(id, job);
        // Example: with SliceMs 5, a last slice that took 6 ms queues EndJob, and m_underWay stays
        // set until then so that no poll slips in between.
        if (finished && started.hasExpired()) {
            // what follows the job gets a slice of its own
            if (m_window.ContinueLater([this, id, job] { EndJob(id, job); }))
                return;
        }
        if (finished) {
            m_underWay = false;
            job.done();
        }
    } catch (const std::exception& error) {
        // When finished is already true the exception came from done, and the step has nothing
        // left to tidy up.
        if (!finished) {
            m_underWay = false;
            job.failed();
        }
        m_window.SetCaption(QString::fromLocal8Bit(error.what()));
        if (job.lateFailure)
            job.lateFailure();
    }
}

void PollCycle::ReportCaption(const QString& message)
{
    static const QString unknownType = UnknownSensorTypeMessage(QString());
    if (message.startsWith(unknownType))
        m_unknownTypeSeen = true;
    m_window.SetCaption(message);
}

PollOutcome PollCycle::Timer1Timer()
{
    // m_detection exists only during a detection, so it tells which kind of job is holding up this
    // poll.
    if (m_underWay)
        return m_detection ? PollOutcome::Detected : PollOutcome::Refreshed;  // skipped
    PollOutcome outcome = PollOutcome::Refreshed;
    try {
        // Tick changes outcome before it starts a detection, so the handler below reports the
        // right kind even after a throw.
        Tick(outcome);
    } catch (const std::exception& error) {
        m_window.SetCaption(QString::fromLocal8Bit(error.what()));
        TickEnded(outcome);
    }
    return outcome;
}

void PollCycle::TickEnded(PollOutcome outcome)
{
    if (onTickEnded)
        onTickEnded(outcome);
}

const QString& PollCycle::ClockText(QTime now)
{
    // With a format without seconds, 10:15:02 and 10:15:40 share one text; 10:16:00 or another
    // locale formats it anew.
    const bool same = m_clockShown.isValid() && now.hour() == m_clockShown.hour()
        && now.minute() == m_clockShown.minute() && (!m_clockShowsSeconds || now.second() == m_clockShown.second())
        && ClockLocale == m_clockLocale;
    if (!same) {
        m_clockText = ClockLocale.toString(now, QLocale::ShortFormat) + QLatin1Char(' ');
        m_clockShowsSeconds = ClockLocale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s'));
        m_clockShown = now;
        m_clockLocale = ClockLocale;
    }
    return m_clockText;
}

void PollCycle::Tick(PollOutcome& outcome)
{
    m_unknownTypeSeen = false;
    // one reading of the local time per tick (each costs a look at the time zone file)
    const QTime now = Now().time();
    m_window.RunThemeCheck(now);
    m_timers.StopAnimationTimer();
    m_window.SetClockText(ClockText(now));

    TWMI_OHM_Hardware* hardware = m_provider.HardwareReader.get();
    TWMI_OHM_Sensor* sensors = m_provider.SensorReader.get();
    if (hardware && sensors) {
        const int before = hardware->Count();
        m_provider.UpdateHardware();
        // A count going from 3 to 4 empties the tree, which sends this same tick into detection
        // below. After a count of -1 there is nothing to compare with.
        if (before != -1 && hardware->Count() != before)
            m_tree.Clear();
    }

    if (!m_tree.IsEmpty() && sensors) {
        m_provider.UpdateSensors();
        m_readings = std::make_unique<TreeReadingsPass>(m_tree, *sensors, ShowFahrenheit,
                                                        [this](const QString& message) { ReportCaption(message); },
                                                        &m_readingsMemo);
        Job job;
        job.step = [this](QDeadlineTimer deadline) { return m_readings->Step(deadline); };
        job.done = [this] {
            m_readings.reset();
            AfterReadings();
            EndTick(PollOutcome::Refreshed);
        };
        job.failed = [this] { m_readings.reset(); };
        job.lateFailure = [this] { TickEnded(PollOutcome::Refreshed); };
        RunInSlices(job);
    } else {
        outcome = PollOutcome::Detected;
        Detect(
            [this] {
                AfterDetected();
                EndTick(PollOutcome::Detected);
            },
            [this] { TickEnded(PollOutcome::Detected); });
    }
}

void PollCycle::AfterReadings()
{
    TWMI_OHM_Sensor* sensors = m_provider.SensorReader.get();
    // A failed query (-1) keeps the area shown.
    m_window.SetSensorsPanelVisible(sensors && sensors->Count() != 0);
    if (m_window.SensorsPanelVisible()) {
        if (PendingAnimationInterval != 0)
            m_timers.SetAnimationInterval(PendingAnimationInterval);
        m_tiles.RefreshAll(TilesNeedFullRefresh);
        TilesNeedFullRefresh = false;
    } else {
        // Tiles are not refreshed while the area is hidden, so the first refresh after it returns
        // must be a full one.
        TilesNeedFullRefresh = true;
    }
}

void PollCycle::AfterDetected()
{
    if (m_tiles.Count() == 0)
        m_window.LoadDashboard();
    // Asked again because loading may have brought tiles; one is added only if there are still
    // none.
    if (m_tiles.Count() == 0)
        m_tiles.AddTile(-1);
    if (!m_window.WindowVisible())
        m_window.ShowWindow();
    TilesNeedFullRefresh = true;
}

void PollCycle::EndTick(PollOutcome outcome)
{
    // The provider no longer reports a sensor of an unknown type: the caption says so no more.
    if (m_unknownTypeShown && !m_unknownTypeSeen)
        m_window.RestoreCaption();
    // Carried to the next tick, so the caption is restored once, on the first tick without such a
    // message.
    m_unknownTypeShown = m_unknownTypeSeen;

    m_timers.StartAnimationTimer();
    TickEnded(outcome);
}

} // namespace gaugeloft
