// The load-profile file reader on arbitrary bytes, fed in pieces of the
// input's choosing: no crash, an error names a line, what it read holds
// together, and the tables and exports built from it stay consistent.
#include "fuzz_support.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_tables.h"
#include "lpread/lp_tidy_export.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the piece size, so chunk borders fall anywhere.
    const qsizetype piece = 1 + data[0] % 64;
    const kvfuzz::ExactBytes bytes(data + 1, size - 1);
    kv::LpDataReader reader(QStringLiteral("fuzz.csv"));
    const QByteArrayView all = bytes.view();
    for (qsizetype at = 0; at < all.size(); at += piece)
        if (!reader.feed(all.sliced(at, std::min(piece, all.size() - at)))) break;
    const kv::LpReadResult r = reader.finish();
    // The same bytes in one piece read the same.
    const kv::LpReadResult whole = kv::readLpData(all, QStringLiteral("fuzz.csv"));
    KV_FUZZ_CHECK(whole.error == r.error);
    KV_FUZZ_CHECK(whole.data.sections.size() == r.data.sections.size());
    if (!r.ok()) {
        KV_FUZZ_CHECK(r.error.startsWith(QStringLiteral("fuzz.csv, line ")));
        return 0;
    }
    std::size_t rows = 0;
    for (const kv::LpSection& s : r.data.sections) {
        KV_FUZZ_CHECK(s.times.size() == s.lines.size());
        KV_FUZZ_CHECK(s.values.size() == s.times.size() * std::size_t(s.channels.size()));
        KV_FUZZ_CHECK(std::is_sorted(s.lines.begin(), s.lines.end()));
        rows += s.times.size();
    }
    const auto tables = kv::lpTables(r.data);
    std::size_t tableRows = 0;
    for (const kv::LpTable& t : tables) {
        KV_FUZZ_CHECK(std::is_sorted(t.times.begin(), t.times.end()));
        KV_FUZZ_CHECK(std::adjacent_find(t.times.begin(), t.times.end()) == t.times.end());
        KV_FUZZ_CHECK(t.columnNames.size() == t.channels.size());
        tableRows += t.times.size() + std::size_t(t.repeatedRecords);
        const QByteArray tidy = kv::lpTidyCsv(t);
        KV_FUZZ_CHECK(tidy.count("\r\n") == t.rowCount() + 1);
    }
    KV_FUZZ_CHECK(tableRows == rows);
    return 0;
}
