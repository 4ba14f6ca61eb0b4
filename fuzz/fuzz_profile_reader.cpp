// The settings-profile reader on any bytes: it never crashes, a refusal names
// a field, and what it accepts is within range and writes back to itself.
#include "commissioning/profile_json.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvfuzz::ExactBytes bytes(data, size);
    const kv::ProfileReadResult r = kv::readProfile(bytes.view());
    if (!r.profile) {
        KV_FUZZ_CHECK(!r.error.field.isEmpty() && !r.error.message.isEmpty());
        return 0;
    }
    KV_FUZZ_CHECK(!kv::checkProfileSettings(r.profile->settings));
    const kv::ProfileReadResult again = kv::readProfile(kv::profileToJson(*r.profile));
    KV_FUZZ_CHECK(again.profile && *again.profile == *r.profile);
    return 0;
}
