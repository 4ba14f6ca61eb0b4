/*
 * Decodes the raw replies of one poll pass into numbers by fixed byte offsets. The poll block is
 * required: a short one gives no result, and the offsets used after that check rely on its length.
 * The later reads are optional, so a missing or short reply leaves just its own fields at their
 * defaults.
 */
#include "polling/meter_values.h"

#include "meter/register_map.h"
#include "polling/block_bytes.h"
#include "polling/poll_block_decode.h"

namespace kv {

namespace {

// Element i comes from the four bytes at first + 4i, and the array's size sets how many are read:
// four elements from 340 end with the one at 352.
template <std::size_t N>
void floats(std::array<double, N>& out, QByteArrayView bytes, qsizetype first) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = floatAt(bytes, first + 4 * static_cast<qsizetype>(i));
}

// A setting register, from the poll block's holding part (its first read).
std::uint16_t holding(QByteArrayView block, const RegisterSpan& r) {
    // Registers are two bytes wide, so one lying 3 past the start of the parameter read is at byte
    // 6.
    return registerAt(block, 2 * (r.start - reg::kPollParameters.start));
}

// An impossible field, such as month 13, gives a null QDateTime; the caller still keeps the other
// values.
QDateTime meterClock(QByteArrayView b) {
    const QDate date(2000 + byteAt(b, 71), byteAt(b, 73), byteAt(b, 75));
    const QTime time(byteAt(b, 77), byteAt(b, 79), byteAt(b, 81));
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

} // namespace

std::optional<MeterValues> decodeMeterValues(const PassReadings& pass) {
    const QByteArrayView b(pass.pollBlock);
    if (b.size() < kPollBlockBytes) return std::nullopt;
    MeterValues v;
    floats(v.phaseVoltage, b, 340);
    floats(v.lineVoltage, b, 356);
    floats(v.current, b, 372);
    floats(v.kW, b, 388);
    floats(v.kvar, b, 404);
    floats(v.kVA, b, 420);
    floats(v.pf, b, 436);
    floats(v.voltageAngle, b, 452);
    floats(v.currentAngle, b, 464);
    floats(v.energy, b, 480);
    v.wiringCode = byteAt(b, 477);
    v.phaseSequenceCode = byteAt(b, 479);
    const QByteArrayView raw = b.sliced(324, 16);
    // The field is 16 bytes wide; without a NUL all 16 are taken.
    const qsizetype nul = raw.indexOf('\0');
    v.serial = QString::fromLatin1(nul < 0 ? raw : raw.first(nul));
    v.meterClock = meterClock(b);
    // The two groups' counter and interval lie 30 bytes apart: 104 and 106, then 134 and 136.
    for (int g = 0; g < 2; ++g) {
        v.lpDataCounter[g] = registerAt(b, 104 + 30 * g);
        v.lpInterval[g] = registerAt(b, 106 + 30 * g);
        v.lpValidIntervals[g] = registerAt(b, 552 + 2 * g);
        v.lpMaxIntervals[g] = registerAt(b, 556 + 2 * g);
    }
    for (int i = 0; i < 12; ++i)
        v.lpGroup1Channels[i] = registerAt(b, 108 + 2 * i);
    for (int i = 0; i < 8; ++i)
        v.lpGroup2Channels[i] = registerAt(b, 138 + 2 * i);
    for (int p = 0; p < 50; ++p)
        v.displayItems[p] = byteAt(b, 165 + 2 * p);
    v.scrollTime = holding(b, reg::kScrollTime);
    v.address = holding(b, reg::kModbusAddress);
    v.baudCode = holding(b, reg::kBaudRate);
    v.stopBits = holding(b, reg::kStopBits);
    v.wiringSetting = holding(b, reg::kWiring);

    if (pass.frequency.size() >= 4) v.frequency = floatAt(pass.frequency, 0);
    // 60 bytes are 15 floats, stored kind by kind but kept here phase by phase: phase 1, kind 2 is
    // at byte 28.
    if (pass.phaseEnergy.size() >= 60) {
        std::array<std::array<double, 5>, 3> e{};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 5; ++j)
                e[k][j] = floatAt(pass.phaseEnergy, 12 * j + 4 * k);
        v.phaseEnergy = e;
    }
    if (pass.ratios.size() >= 4) {
        // The first register counts tenths, so 1100 becomes 110.0.
        v.ptRatio = registerAt(pass.ratios, 0) / 10.0;
        v.ctRatio = registerAt(pass.ratios, 2);
    }
    if (pass.ptRatio2.size() >= 4) v.ptRatio2 = floatAt(pass.ptRatio2, 0);
    return v;
}

} // namespace kv
