#pragma once

// How long the window's thread is kept from a 2 ms timer while the event loop runs, how long it
// ran between two pings (its own work), and, as a control, how late a thread of the same
// process that only sleeps 2 ms at a time wakes meanwhile: what the machine alone costs when
// it is this busy.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace gaugeloft::bench {

struct Stalls {
    double longestMs = 0;
    int over16 = 0; // stalls of more than 16 ms
    int over50 = 0;
    double controlMs = 0; // the sleeping thread's longest lateness
    int controlOver16 = 0;
    // From the kernel's scheduler statistics of the window's thread (-1 when it keeps none): the
    // longest time it ran between two pings, that is its own work, and how the longest stall
    // was spent: running, and ready to run but waiting for a core. The rest of a stall the
    // thread was asleep: waiting for the kernel, or woken late.
    double busiestMs = -1;
    int busyOver16 = 0;
    double longestRanMs = -1;
    double longestWaitedMs = -1;
};

// The calling thread's time on a core and time ready to run but waiting for one, from the
// kernel's scheduler statistics (nanoseconds).
class ThreadSchedTimes {
public:
    struct Times {
        long long ranNs = -1;
        long long waitedNs = -1;
    };

    ThreadSchedTimes() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~ThreadSchedTimes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadSchedTimes(const ThreadSchedTimes&) = delete;
    ThreadSchedTimes& operator=(const ThreadSchedTimes&) = delete;

    Times Now() const // both -1 when the kernel keeps none
    {
        char text[96];
        const ssize_t size = m_fd < 0 ? -1 : ::pread(m_fd, text, sizeof text - 1, 0);
        if (size <= 0)
            return {};
        text[size] = 0;
        unsigned long long ran = 0, waited = 0;
        if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
            return {};
        return {(long long)ran, (long long)waited};
    }

private:
    int m_fd;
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
    const ThreadSchedTimes sched;
    ThreadSchedTimes::Times lastTimes = sched.Now();
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const double stallMs = double(clock.nsecsElapsed() - last - 2'000'000) / 1e6;
        const ThreadSchedTimes::Times times = sched.Now();
        const bool known = times.ranNs >= 0 && lastTimes.ranNs >= 0;
        const double ranMs = known ? double(times.ranNs - lastTimes.ranNs) / 1e6 : -1;
        const double waitedMs = known ? double(times.waitedNs - lastTimes.waitedNs) / 1e6 : -1;
        lastTimes = times;
        if (stallMs > stalls.longestMs) {
            stalls.longestRanMs = ranMs;
            stalls.longestWaitedMs = waitedMs;
        }
        stalls.longestMs = std::max(stalls.longestMs, stallMs);
        stalls.over16 += stallMs > 16;
        stalls.over50 += stallMs > 50;
        stalls.busiestMs = std::max(stalls.busiestMs, ranMs);
        stalls.busyOver16 += ranMs > 16;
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
