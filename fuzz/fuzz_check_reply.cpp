// checkReply on arbitrary replies: the verdict must match an independent
// bit-wise CRC, whatever state the running CRC was left in.
#include "fuzz_support.h"
#include "modbus/frames.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto address = in.ConsumeIntegral<std::uint16_t>();
    kv::Crc crc;
    crc.uchCRCHi = in.ConsumeIntegral<std::uint8_t>();
    crc.uchCRCLo = in.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
    // Shortest reply the link checks: a read of no register.
    if (rest.size() < 1 + static_cast<std::size_t>(kv::readReplyLength(0))) return 0;
    // The first byte picks how much of the buffer is the reply.
    const std::size_t replySize = rest.size() - 1;
    const int length =
        kv::readReplyLength(0) + rest[0] % static_cast<int>(replySize - kv::readReplyLength(0) + 1);
    const kvfuzz::ExactBytes reply(rest.data() + 1, replySize);

    const kv::ReplyCheck got = kv::checkReply(reply.array(), length, address, crc);

    const QByteArrayView frame = reply.view().first(length);
    kv::ReplyCheck want = kv::ReplyCheck::Ok;
    if (static_cast<std::uint8_t>(frame[0]) != address)
        want = kv::ReplyCheck::AddressError;
    else if (!kvfuzz::crcHolds(frame))
        want = kv::ReplyCheck::CrcError;
    KV_FUZZ_CHECK(got == want);
    return 0;
}
