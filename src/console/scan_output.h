#pragma once

#include "ports/meter_scan.h"

#include <QByteArray>

namespace kv::console {

// "address 15, 19200 baud, 1 stop bit: serial KV4870SN00012345, reply in 12.3 ms\n";
// a meter that refused the read: "...: refused the read (exception code 2)\n".
QByteArray scanHitText(const ScanHit& hit);

// One JSON object a line: {"address", "baud", "stop_bits", "serial",
// "response_ms", "exception_code"} (exception_code 0 when it answered).
QByteArray scanHitJson(const ScanHit& hit);

} // namespace kv::console
