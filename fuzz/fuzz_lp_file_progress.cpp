// The resume reader on arbitrary file bytes and column lines: it either
// names a line or counts whole record lines, and what it counts is a prefix
// of the file that reads the same again.
#include "fuzz_support.h"
#include "loadprofile/lp_file_progress.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string columns = in.ConsumeRandomLengthString(64);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray columnLine(columns.data(), qsizetype(columns.size()));
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    const kv::LpFileProgressResult r = kv::lpFileProgress(bytes, columnLine);
    if (!r.progress) {
        KV_FUZZ_CHECK(r.error.startsWith(QStringLiteral("line ")));
        return 0;
    }
    KV_FUZZ_CHECK(r.error.isEmpty());
    const kv::LpFileProgress& p = *r.progress;
    KV_FUZZ_CHECK(p.records >= 0);
    KV_FUZZ_CHECK(p.wholeBytes >= 4 && p.wholeBytes <= bytes.size());
    const QByteArray whole = bytes.first(p.wholeBytes);
    KV_FUZZ_CHECK(whole.endsWith("\r\n"));
    KV_FUZZ_CHECK(whole.count("\r\n") == p.records + 2);
    KV_FUZZ_CHECK(!bytes.mid(p.wholeBytes).contains("\r\n"));
    const kv::LpFileProgressResult again = kv::lpFileProgress(whole, columnLine);
    KV_FUZZ_CHECK(again.progress && again.progress->records == p.records &&
                  again.progress->wholeBytes == p.wholeBytes);
    return 0;
}
