/*
 * Builds the text of one scrape from a MetricsSnapshot. metricsText walks the meters, then the
 * lines, then the spools, formats each sample and files it under its metric name in a local
 * Families. Nothing is output until Families::text joins the groups at the end, because samples of
 * one name come from different meters and phases and must stand together. No changing state is
 * kept between calls, so the result depends on the snapshot alone.
 */
#include "logger/metrics_text.h"

#include <QMap>

namespace kv::logger {

namespace {

// Escapes backslash, double quote and line feed, which the text format does not take bare inside a
// quoted label value. Each input character is looked at once, so an added backslash is not escaped
// again: a"b becomes a\"b.
QString labelValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Nine significant digits with a dot as decimal point whatever the locale: 230.123456789 gives
// 230.123457. From 1e9 on the exponent form is used, which the format accepts.
QString number(double v) {
    return QString::number(v, 'g', 9);
}

// Picks the units whose quantities are shown as counters with _total in the name; the rest are
// gauges. The match is exact, case included.
bool isEnergy(const QString& unit) {
    return unit == QStringLiteral("kWh") || unit == QStringLiteral("kvarh") ||
           unit == QStringLiteral("kVAh");
}

// The samples of one family, with its help and type written once.
struct Family {
    QString help;
    QString type;
    QStringList samples;
};

// Collects samples by metric name, since the format wants the lines of one metric in a single
// group. The QMap sorts by name, so the order of families does not depend on which meter came
// first.
class Families {
  public:
    void add(const QString& name, const QString& help, const QString& type, const QString& sample) {
        // The first sample of a name creates its family. Later calls overwrite help and type, so
        // callers must pass the same ones for the same name.
        Family& f = map_[name];
        f.help = help;
        f.type = type;
        f.samples << sample;
    }
    QByteArray text() const {
        QString out;
        for (auto it = map_.begin(); it != map_.end(); ++it) {
            // One arg call fills all three places in a single pass, so a percent sign in the help
            // is not taken for a placeholder.
            out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                       .arg(it.key(), it.value().help, it.value().type);
            // Samples stay in the order they were added, which keeps histogram buckets ascending.
            for (const QString& s : it.value().samples)
                out += s + u'\n';
        }
        return out.toUtf8();
    }

  private:
    QMap<QString, Family> map_;
};

// Gives the labels without braces, so that metricsText can append a phase label before closing
// them.
QString meterLabels(const MeterMetrics& m) {
    return QStringLiteral("serial=\"%1\",address=\"%2\",line=\"%3\"")
        .arg(labelValue(m.serial))
        .arg(m.address)
        .arg(labelValue(m.line));
}

} // namespace

// Names Prometheus's own checks accept: no unit abbreviations, no type names.
static QString familyName(const QString& base) {
    if (base == QStringLiteral("voltage_n")) return QStringLiteral("voltage_phase");
    if (base == QStringLiteral("voltage_b")) return QStringLiteral("voltage_line");
    QString name = base;
    return name.replace(QStringLiteral("_data_counter"), QStringLiteral("_data_items"));
}

// Cuts at the last underscore, and only when the tail is a listed phase: "pf_a" gives "pf" and
// "a", while "data_items" stays whole. The test cut > 0 covers both a key without underscore (-1)
// and one such as "_a", which would leave an empty base.
std::pair<QString, QString> splitPhase(const QString& key) {
    static const QStringList kPhases{
        QStringLiteral("a"),  QStringLiteral("b"),  QStringLiteral("c"),   QStringLiteral("ab"),
        QStringLiteral("bc"), QStringLiteral("ca"), QStringLiteral("avg"), QStringLiteral("total")};
    const int cut = key.lastIndexOf(u'_');
    if (cut > 0 && kPhases.contains(key.mid(cut + 1))) return {key.left(cut), key.mid(cut + 1)};
    return {key, QString()};
}

QByteArray metricsText(const MetricsSnapshot& s) {
    Families f;
    for (const MeterMetrics& m : s.meters) {
        const QString labels = meterLabels(m);
        f.add(QStringLiteral("kv4870_up"), QStringLiteral("1 while the meter answers its passes"),
              QStringLiteral("gauge"),
              QStringLiteral("kv4870_up{%1} %2").arg(labels).arg(m.up ? 1 : 0));
        // A meter without a record yet shows only kv4870_up. Once it has one, its values are shown
        // even while up is 0.
        if (!m.last) continue;
        f.add(QStringLiteral("kv4870_last_success_timestamp_seconds"),
              QStringLiteral("when the meter's last pass ended (its last reply)"),
              QStringLiteral("gauge"),
              QStringLiteral("kv4870_last_success_timestamp_seconds{%1} %2")
                  .arg(labels, number(double(m.last->time.toMSecsSinceEpoch()) / 1000.0)));
        f.add(QStringLiteral("kv4870_pass_seq"),
              QStringLiteral("the sequence number of the meter's last pass"),
              QStringLiteral("gauge"),
              QStringLiteral("kv4870_pass_seq{%1} %2").arg(labels).arg(m.last->seq));
        for (const Quantity& q : m.last->quantities) {
            // A quantity without a value is left out, since a zero would read as a measurement.
            if (!q.value) continue;
            const auto [base, phase] = splitPhase(q.key);
            const bool energy = isEnergy(q.unit);
            // A key like "energy_total" in kWh loses its tail to the phase label and gets _total
            // back as the counter suffix: kv4870_energy_total with phase="total".
            const QString name = QStringLiteral("kv4870_") + familyName(base) +
                                 (energy ? QStringLiteral("_total") : QString());
            const QString sampleLabels =
                phase.isEmpty() ? labels : labels + QStringLiteral(",phase=\"%1\"").arg(phase);
            // The help is made from the base without the phase, so all phases of one family write
            // the same text.
            f.add(name, q.unit.isEmpty() ? base : QStringLiteral("%1 in %2").arg(base, q.unit),
                  energy ? QStringLiteral("counter") : QStringLiteral("gauge"),
                  QStringLiteral("%1{%2} %3").arg(name, sampleLabels, number(double(*q.value))));
        }
    }
    for (const LineMetrics& l : s.lines) {
        const QString labels = QStringLiteral("line=\"%1\"").arg(labelValue(l.line));
        const LinkCounters& c = l.counters;
        // Adds one counter of this line; the name passed in is only the middle part, so "timeouts"
        // becomes kv4870_link_timeouts_total.
        const auto counter = [&](const char* name, const char* help, std::uint64_t v) {
            const QString n = QStringLiteral("kv4870_link_%1_total").arg(QLatin1String(name));
            f.add(n, QString::fromLatin1(help), QStringLiteral("counter"),
                  QStringLiteral("%1{%2} %3").arg(n, labels).arg(v));
        };
        counter("requests", "transactions begun on the line", c.requests);
        counter("attempts", "requests sent, retries included", c.attempts);
        counter("good_replies", "whole replies with a good CRC", c.goodReplies);
        counter("crc_errors", "replies with a bad CRC", c.crcErrors);
        counter("address_errors", "replies from another address", c.addressErrors);
        counter("timeouts", "attempts whose time ran out", c.timeOuts);
        counter("give_ups", "transactions given up after the last attempt", c.giveUps);
        const QString h = QStringLiteral("kv4870_link_response_seconds");
        const QString help = QStringLiteral("time from a request to its good reply");
        // Each le bucket must also count all faster replies, so the separate bucket counts are
        // summed on the way: 3, 2, 0 is written as 3, 5, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < LinkCounters::kBuckets.size(); ++i) {
            cumulative += c.responseBuckets[i];
            f.add(h, help, QStringLiteral("histogram"),
                  QStringLiteral("%1_bucket{%2,le=\"%3\"} %4")
                      .arg(h, labels, number(LinkCounters::kBuckets[i]))
                      .arg(cumulative));
        }
        // The format wants the +Inf bucket to equal _count, so both are written from goodReplies
        // and not from the running sum.
        f.add(h, help, QStringLiteral("histogram"),
              QStringLiteral("%1_bucket{%2,le=\"+Inf\"} %3").arg(h, labels).arg(c.goodReplies));
        f.add(h, help, QStringLiteral("histogram"),
              QStringLiteral("%1_sum{%2} %3").arg(h, labels, number(c.responseSum)));
        f.add(h, help, QStringLiteral("histogram"),
              QStringLiteral("%1_count{%2} %3").arg(h, labels).arg(c.goodReplies));
    }
    for (const SpoolMetrics& sp : s.spools) {
        const QString labels = QStringLiteral("sink=\"%1\"").arg(labelValue(sp.sink));
        f.add(QStringLiteral("kv4870_spool_backlog_records"),
              QStringLiteral("records waiting in the spool"), QStringLiteral("gauge"),
              QStringLiteral("kv4870_spool_backlog_records{%1} %2")
                  .arg(labels)
                  .arg(sp.backlogRecords));
        f.add(QStringLiteral("kv4870_spool_backlog_bytes"),
              QStringLiteral("bytes of the spool's segments"), QStringLiteral("gauge"),
              QStringLiteral("kv4870_spool_backlog_bytes{%1} %2").arg(labels).arg(sp.backlogBytes));
        f.add(QStringLiteral("kv4870_spool_bound_bytes"), QStringLiteral("the spool's bound"),
              QStringLiteral("gauge"),
              QStringLiteral("kv4870_spool_bound_bytes{%1} %2").arg(labels).arg(sp.boundBytes));
        f.add(QStringLiteral("kv4870_spool_dropped_records_total"),
              QStringLiteral("records dropped unsent, oldest first, past the bound"),
              QStringLiteral("counter"),
              QStringLiteral("kv4870_spool_dropped_records_total{%1} %2")
                  .arg(labels)
                  .arg(sp.droppedRecords));
    }
    return f.text();
}

} // namespace kv::logger
