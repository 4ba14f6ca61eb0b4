// The lock-file reader on arbitrary bytes: it names a process only for a
// positive pid that is not the caller's, in one printable line.
#include "fuzz_support.h"
#include "modbus/lock_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString holder = kv::lockHolder(bytes, 100);
    if (holder.isEmpty()) return 0;
    KV_FUZZ_CHECK(!holder.contains(u'\n') && holder.size() <= 64 + 32);
    KV_FUZZ_CHECK(holder.contains(QLatin1String("process ")));
    KV_FUZZ_CHECK(!holder.endsWith(QLatin1String("process 100")));
    return 0;
}
