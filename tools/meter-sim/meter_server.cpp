#include "meter_server.h"

#include "meter_registers.h"

#include <cerrno>
#include <modbus.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::sim {

namespace {
std::uint16_t word(const Bytes& b, std::size_t i) {
    return static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]);
}
} // namespace

MeterServer::MeterServer(MeterModel& model, Framing framing) : model_(model) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    libSide_ = fds[0];
    ourSide_ = fds[1];
    // The device name is never opened: the socket pair stands in for it.
    if (framing == Framing::ModbusTcp) {
        // Never connected or bound: the socket pair carries the frames.
        ctx_ = modbus_new_tcp("127.0.0.1", 502);
        header_ = 7;
        checksum_ = 0;
    } else {
        ctx_ = modbus_new_rtu("meter", model.baud(), 'N', 8, model.stopBits());
    }
    map_ = modbus_mapping_new_start_address(0, 0, 0, 0, reg::kHoldingFirst,
                                            reg::kHoldingEnd - reg::kHoldingFirst, reg::kInputFirst,
                                            reg::kInputEnd - reg::kInputFirst);
    if (!ctx_ || !map_) throw std::runtime_error("libmodbus context failed");
    modbus_set_socket(ctx_, libSide_);
    // A whole frame is already in the socket when libmodbus reads it, so a
    // missing byte means a short frame: give up at once. libmodbus also sleeps
    // the response time-out before some exception replies; keep it short.
    modbus_set_byte_timeout(ctx_, 0, 1000);
    modbus_set_response_timeout(ctx_, 0, 1000);
}

MeterServer::~MeterServer() {
    if (map_) modbus_mapping_free(map_);
    if (ctx_) modbus_free(ctx_);
    close(libSide_);
    close(ourSide_);
}

Bytes MeterServer::drain(int fd) {
    Bytes out;
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return out;
        out.insert(out.end(), buf, buf + n);
    }
}

MeterServer::Received MeterServer::receive(std::span<const std::uint8_t> frame) {
    Received r;
    // libmodbus would take the next frame after one for another slave as that
    // slave's reply and drop it; on this line nobody else answers.
    const std::size_t unit = static_cast<std::size_t>(header_ - 1);
    if (frame.size() <= unit ||
        (frame[unit] != model_.address() && frame[unit] != MODBUS_BROADCAST_ADDRESS))
        return r;
    r.forUs = true;
    modbus_set_slave(ctx_, model_.address());
    if (send(ourSide_, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
        r.error = "socket";
        return r;
    }
    std::uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    errno = 0;
    const int rc = modbus_receive(ctx_, req);
    const int err = errno;
    const Bytes rest = drain(libSide_);
    if (rc <= 0) {
        r.error = modbus_strerror(err);
        return r;
    }
    if (!rest.empty()) {
        r.error = "bytes after the frame";
        return r;
    }
    r.request.assign(req, req + rc);
    return r;
}

void MeterServer::fillMapping(const Bytes& q) {
    const int h = header_;
    const int fc = q[h];
    if (q.size() < static_cast<std::size_t>(h + 5 + checksum_) ||
        (fc != MODBUS_FC_READ_HOLDING_REGISTERS && fc != MODBUS_FC_READ_INPUT_REGISTERS))
        return;
    const bool holding = fc == MODBUS_FC_READ_HOLDING_REGISTERS;
    const int start = word(q, h + 1);
    const int count = word(q, h + 3);
    const int first = holding ? map_->start_registers : map_->start_input_registers;
    const int size = holding ? map_->nb_registers : map_->nb_input_registers;
    std::uint16_t* regs = holding ? map_->tab_registers : map_->tab_input_registers;
    for (int r = std::max(start, first); r < std::min(start + count, first + size); ++r)
        regs[r - first] = holding ? model_.holding(static_cast<std::uint16_t>(r))
                                  : model_.input(static_cast<std::uint16_t>(r));
}

std::uint8_t MeterServer::applyWrite(const Bytes& q) {
    const int h = header_;
    const auto size = [&](int n) { return static_cast<std::size_t>(h + n + checksum_); };
    const int fc = q[h];
    if (fc == MODBUS_FC_WRITE_SINGLE_REGISTER && q.size() >= size(5)) {
        const std::uint16_t v = word(q, h + 3);
        return model_.writeHolding(word(q, h + 1), std::span(&v, 1));
    }
    if (fc != MODBUS_FC_WRITE_MULTIPLE_REGISTERS || q.size() < size(6)) return 0;
    const int count = word(q, h + 3);
    // A malformed count is libmodbus's to refuse; the meter does not act on it.
    if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS || q[h + 5] != 2 * count ||
        q.size() < size(6 + 2 * count))
        return 0;
    std::vector<std::uint16_t> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = word(q, h + 6 + 2 * i);
    return model_.writeHolding(word(q, h + 1), values);
}

Bytes MeterServer::answer(const Bytes& request, Shape shape, std::uint8_t arg) {
    const int fc = request[header_];
    const bool known =
        fc == MODBUS_FC_READ_HOLDING_REGISTERS || fc == MODBUS_FC_READ_INPUT_REGISTERS ||
        fc == MODBUS_FC_WRITE_SINGLE_REGISTER || fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
    std::uint8_t exception = 0;
    if (shape == Shape::Exception)
        exception = arg;
    else if (!known)
        exception = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    else
        exception = applyWrite(request);

    if (exception != 0) {
        modbus_reply_exception(ctx_, request.data(), exception);
    } else {
        fillMapping(request);
        Bytes sent = request;
        if (shape == Shape::ForeignAddress)
            sent[header_ - 1] = arg; // libmodbus answers as the slave the request names
        modbus_reply(ctx_, sent.data(), static_cast<int>(sent.size()), map_);
    }
    return drain(ourSide_);
}

} // namespace kv::sim
