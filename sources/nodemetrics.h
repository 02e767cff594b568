#pragma once

// The node exporter's metrics as hardware and sensors, in the kernel source's conventions
// (identifiers, names, types, units): hwmon chips (node_hwmon_*, named by chip_names and
// sensor_label), CPU loads from node_cpu_seconds_total, memory, network and disk throughput,
// a disk's used space (its partitions' file systems), batteries (node_power_supply_*) and a
// graphics card's load (node_drm_gpu_busy_percent: a "GpuAmd" item named by its card).
// Either one machine's /metrics page, or a Prometheus server's answer to NodeMetricsQuery()
// covering many machines: there every instance is a top-level "Mainboard" item, named by its
// host name (node_uname_info) or else its instance label, holding that machine's items, and
// identifiers start with "/prometheus/<instance>". Only targets that give node exporter samples
// are machines; one seen before whose exporter stops answering keeps its items, its name marked
// "(not answering)", without sensors (its tiles wait) until it answers again.
//
// Loads and rates come from the difference between two reads, so one reader is kept per
// source. The first read gives 0, as the kernel source does. On a page the time of a read is
// the caller's clock; in a server's answer it is each target's scrape time (a counter whose
// scrape did not move keeps its last rate). Min and Max are the extremes seen so far. A machine
// whose scrape time is the one it was last laid out from is published as it was, the very same
// instances, whole answer or not; an answer of news only that brings none publishes the very
// document of the last answer (its lists shared), so a reader of both sees nothing to do.

#include "sources/promtext.h"
#include "sources/sensorsource.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace gaugeloft::sources {

class NodeMetrics {
public:
    // One machine's /metrics page read at `nowMs`. False, and `out` empty, when it is not one.
    bool ReadExposition(const QByteArray& text, qint64 nowMs, SensorDocument& out);
    // A server's /api/v1/query answer. False, and `out` empty, when it is not one. With
    // `newsOnly`, the answer is to a query for news only (NodeMetricsQuery with a time): the
    // machines it does not list as scraped since are published as they were last time.
    bool ReadQueryAnswer(const QByteArray& json, SensorDocument& out, bool newsOnly = false);

    // Samples already read: a page (`perInstance` false, read at `nowMs`) or a query answer.
    void Publish(const PromSamples& samples, bool perInstance, qint64 nowMs, SensorDocument& out,
                 bool newsOnly = false);

    // When the server evaluated the last query answer read (its clock, ms), if it said.
    std::optional<qint64> EvaluatedAtMs() const { return m_evaluatedAtMs; }

    // The targets of the machines these identifiers (of items or sensors) belong to, each once.
    QStringList InstancesOf(const QStringList& identifiers) const;
    // The targets an answer of news only about some targets would leave wrong: those first
    // seen in the last answer of news only, and the machines not answering (until they answer).
    QStringList TargetsToAskWhole() const;
    // The last answer with the scrape times of some targets only counted other targets than
    // those known: the next should bring every target's, to see which came or went.
    bool TargetsInDoubt() const { return m_targetsInDoubt; }

private:
    friend class NodeDocumentBuilder;

    // What is remembered of one sensor between reads.
    struct Memory {
        bool hasRange = false;
        double min = 0;
        double max = 0;
        bool hasPrev = false;
        double prevA = 0; // counter, or busy time
        double prevB = 0; // total time
        qint64 prevMs = 0;
        double last = 0;
        quint64 generation = 0;
    };

    // The sensor names of one item's hwmon inputs, kept while its inputs and labels stay.
    struct Naming {
        QStringList inputs; // label, stem, type and driver of each input
        QStringList names;
        quint64 generation = 0;
    };

    // One machine of a server's answer: its items and sensors as last published while it
    // answered, and whether it answered last time.
    struct KnownMachine {
        SourceObjectSet items;
        SourceObjectSet sensors;
        bool answering = true;
        std::optional<qint64> scrapeMs; // of the samples it was laid out from
        quint64 generation = 0;
    };
    // Adds a known machine to `out` as it stands.
    static void PublishKnown(const KnownMachine& known, SensorDocument& out);
    // Forgets what is remembered of sensors and items not seen in the last answer, except of
    // the machines kept as they were (their identifiers' prefixes).
    void ForgetUnseen(const QSet<QString>& keptPrefixes);

    QHash<QString, Memory> m_memory; // by sensor identifier
    QHash<QString, KnownMachine> m_machines; // by instance
    QHash<QString, Naming> m_naming; // by item identifier
    // Whether an answer of news only, about `machines`, would publish what was published last
    // (`partial`: the answer has the scrape times of some targets only).
    template <typename Machines>
    bool NothingNew(const Machines& machines, bool partial) const;

    std::optional<SensorDocument> m_published;  // the last server answer's document, shared
    QSet<QString> m_targets;         // with a scrape time in the last answer that had all
    QStringList m_newTargets;        // of those, the ones the answer before did not have
    bool m_targetsInDoubt = false;
    quint64 m_generation = 0;
    std::optional<qint64> m_evaluatedAtMs;
};

} // namespace gaugeloft::sources
