#pragma once

#include "meter_model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

namespace kv::sim {

using Bytes = std::vector<std::uint8_t>;

// libmodbus as the meter's framer: RTU (it checks each request's CRC and
// length and builds every reply, CRC included) or Modbus TCP (MBAP header,
// the reply echoing the request's transaction id). It talks through a socket pair
// that this class holds, so a frame goes in and a reply comes out in one call
// without any line involved.
class MeterServer {
  public:
    enum class Framing { Rtu, ModbusTcp };
    explicit MeterServer(MeterModel& model, Framing framing = Framing::Rtu);
    ~MeterServer();
    MeterServer(const MeterServer&) = delete;
    MeterServer& operator=(const MeterServer&) = delete;

    struct Received {
        Bytes request;     // the frame as libmodbus accepted it, CRC included
        std::string error; // why a frame was not taken
        bool forUs = false;
    };
    // A frame heard on the line. A frame for another slave is not a request
    // (forUs false, no error); a bad CRC or a short frame gives an error.
    Received receive(std::span<const std::uint8_t> frame);

    enum class Shape { Normal, ForeignAddress, Exception };
    // Acts on a request and returns the reply frame (empty for a broadcast).
    // ForeignAddress: acts, and the reply carries `arg` as its slave address;
    // Exception: does not act and replies with exception code `arg`.
    Bytes answer(const Bytes& request, Shape shape = Shape::Normal, std::uint8_t arg = 0);

  private:
    Bytes drain(int fd);
    void fillMapping(const Bytes& request);
    std::uint8_t applyWrite(const Bytes& request);

    MeterModel& model_;
    int header_ = 1;   // bytes before the function code: 1 on RTU, 7 on Modbus TCP
    int checksum_ = 2; // bytes after the PDU: the CRC on RTU, none on Modbus TCP
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int libSide_ = -1; // libmodbus reads and writes here
    int ourSide_ = -1;
};

} // namespace kv::sim
