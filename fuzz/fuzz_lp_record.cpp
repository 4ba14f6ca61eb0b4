// Record r of a batch with dc channels, over record buffers of any length;
// dc and r are taken small (as the download uses them) or as any int.
#include "fuzz_support.h"
#include "loadprofile/lp_records.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool anyInt = in.ConsumeBool();
    const int dc = anyInt ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 12);
    const int r = anyInt ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 4);
    const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
    const kvfuzz::ExactBytes bytes(rest.data(), rest.size());

    const auto rec = kv::decodeRecord(bytes.array(), r, dc);

    const bool fits = r >= 0 && dc >= 0 &&
                      static_cast<__int128>(bytes.size()) >=
                          static_cast<__int128>(r + 1LL) * (4 * static_cast<__int128>(dc) + 6);
    KV_FUZZ_CHECK(rec.has_value() == fits);
    if (!rec) return 0;
    KV_FUZZ_CHECK(rec->values.size() == dc);
    for (const QString& v : rec->values)
        KV_FUZZ_CHECK(kvfuzz::isFixedText(v, 4, u'.'));
    const QStringList date = rec->date.split(u'/');
    const QStringList time = rec->time.split(u':');
    KV_FUZZ_CHECK(date.size() == 3 && time.size() == 3);
    const int year = date[0].toInt();
    KV_FUZZ_CHECK(year >= 2000 && year <= 2255);
    return 0;
}
