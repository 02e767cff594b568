#pragma once

// How long the window's thread is kept from a 2 ms timer while the event loop runs, and, as a
// control, how late a thread of the same process that only sleeps 2 ms at a time wakes
// meanwhile: what the scheduler alone costs on a machine this busy.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace gaugeloft::bench {

struct Stalls {
    double longestMs = 0;
    int over16 = 0; // stalls of more than 16 ms
    int over50 = 0;
    double controlMs = 0; // the sleeping thread's longest lateness
    int controlOver16 = 0;
};

// A thread that does nothing but sleep 2 ms at a time, noting how late it wakes.
class SchedulerControl {
public:
    SchedulerControl()
        : m_thread([this] {
            while (!m_stop.load()) {
                const auto before = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const double late =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count() - 2;
                m_longestMs = std::max(m_longestMs, late);
                m_over16 += late > 16;
            }
        })
    {
    }
    ~SchedulerControl() { Stop(); }
    SchedulerControl(const SchedulerControl&) = delete;
    SchedulerControl& operator=(const SchedulerControl&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double LongestMs() const { return m_longestMs; } // once stopped
    int Over16() const { return m_over16; }

private:
    std::atomic<bool> m_stop {false};
    double m_longestMs = 0; // the thread's own until joined
    int m_over16 = 0;
    std::thread m_thread;
};

// Runs the event loop for `ms` (or until `doneEarly`) and notes the stalls.
inline Stalls MeasureStalls(int ms, const std::function<bool()>& doneEarly = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    Stalls stalls;
    QEventLoop loop;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const double stallMs = double(clock.nsecsElapsed() - last - 2'000'000) / 1e6;
        stalls.longestMs = std::max(stalls.longestMs, stallMs);
        stalls.over16 += stallMs > 16;
        stalls.over50 += stallMs > 50;
        last = clock.nsecsElapsed();
        if (clock.elapsed() >= ms || (doneEarly && doneEarly()))
            loop.quit();
    });
    SchedulerControl control;
    ping.start(2);
    loop.exec();
    control.Stop();
    stalls.controlMs = control.LongestMs();
    stalls.controlOver16 = control.Over16();
    return stalls;
}

} // namespace gaugeloft::bench
