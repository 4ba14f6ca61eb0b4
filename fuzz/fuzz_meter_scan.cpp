// Meter searches over a scripted line: for every probe the input decides
// whether a meter answers and how (a good reply, one from another address, a
// damaged or cut one, an exception, noise), in pieces and at times of its own,
// and whether the device goes away. A find is only ever a good reply, or a
// well-formed refusal, from the address asked; the port is closed at the end.
#include "fake_serial_port.h"
#include "fuzz_support.h"
#include "modbus/crc.h"
#include "ports/meter_scan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

namespace {

using kvtest::FakeSerialPort;

// A port whose device can vanish under it, as an unplugged adapter does.
class VanishingPort final : public kv::SerialPort {
  public:
    explicit VanishingPort(FakeSerialPort& port) : port_(port) {}
    void setCommPort(int n) override { port_.setCommPort(n); }
    int commPort() const override { return port_.commPort(); }
    void setSettings(const QString& s) override { port_.setSettings(s); }
    QString settings() const override { return port_.settings(); }
    bool setPortOpen(bool open) override {
        if (!open) gone = false;
        return port_.setPortOpen(open);
    }
    bool portOpen() const override { return port_.portOpen(); }
    QString openError() const override { return port_.openError(); }
    void setInputLen(int n) override { port_.setInputLen(n); }
    int inBufferCount() override { return gone ? 0 : port_.inBufferCount(); }
    void clearInBuffer() override { port_.clearInBuffer(); }
    QByteArray input() override { return gone ? QByteArray() : port_.input(); }
    void output(const QByteArray& bytes) override {
        if (!gone) port_.output(bytes);
    }
    std::uint32_t lineTimeUs(int bytes) const override { return port_.lineTimeUs(bytes); }
    bool signalNextArrival() override { return !gone && port_.signalNextArrival(); }
    bool deviceGone() const override { return gone; }
    bool gone = false;

  private:
    FakeSerialPort& port_;
};

enum class Reply { None, Good, Foreign, Damaged, Cut, Exception, Noise };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    kv::ScanPlan plan;
    plan.firstAddress = in.ConsumeIntegralInRange(1, 250);
    plan.lastAddress = std::min(250, plan.firstAddress + in.ConsumeIntegralInRange(0, 6));
    plan.bauds = in.ConsumeBool() ? std::vector<int>{9600, 19200} : std::vector<int>{19200};
    plan.stopBits = in.ConsumeBool() ? std::vector<int>{1, 2} : std::vector<int>{2};
    plan.allowanceMs = in.ConsumeIntegralInRange<std::uint32_t>(1, 200);
    const int vanishAt = in.ConsumeIntegralInRange(0, 60); // 0: never

    kvtest::VirtualClock clock(in.ConsumeIntegral<std::uint32_t>());
    kvtest::VirtualPump pump(clock);
    pump.processQtEvents = false;
    FakeSerialPort fake(clock);
    fake.byteUs = in.ConsumeIntegralInRange<std::uint32_t>(0, 1200);
    fake.signalsArrival = in.ConsumeBool();
    pump.wakeAt = [&] { return fake.signalDue(); };
    VanishingPort port(fake);

    // What was put on the line for each probe (by its position), for the checks:
    // its kind and every byte of it.
    std::vector<Reply> scripted;
    std::vector<QByteArray> answers;
    fake.responder = [&](const QByteArray& request) -> std::vector<FakeSerialPort::Chunk> {
        const auto kind = static_cast<Reply>(in.ConsumeIntegralInRange(0, 6));
        scripted.push_back(kind);
        if (vanishAt != 0 && int(scripted.size()) == vanishAt) port.gone = true;
        QByteArray reply;
        const std::string serial = in.ConsumeBytesAsString(16);
        QByteArray block(40, '\0');
        block.replace(24, qsizetype(serial.size()),
                      QByteArray(serial.data(), qsizetype(serial.size())));
        switch (kind) {
        case Reply::None:
            answers.emplace_back();
            return {};
        case Reply::Good:
            reply = kvtest::readReply(request, block);
            break;
        case Reply::Foreign: {
            QByteArray other = request;
            other[0] = char(std::uint8_t(request[0]) + 1 + in.ConsumeIntegralInRange(0, 200));
            reply = kvtest::readReply(other, block);
            break;
        }
        case Reply::Damaged: {
            reply = kvtest::readReply(request, block);
            const auto at = in.ConsumeIntegralInRange<qsizetype>(0, reply.size() - 1);
            reply[at] = char(reply[at] ^ (1 + in.ConsumeIntegral<std::uint8_t>() % 255));
            break;
        }
        case Reply::Cut:
            reply = kvtest::readReply(request, block);
            reply.truncate(in.ConsumeIntegralInRange<qsizetype>(0, reply.size() - 1));
            break;
        case Reply::Exception:
            reply = kvtest::withCrc(request.left(1) + QByteArray("\x84\x02", 2));
            break;
        case Reply::Noise: {
            const std::string raw = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 60));
            reply = QByteArray(raw.data(), qsizetype(raw.size()));
            break;
        }
        }
        answers.push_back(reply);
        std::vector<FakeSerialPort::Chunk> chunks;
        const int pieces = in.ConsumeIntegralInRange(1, 3);
        std::uint32_t due = 0;
        qsizetype from = 0;
        for (int p = 0; p < pieces && from < reply.size(); ++p) {
            const qsizetype to =
                p == pieces - 1 ? reply.size() : in.ConsumeIntegralInRange(from, reply.size());
            due += in.ConsumeIntegralInRange(0, 120);
            chunks.push_back({due, reply.mid(from, to - from)});
            from = to;
        }
        return chunks;
    };

    kv::MeterScan scan(port, clock, pump);
    const kv::ScanReport r = scan.run(plan, {});
    const auto all = kv::scanCombinations(plan);

    KV_FUZZ_CHECK(!port.portOpen());
    KV_FUZZ_CHECK(!scan.running());
    KV_FUZZ_CHECK(r.probes <= all.size());
    KV_FUZZ_CHECK(fake.sent.size() == r.probes);
    if (r.end == kv::ScanEnd::Finished) KV_FUZZ_CHECK(r.probes == all.size());
    if (r.end == kv::ScanEnd::DeviceGone) KV_FUZZ_CHECK(vanishAt != 0);
    // One attempt per combination, each the serial-block read at its address.
    for (std::size_t i = 0; i < fake.sent.size(); ++i) {
        const QByteArray& f = fake.sent[i].frame;
        KV_FUZZ_CHECK(kvfuzz::crcHolds(f));
        KV_FUZZ_CHECK(std::uint8_t(f[0]) == all[i].address);
        KV_FUZZ_CHECK(f.mid(1, 5) == QByteArray("\x04\x10\x00\x00\x14", 5));
    }
    // A find names an address only when something on the line began with it
    // (a reply, or bytes that may have joined a late one) at that probe or
    // before; a refusal only when a refusal was sent.
    for (const kv::ScanHit& h : r.hits) {
        std::size_t k = 0;
        while (k < all.size() && !(all[k] == h.at))
            ++k;
        KV_FUZZ_CHECK(k < scripted.size());
        bool carried = false, refused = false;
        for (std::size_t j = 0; j <= k; ++j) {
            carried = carried || answers[j].contains(char(h.at.address));
            refused = refused || scripted[j] == Reply::Exception;
        }
        KV_FUZZ_CHECK(carried);
        if (h.exceptionCode != 0) KV_FUZZ_CHECK(refused || scripted[k] == Reply::Noise);
    }
    KV_FUZZ_CHECK(!kv::scanSummary(plan, r).isEmpty());
    return 0;
}
