// The logger's config reader on any bytes: it never crashes, a refusal says
// why, and what it accepts holds only what the logger can run.
#include "fuzz_support.h"
#include "logger/log_config.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvfuzz::ExactBytes bytes(data, size);
    const kv::logger::ConfigResult r = kv::logger::readLogConfig(bytes.view());
    if (!r.config) {
        KV_FUZZ_CHECK(!r.error.message.isEmpty() && r.error.line >= 0);
        return 0;
    }
    KV_FUZZ_CHECK(!r.config->lines.isEmpty());
    QSet<QString> ports;
    for (const kv::logger::LineEntry& line : r.config->lines) {
        KV_FUZZ_CHECK(!ports.contains(line.label()));
        ports.insert(line.label());
        KV_FUZZ_CHECK(!line.meters.isEmpty());
        QSet<int> addresses;
        for (const kv::logger::MeterEntry& m : line.meters) {
            KV_FUZZ_CHECK(m.address >= 1 && m.address <= 247 && !addresses.contains(m.address));
            KV_FUZZ_CHECK(m.periodMs >= 0);
            addresses.insert(m.address);
        }
    }
    return 0;
}
