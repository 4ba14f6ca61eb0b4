// Whole transactions against a scripted meter: the reply bytes, how they are
// split, when each piece arrives, and what happens meanwhile (port closed,
// off line, address changed) all come from the input.
#include "fake_serial_port.h"
#include "fuzz_support.h"
#include "modbus/frames.h"
#include "modbus/modbus_link.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

namespace {

using kvtest::FakeSerialPort;

// Passes everything to the scripted port and keeps what input() returned.
class RecordingPort final : public kv::SerialPort {
  public:
    explicit RecordingPort(FakeSerialPort& port) : port_(port) {}
    void setCommPort(int n) override { port_.setCommPort(n); }
    int commPort() const override { return port_.commPort(); }
    void setSettings(const QString& s) override { port_.setSettings(s); }
    QString settings() const override { return port_.settings(); }
    bool setPortOpen(bool open) override { return port_.setPortOpen(open); }
    bool portOpen() const override { return port_.portOpen(); }
    QString openError() const override { return port_.openError(); }
    void setInputLen(int n) override { port_.setInputLen(n); }
    int inBufferCount() override { return port_.inBufferCount(); }
    void clearInBuffer() override { port_.clearInBuffer(); }
    QByteArray input() override {
        QByteArray bytes = port_.input();
        if (!bytes.isEmpty()) inputs.push_back(bytes);
        return bytes;
    }
    void output(const QByteArray& bytes) override { port_.output(bytes); }
    std::uint32_t lineTimeUs(int bytes) const override { return port_.lineTimeUs(bytes); }
    bool signalNextArrival() override { return port_.signalNextArrival(); }

    std::vector<QByteArray> inputs;

  private:
    FakeSerialPort& port_;
};

enum class Op { ReadHolding, ReadInput, Write, WriteBytes };

// The meter's answer to one request, in pieces. A good reply is built by the
// harness (the fuzzer cannot guess CRCs) and then cut or damaged at will.
std::vector<FakeSerialPort::Chunk> scriptedReply(FuzzedDataProvider& in, const QByteArray& request,
                                                 int replyLength, bool isRead, bool clean) {
    QByteArray reply;
    const int kind = clean ? 0 : in.ConsumeIntegralInRange(0, 3);
    if (kind == 3) {
        const std::string raw = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 300));
        reply = QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
    } else {
        if (isRead) {
            const std::string data = in.ConsumeBytesAsString(replyLength - 5);
            QByteArray d(data.data(), static_cast<qsizetype>(data.size()));
            d.resize(replyLength - 5, '\0');
            reply = kvtest::readReply(request, d);
        } else {
            reply = kvtest::writeReply(request);
        }
        if (kind == 1 && !reply.isEmpty()) { // one byte damaged
            const auto at = in.ConsumeIntegralInRange<qsizetype>(0, reply.size() - 1);
            reply[at] =
                static_cast<char>(reply[at] ^ (1 + in.ConsumeIntegral<std::uint8_t>() % 255));
        } else if (kind == 2) { // cut short or with trailing noise
            reply.truncate(in.ConsumeIntegralInRange<qsizetype>(0, reply.size()));
            const std::string tail = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 8));
            reply.append(tail.data(), static_cast<qsizetype>(tail.size()));
        }
    }
    std::vector<FakeSerialPort::Chunk> chunks;
    const int pieces = in.ConsumeIntegralInRange(1, 4);
    std::uint32_t due = 0;
    qsizetype from = 0;
    for (int p = 0; p < pieces && from < reply.size(); ++p) {
        const qsizetype to =
            p == pieces - 1 ? reply.size() : in.ConsumeIntegralInRange(from, reply.size());
        // A clean reply arrives well inside the reply time-out.
        due += clean ? in.ConsumeIntegralInRange(0, 200) : in.ConsumeIntegralInRange(0, 3000);
        chunks.push_back({due, reply.mid(from, to - from)});
        from = to;
    }
    return chunks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto op = static_cast<Op>(in.ConsumeIntegralInRange(0, 3));
    const bool clean = in.ConsumeBool();
    std::uint16_t address = in.ConsumeIntegralInRange<std::uint16_t>(1, 255);
    const auto start = in.ConsumeIntegral<std::uint16_t>();
    const auto quantity = in.ConsumeIntegralInRange<std::uint16_t>(0, 125);
    const int closeAtPump = clean ? 0 : in.ConsumeIntegral<std::uint8_t>();
    const int offLineAtPump = clean ? 0 : in.ConsumeIntegral<std::uint8_t>();
    const int readdressAtPump = clean ? 0 : in.ConsumeIntegral<std::uint8_t>();
    const auto newAddress = in.ConsumeIntegralInRange<std::uint16_t>(1, 255);
    // Whether the port tells the line's byte time and wakes the pump on arrival,
    // so that the link sleeps through looks.
    const bool lineLike = in.ConsumeBool();
    const auto byteUs = in.ConsumeIntegralInRange<std::uint32_t>(1, 1200);
    const bool signalsArrival = in.ConsumeBool();

    kvtest::VirtualClock clock(in.ConsumeIntegral<std::uint32_t>()); // wraps too
    kvtest::VirtualPump pump(clock);
    pump.processQtEvents = false;
    FakeSerialPort fake(clock);
    RecordingPort port(fake);
    port.setPortOpen(true);
    if (lineLike) {
        fake.byteUs = byteUs;
        fake.signalsArrival = signalsArrival;
        pump.wakeAt = [&] { return fake.signalDue(); };
        pump.woken = [&] { fake.arrivalSignalled(); };
    }
    bool isOnLine = true;
    QStringList statuses;
    int giveUps = 0;
    kv::ModbusLink link(port, clock, pump, isOnLine,
                        {[&](const QString& s) { statuses << s; }, [&] { ++giveUps; }});

    const bool isRead = op == Op::ReadHolding || op == Op::ReadInput;
    const int replyLength = isRead ? kv::readReplyLength(quantity) : kv::kWriteReplyLength;
    fake.responder = [&](const QByteArray& request) {
        return scriptedReply(in, request, replyLength, isRead, clean);
    };
    pump.onPump = [&] {
        if (pump.calls == closeAtPump) port.setPortOpen(false);
        if (pump.calls == offLineAtPump) isOnLine = false;
        if (pump.calls == readdressAtPump) address = newAddress;
    };

    std::vector<std::uint16_t> values(quantity);
    for (auto& v : values)
        v = in.ConsumeIntegral<std::uint16_t>();
    std::vector<std::uint8_t> bytes(2 * quantity);
    for (auto& b : bytes)
        b = in.ConsumeIntegral<std::uint8_t>();

    std::optional<QByteArray> read;
    switch (op) {
    case Op::ReadHolding:
    case Op::ReadInput:
        read = link.Modbus_Read(address, op == Op::ReadHolding ? 3 : 4, start, quantity);
        break;
    case Op::Write:
        link.Modbus_Write(address, start, quantity, values);
        break;
    case Op::WriteBytes:
        link.Modbus_Write_Bytes(address, start, 2 * quantity, bytes);
        break;
    }

    // No outcome leaves the link busy.
    KV_FUZZ_CHECK(!link.Comm_Busy);
    KV_FUZZ_CHECK(fake.sent.size() <= static_cast<std::size_t>(kv::ModbusLink::kAttempts));
    // Every frame on the line is well formed; only a read follows an address change.
    for (const auto& s : fake.sent) {
        KV_FUZZ_CHECK(kvfuzz::crcHolds(s.frame));
        KV_FUZZ_CHECK(s.frame.mid(1, s.frame.size() - 3) ==
                      link.lastRequest().mid(1, link.lastRequest().size() - 3));
        if (!isRead) KV_FUZZ_CHECK(s.frame == fake.sent.front().frame);
    }
    const bool gaveUp = giveUps > 0;
    const bool closed = !port.portOpen();
    KV_FUZZ_CHECK(giveUps <= 1);
    KV_FUZZ_CHECK(gaveUp == !link.Comm_OK);
    if (gaveUp) {
        KV_FUZZ_CHECK(statuses.last() == QStringLiteral("Communication Error! Retry 5 times!"));
        KV_FUZZ_CHECK(fake.sent.size() == static_cast<std::size_t>(kv::ModbusLink::kAttempts));
    }
    const bool succeeded = !gaveUp && !closed;
    if (succeeded) {
        // The accepted reply is the last one read, addressed to us, CRC intact.
        KV_FUZZ_CHECK(!port.inputs.empty());
        const QByteArray& reply = port.inputs.back();
        KV_FUZZ_CHECK(reply.size() >= replyLength);
        KV_FUZZ_CHECK(static_cast<std::uint8_t>(reply[0]) == address);
        KV_FUZZ_CHECK(kvfuzz::crcHolds(QByteArrayView(reply).first(replyLength)));
        KV_FUZZ_CHECK(isRead ? read == reply.mid(3, 2 * quantity) : !read);
    } else {
        KV_FUZZ_CHECK(!read);
    }
    // A whole good reply inside the time-out is taken at the first attempt.
    if (clean) KV_FUZZ_CHECK(succeeded && fake.sent.size() == 1);
    return 0;
}
