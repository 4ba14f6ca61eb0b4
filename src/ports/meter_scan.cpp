#include "ports/meter_scan.h"

#include "meter/meter_values.h"
#include "meter/register_map.h"
#include "modbus/frames.h"
#include "modbus/link_observer.h"
#include "modbus/modbus_link.h"
#include "modbus/network_address.h"

#include <QStringList>
#include <map>

namespace kv {

namespace {

// Each probe is the poll pass's read of the block that holds the serial.
constexpr RegisterSpan kProbe = reg::kPollIdentity;
constexpr std::uint16_t kSerialBlockQuantity = kProbe.count;
// Rests of the line's silence a probe waits at most for bytes still coming.
constexpr int kMostRests = 50;

// What one probe saw on the line.
class ProbeWatch final : public LinkObserver {
  public:
    void requestSent(const QByteArray&, int, const ClockReading& at) override { sentAt = at; }
    void replyReceived(const QByteArray& reply, ReplyCheck c, const ClockReading& at) override {
        bytes = reply;
        check = c;
        replied = true;
        replyAt = at;
    }
    void attemptTimedOut(const QByteArray& partial, int, const ClockReading& at) override {
        bytes = partial;
        replyAt = at;
    }
    void gaveUp(const ClockReading&) override {}

    void reset() { *this = ProbeWatch{}; }

    ClockReading sentAt, replyAt;
    QByteArray bytes;
    ReplyCheck check = ReplyCheck::Ok;
    bool replied = false;
};

// What a Modbus TCP gateway answers for a unit id with no meter behind it.
constexpr int kGatewayPathUnavailable = 0x0A;
constexpr int kGatewayTargetFailed = 0x0B;

// A well-formed exception reply to the read, from any address. The link
// knows no exception replies: it waits for a whole reply and times out on
// these five bytes, whatever address they name.
int exceptionCode(const QByteArray& bytes) {
    if (bytes.size() != 5 || static_cast<std::uint8_t>(bytes[1]) != (kProbe.functionCode | 0x80))
        return 0;
    return std::max(exceptionReplyCode(bytes), 0);
}

// The address a whole reply to the probe names, whatever was asked: a read
// reply of the probe's length or an exception reply, each with a good check;
// -1 for anything else.
int answeringAddress(const QByteArray& bytes) {
    if (bytes.isEmpty()) return -1;
    const auto from = static_cast<std::uint8_t>(bytes[0]);
    if (exceptionCode(bytes) != 0) return from;
    const int length = readReplyLength(kProbe.count);
    if (bytes.size() != length) return -1;
    Crc crc;
    const QByteArray asked =
        buildReadRequest(from, kProbe.functionCode, kProbe.start, kProbe.count, crc);
    return checkReplyTo(asked, bytes, length, from, crc) == ReplyCheck::Ok ? from : -1;
}

} // namespace

ScanReport MeterScan::run(const ScanPlan& plan, const Callbacks& callbacks) {
    ScanReport report;
    std::vector<ScanCombination> all = scanCombinations(plan);
    running_ = true;
    active_ = true;
    const ClockReading started = clock_.now();
    ProbeWatch watch;
    ModbusLink link(port_, clock_, pump_, active_, {},
                    ModbusLink::Limits{.attempts = 1,
                                       .maxPolls = ModbusLink::kMaxPolls,
                                       .responseAllowanceUs = plan.allowanceMs * 1000});
    link.setObserver(&watch);

    port_.setCommPort(plan.portNumber);
    QString settings = all.empty() ? port_.settings() : scanLineSettings(all.front());
    port_.setSettings(settings);
    if (port_.portOpen()) port_.setPortOpen(false);
    if (!port_.setPortOpen(true)) {
        report.end = ScanEnd::PortFailed;
        report.portError = port_.openError();
        running_ = active_ = false;
        return report;
    }
    link.resetPort();
    const bool network = plan.network || isNetworkDeviceName(port_.deviceName());
    if (!plan.network && network) {
        ScanPlan unitIds = plan;
        unitIds.network = true;
        all = scanCombinations(unitIds);
    }

    std::int64_t floorDone = 0;
    // Addresses asked at the present line settings that have not answered:
    // a good reply naming one of them later is theirs, come too late.
    std::map<int, ClockReading> unanswered; // and when each was asked
    const auto stopsAt = [&report](const ScanCombination& c, ScanEnd end) {
        report.end = end;
        report.stoppedAt = c;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ScanCombination& c = all[i];
        if (!active_) {
            stopsAt(c, ScanEnd::Cancelled);
            break;
        }
        if (callbacks.progress) {
            const std::int64_t elapsed = elapsedUs(clock_.now(), started);
            callbacks.progress(
                {i, all.size(), c,
                 scanTimeLeftUs(floorDone, elapsed, scanFloorUs(all, i, plan.allowanceMs))});
        }
        if (const QString s = scanLineSettings(c); s != settings) {
            port_.setSettings(s);
            settings = s;
            unanswered.clear();
        }
        // The line rests before every request, also after a silent probe.
        link.Wait_ms(ModbusLink::kSilenceMs, active_);
        // A reply that came, or is coming, during the rest is an earlier
        // probe's, too late for its allowance: the request would throw it
        // away (and talk over it). It is taken and judged, and the line
        // rests again until it is quiet.
        QByteArray rest;
        ClockReading restAt{};
        for (int k = 0; k < kMostRests && active_ && port_.inBufferCount() > 0; ++k) {
            if (rest.isEmpty()) restAt = clock_.now();
            rest += port_.input();
            link.Wait_ms(ModbusLink::kSilenceMs, active_);
        }
        if (!active_) {
            stopsAt(c, ScanEnd::Cancelled);
            break;
        }
        // Other bytes there (the tail of the last reply, noise) are no
        // probe's answer and are let go, as the request would.
        if (const int from = answeringAddress(rest); unanswered.contains(from)) {
            ++report.lateReplies;
            report.slowestLateUs =
                std::max(report.slowestLateUs, elapsedUs(restAt, unanswered[from]));
        }

        watch.reset();
        const auto address = static_cast<std::uint16_t>(c.address);
        const std::optional<QByteArray> data =
            link.Modbus_Read(address, kProbe.functionCode, kProbe.start, kProbe.count);
        ++report.probes;
        floorDone += silentProbeUs(c, plan.allowanceMs);

        if (port_.deviceGone()) {
            stopsAt(c, ScanEnd::DeviceGone);
            break;
        }
        if (!active_ && !data) {
            stopsAt(c, ScanEnd::Cancelled); // cut short: what came is no verdict
            break;
        }
        const QByteArray& reply = watch.bytes;
        ScanHit hit{c, {}, elapsedUs(watch.replyAt, watch.sentAt)};
        if (data && data->size() == 2 * kSerialBlockQuantity && reply.size() > 2 &&
            static_cast<std::uint8_t>(reply[1]) == kProbe.functionCode &&
            static_cast<std::uint8_t>(reply[2]) == 2 * kSerialBlockQuantity) {
            hit.serial = identitySerial(*data);
        } else if (const int code = exceptionCode(reply);
                   code != 0 && static_cast<std::uint8_t>(reply[0]) == c.address) {
            // The gateway's word for "nobody at that unit id" is no find.
            // On a serial line the same codes come from a meter, which is a find.
            if (network && (code == kGatewayPathUnavailable || code == kGatewayTargetFailed))
                continue;
            hit.exceptionCode = code;
            hit.responseUs = elapsedUs(clock_.now(), watch.sentAt);
        } else {
            // A whole good reply that is no find: the one asked, after the
            // allowance, or an earlier silent probe's.
            const int from = answeringAddress(reply);
            if (from >= 0 && (from == c.address || unanswered.contains(from))) {
                ++report.lateReplies;
                const ClockReading asked = from == c.address ? watch.sentAt : unanswered[from];
                report.slowestLateUs =
                    std::max(report.slowestLateUs, elapsedUs(watch.replyAt, asked));
            } else if ((watch.replied && watch.check == ReplyCheck::AddressError) || code != 0)
                ++report.foreignReplies;
            else if (!reply.isEmpty())
                ++report.damagedReplies;
            unanswered.emplace(c.address, watch.sentAt);
            continue;
        }
        report.hits.push_back(hit);
        if (callbacks.hit) callbacks.hit(hit);
    }
    port_.setPortOpen(false);
    report.elapsedUs = elapsedUs(clock_.now(), started);
    running_ = active_ = false;
    return report;
}

namespace {

QString joined(const std::vector<int>& values) {
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(QLatin1Char('/'));
}

QString where(const ScanCombination& c) {
    return QStringLiteral("address %1, %2 baud, %3 stop bit%4")
        .arg(c.address)
        .arg(c.baud)
        .arg(c.stopBits)
        .arg(c.stopBits == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString scanSummary(const ScanPlan& plan, const ScanReport& report, const QString& allowance) {
    QStringList lines;
    // The port as the user named it: a number in the window, maybe a path here.
    const QString port =
        plan.device.isEmpty() ? QStringLiteral("port %1").arg(plan.portNumber) : plan.device;
    switch (report.end) {
    case ScanEnd::PortFailed:
        return QStringLiteral("%1 could not be opened: %2")
            .arg(plan.device.isEmpty() ? QStringLiteral("Port %1").arg(plan.portNumber)
                                       : plan.device,
                 report.portError);
    case ScanEnd::DeviceGone:
        lines << QStringLiteral("The device of %1 went away during the search (at %2); the "
                                "search stopped and the port is closed. Plug the adapter in "
                                "again and search again.")
                     .arg(port, where(report.stoppedAt));
        break;
    case ScanEnd::Cancelled:
        lines << QStringLiteral("Search cancelled at %1.").arg(where(report.stoppedAt));
        break;
    case ScanEnd::Finished:
        break;
    }
    if (report.hits.empty()) {
        if (report.end == ScanEnd::Finished)
            lines << QStringLiteral("No meter answered on %1 at addresses %2 to %3, %4 baud, "
                                    "%5 stop bits. Check the wiring (A/B), the meter's power and "
                                    "the port's device.")
                         .arg(port)
                         .arg(plan.firstAddress)
                         .arg(plan.lastAddress)
                         .arg(joined(plan.bauds), joined(plan.stopBits));
    } else {
        // A meter answers at both stop-bit settings of its speed (a receiver
        // reads the first stop bit only): one meter per address and speed.
        std::map<std::pair<int, int>, QStringList> meters;
        for (const ScanHit& h : report.hits)
            meters[{h.at.address, h.at.baud}] << QString::number(h.at.stopBits);
        QStringList found;
        for (const auto& [at, stops] : meters)
            found << QStringLiteral("address %1 at %2 baud (stop bits %3)")
                         .arg(at.first)
                         .arg(at.second)
                         .arg(stops.join(QStringLiteral(" and ")));
        const QString list = found.join(QStringLiteral("; "));
        lines << (meters.size() == 1
                      ? QStringLiteral("1 meter found: %1.").arg(list)
                      : QStringLiteral("%2 meters found: %1.").arg(list).arg(meters.size()));
    }
    if (report.foreignReplies > 0)
        lines << QStringLiteral("%1 repl%2 came from an address other than the one asked "
                                "(another slave answering for it?); not counted as found.")
                     .arg(report.foreignReplies)
                     .arg(report.foreignReplies == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    if (report.lateReplies > 0)
        lines << QStringLiteral("%1 repl%2 came after the %3 ms allowed (%4 ms after the "
                                "request%5; a slow meter or gateway?); not counted as found. "
                                "Search again with a longer %6.")
                     .arg(report.lateReplies)
                     .arg(report.lateReplies == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                     .arg(plan.allowanceMs)
                     .arg(report.slowestLateUs / 1000)
                     .arg(report.lateReplies == 1 ? QString() : QStringLiteral(" at the most"))
                     .arg(allowance);
    if (report.damagedReplies > 0)
        lines << QStringLiteral("%1 probe%2 met damaged bytes (noise, a bad check or a cut-off "
                                "reply); not counted as found.")
                     .arg(report.damagedReplies)
                     .arg(report.damagedReplies == 1 ? QString() : QStringLiteral("s"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace kv
