#pragma once

#include "logger/link_counters.h"
#include "logger/log_record.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kv::logger {

// What a scrape shows of one meter.
struct MeterMetrics {
    QString line;
    int address = 0;
    QString serial;
    bool up = false;
    std::optional<LogRecord> last; // the last record, for its values and time
};

struct LineMetrics {
    QString line;
    LinkCounters counters;
};

// What a scrape shows of one spool.
struct SpoolMetrics {
    QString sink;
    std::int64_t backlogRecords = 0;
    std::int64_t backlogBytes = 0;
    std::int64_t droppedRecords = 0;
    std::int64_t boundBytes = 0;
};

struct MetricsSnapshot {
    QList<MeterMetrics> meters;
    QList<LineMetrics> lines;
    QList<SpoolMetrics> spools;
};

// The Prometheus text exposition format (0.0.4): a gauge per quantity with
// the labels serial, address, line and phase (where the quantity has one);
// energies as counters; per meter up and the last success time; per line the
// link's counters and a response-time histogram; per spool its backlog,
// bound and drops.
QByteArray metricsText(const MetricsSnapshot& snapshot);

// "voltage_n_a" -> {"voltage_n", "a"}; "frequency" -> {"frequency", ""}.
// The family of "voltage_n" is kv4870_voltage_phase, of "voltage_b"
// kv4870_voltage_line; "lpN_data_counter" becomes "lpN_data_items".
std::pair<QString, QString> splitPhase(const QString& key);

} // namespace kv::logger
