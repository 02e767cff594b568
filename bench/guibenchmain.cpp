// The main of the benchmarks that need a QApplication: offscreen unless a platform is set.
// With GAUGELOFT_BENCH_LONG_EVENTS=<ms>, every event that keeps the window's thread longer than
// that is told on standard error (receiver, event type, time): what a stall was made of.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv, int thresholdMs)
        : QApplication(argc, argv)
        , m_thresholdMs(thresholdMs)
    {
        m_sinceStart.start();
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_thresholdMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ThreadCpuMs();
        const int type = int(event->type());
        // the receiver may be gone by the end (a single-shot timer deletes itself as it fires)
        const char* className = receiver->metaObject()->className();
        const QPointer<QObject> alive(receiver);
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        --m_depth;
        if (ns > qint64(m_thresholdMs) * 1000000) {
            // CPU time well under the wall time: the thread waited (a lock, the scheduler, the disk)
            std::fprintf(stderr, "long event at %.1f s: %.1f ms (%.1f ms on the CPU), type %d, to %s \"%s\"\n",
                         double(m_sinceStart.elapsed()) / 1e3, double(ns) / 1e6, ThreadCpuMs() - cpuBefore, type, className,
                         alive ? qPrintable(alive->objectName()) : "(deleted)");
        }
        return result;
    }

private:
    int m_thresholdMs;
    int m_depth = 0;
    QElapsedTimer m_sinceStart;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv, qEnvironmentVariableIntValue("GAUGELOFT_BENCH_LONG_EVENTS"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
