#pragma once

#include "diagnostics/frame_record.h"

#include <QString>

namespace kv {

// What a line event means, in the words of the traffic monitor:
//   request  "read holding 4096 ×100", "read input 4222 ×2", "write 4130 = 100",
//            "write 4129..4130 = 1, 2", "write 4864, 12 bytes"; a retry adds
//            ", attempt 2 of 5"
//   reply    "reply 205 bytes, 106 ms", "CRC error", "address 16 ≠ 15"
//   time-out "time-out, attempt 3 of 5", with ", 3 bytes came" when some did;
//            an exception reply among them reads "exception 02, attempt 3 of 5"
//   give-up  "give-up after 5 attempts"
// `attempts` is the link's number of attempts a transaction.
QString describeFrame(const FrameRecord& r, int attempts);

// "read holding 4096 ×100" or "write 4130 ×1": the transaction without its
// values, for grouping the statistics.
QString describeTransaction(std::uint8_t function, std::uint16_t start, std::uint16_t quantity);

// The bytes as "01 03 10 00 00 64 41 30".
QString hexBytes(const QByteArray& bytes);
// The bytes a record shows: as they went over the network where they differ.
const QByteArray& shownBytes(const FrameRecord& r);

} // namespace kv
