/*
 * Turns the sections of a file into one sorted time series per list of channels. lpTables groups
 * the sections, sorts all their records by time, keeps one record per time and copies its values
 * into the table; findGapsAndRepeats then derives the interval length, the gaps and the repeats.
 * lpChannelKind stands apart and sorts channels by name alone.
 */
#include "lpread/lp_tables.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace kv {

namespace {

// Where a record stands in the data; its values are copied only once it is known to be kept.
struct Row {
    std::int64_t time;
    int section;
    int row;
};

// Needs t.times filled with each time once, while `sorted` still holds every record. Three records
// at one time count as two repeated records but add one repeated time.
void findGapsAndRepeats(LpTable& t, const std::vector<Row>& sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].time != sorted[i - 1].time) continue;
        ++t.repeatedRecords;
        if (t.repeatedTimes.empty() || t.repeatedTimes.back() != sorted[i].time)
            t.repeatedTimes.push_back(sorted[i].time);
    }
    if (t.times.size() < 2) return;
    // The keys ascend and max_element returns the first of equal counts, which is what lets the
    // shorter step win.
    std::map<std::int64_t, int> steps;
    for (std::size_t i = 1; i < t.times.size(); ++i)
        ++steps[t.times[i] - t.times[i - 1]];
    // The most common step; the shorter one on a tie.
    t.step = std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
                 return a.second < b.second;
             })->first;
    for (std::size_t i = 1; i < t.times.size(); ++i) {
        // With a step of 900, a distance of 3600 leaves out 3 intervals and one of 2000 leaves out
        // 2. The step is above zero because no time stands twice in t.times.
        const std::int64_t d = t.times[i] - t.times[i - 1];
        if (d <= t.step) continue;
        // A step that is no whole multiple still leaves at least one interval out.
        const std::int64_t missing = std::max<std::int64_t>(1, d / t.step - (d % t.step ? 0 : 1));
        t.gaps.push_back({t.times[i - 1], t.times[i], missing});
        t.missingIntervals += missing;
    }
}

} // namespace

QStringList lpUniqueColumnNames(const QStringList& channels) {
    QStringList out;
    std::map<QString, int> seen;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        QString name = channels[i].trimmed();
        if (name.isEmpty()) name = QStringLiteral("channel_%1").arg(i + 1);
        // The names "V", "V" and an empty one become "V", "V_2" and "channel_3".
        const int n = ++seen[name];
        out << (n == 1 ? name : QStringLiteral("%1_%2").arg(name).arg(n));
    }
    return out;
}

std::vector<LpTable> lpTables(const LpData& data) {
    std::vector<LpTable> tables;
    for (int s = 0; s < int(data.sections.size()); ++s) {
        const QStringList& channels = data.sections[std::size_t(s)].channels;
        // Names must match exactly and in the same order, since values are later copied by channel
        // position.
        auto it = std::find_if(tables.begin(), tables.end(),
                               [&](const LpTable& t) { return t.channels == channels; });
        if (it == tables.end()) {
            // push_back may move the tables, so the iterator is taken anew.
            tables.push_back({});
            it = std::prev(tables.end());
            it->channels = channels;
            it->columnNames = lpUniqueColumnNames(channels);
        }
        it->sections.push_back(s);
    }
    for (LpTable& t : tables) {
        std::vector<Row> rows;
        for (int s : t.sections) {
            const LpSection& sec = data.sections[std::size_t(s)];
            for (int r = 0; r < int(sec.times.size()); ++r)
                rows.push_back({sec.times[std::size_t(r)], s, r});
        }
        // Sections are in file order, so among equal times the last is the latest.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.time < b.time; });
        // Keeps the last row of each run of equal times: times 0, 900, 900, 1800 keep rows 0, 2
        // and 3. This relies on the sort being stable.
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (i + 1 == rows.size() || rows[i + 1].time != rows[i].time) kept.push_back(i);
        const std::size_t width = std::size_t(t.channels.size()), n = kept.size();
        // Sections store values record by record, the table channel by channel, so the row count
        // must be final here: with 3 rows, channel 1 of row 1 goes to index 4.
        t.values.resize(width * n);
        for (std::size_t k = 0; k < n; ++k) {
            const Row& row = rows[kept[k]];
            const LpSection& sec = data.sections[std::size_t(row.section)];
            t.times.push_back(row.time);
            t.lines.push_back(sec.lines[std::size_t(row.row)]);
            t.intervals.push_back(row.row + 1);
            t.rowSections.push_back(row.section);
            for (std::size_t c = 0; c < width; ++c)
                t.values[c * n + k] = sec.values[std::size_t(row.row) * width + c];
        }
        findGapsAndRepeats(t, rows);
    }
    return tables;
}

LpChannelKind lpChannelKind(const QString& name) {
    const QString n = name.toLower();
    // The order of the tests matters: "kwh" also starts with "kw", and "var" with "v", so energy
    // is tested before power and power before voltage.
    if (n.contains(QLatin1String("wh")) || n.contains(QLatin1String("varh")) ||
        n.contains(QLatin1String("vah")))
        return LpChannelKind::Energy;
    if (n.startsWith(QLatin1String("pf"))) return LpChannelKind::PowerFactor;
    if (n.startsWith(QLatin1String("kw")) || n.startsWith(QLatin1String("kvar")) ||
        n.startsWith(QLatin1String("kva")) || n.startsWith(QLatin1String("w_")) ||
        n.startsWith(QLatin1String("var")))
        return LpChannelKind::Power;
    if (n.startsWith(QLatin1String("v"))) return LpChannelKind::Voltage;
    if (n.startsWith(QLatin1String("i"))) return LpChannelKind::Current;
    return LpChannelKind::Other;
}

} // namespace kv
