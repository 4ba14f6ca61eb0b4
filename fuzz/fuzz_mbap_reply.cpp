// Modbus TCP replies as a gateway's stream brings them: frames taken one
// after another from the start, as the port does. A frame is whole only when
// its header says so, never longer than Modbus allows; an impossible header
// is refused at once; the RTU frame made of it carries a good CRC; and a
// request wrapped in MBAP reads back as itself.
#include "fuzz_support.h"
#include "modbus/mbap.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {
int word(const char* p) {
    return static_cast<std::uint8_t>(p[0]) << 8 | static_cast<std::uint8_t>(p[1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto tid = in.ConsumeIntegral<std::uint16_t>();
    const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
    const kvfuzz::ExactBytes stream(rest.data(), rest.size());
    const char* bytes = stream.view().data();
    const int total = static_cast<int>(rest.size());

    for (int at = 0; at < total;) {
        const char* p = bytes + at;
        const int left = total - at;
        const kv::MbapScan s = kv::scanMbap(p, left);
        if (left < kv::kMbapHeaderSize) {
            KV_FUZZ_CHECK(s.status == kv::MbapScan::Status::Incomplete);
            break;
        }
        const int length = word(p + 4);
        const bool possible = word(p + 2) == 0 && length >= 2 && length <= kv::kMbapMaxLength;
        KV_FUZZ_CHECK((s.status == kv::MbapScan::Status::Invalid) == !possible);
        if (!possible) break; // the port drops the connection here
        if (left < 6 + length) {
            KV_FUZZ_CHECK(s.status == kv::MbapScan::Status::Incomplete);
            break;
        }
        KV_FUZZ_CHECK(s.status == kv::MbapScan::Status::Whole);
        KV_FUZZ_CHECK(s.size == 6 + length && s.size <= kv::kMbapMaxFrame);
        KV_FUZZ_CHECK(s.transactionId == word(p));
        KV_FUZZ_CHECK(s.unitId == static_cast<std::uint8_t>(p[6]));
        KV_FUZZ_CHECK(s.pdu == QByteArrayView(p + 7, length - 1));
        const QByteArray rtu = kv::rtuFromMbap(s.unitId, s.pdu);
        KV_FUZZ_CHECK(rtu.size() == s.pdu.size() + 3);
        KV_FUZZ_CHECK(kvfuzz::crcHolds(QByteArrayView(rtu)));
        at += s.size;
    }

    // The same bytes as an RTU request: wrapped, they read back unchanged.
    const QByteArray rtu(bytes, total);
    const QByteArray wrapped = kv::mbapFromRtu(rtu, tid);
    if (total < 4 || total - 2 > kv::kMbapMaxLength) {
        KV_FUZZ_CHECK(wrapped.isEmpty());
        return 0;
    }
    const kv::MbapScan back = kv::scanMbap(wrapped);
    KV_FUZZ_CHECK(back.status == kv::MbapScan::Status::Whole);
    KV_FUZZ_CHECK(back.size == wrapped.size() && back.transactionId == tid);
    KV_FUZZ_CHECK(back.unitId == static_cast<std::uint8_t>(rtu[0]));
    KV_FUZZ_CHECK(back.pdu == rtu.mid(1, total - 3));
    return 0;
}
