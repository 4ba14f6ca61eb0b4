/*
 * Decodes the bytes of a poll pass into one MeterValues. decodeReadings passes each read's data to
 * decodeRead, which checks the length, fills the quantities by walking the table of
 * meterQuantities(), and then sets the named fields. Many of those fields are taken back out of
 * the quantities through shown(), so the quantities must be filled first; codes, clock, serial and
 * settings come straight from the bytes. A read that is too short changes nothing, so its fields
 * keep their defaults.
 */
#include "meter/meter_values.h"

#include "meter/block_bytes.h"
#include "meter/poll_block.h"
#include "meter/register_map.h"

namespace kv {

namespace {

// The data each read brings when it succeeds.
qsizetype readBytes(QuantityRead read) {
    // A register is two bytes, hence twice each span's count.
    switch (read) {
    case QuantityRead::PollBlock:
        return kPollBlockBytes;
    case QuantityRead::Frequency:
        return 2 * reg::kFrequency.count;
    case QuantityRead::PhaseEnergy:
        return 2 * reg::kPhaseEnergy.count;
    case QuantityRead::Ratios:
        return 2 * reg::kRatios.count;
    case QuantityRead::PtRatio2:
        return 2 * reg::kPtRatio2.count;
    }
    return 0;
}

// There is no bounds check here: decodeRead has already compared the data's length with what the
// read must bring. In the Tenths form a register of 1234 gives 123.4.
double quantityOf(QByteArrayView data, const MeterQuantity& q) {
    switch (q.form) {
    case QuantityForm::Float:
        return wireFloat(fourBytesAt(data, q.byte));
    case QuantityForm::Tenths:
        return registerAt(data, q.byte) / 10.0;
    case QuantityForm::Count:
        return registerAt(data, q.byte);
    }
    return 0;
}

// The array's size sets the length of the run: four entries from kCurrents (4) are quantities 4 to
// 7.
template <std::size_t N>
void shownRun(std::array<double, N>& out, const MeterValues& v, std::size_t first) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = v.shown(first + i);
}

template <std::size_t N>
void registers(std::array<std::uint16_t, N>& out, QByteArrayView b, qsizetype first) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = registerAt(b, first + 2 * static_cast<qsizetype>(i));
}

// A setting register, from the poll block's holding part (its first reads).
std::uint16_t holding(QByteArrayView block, const RegisterSpan& r) {
    // The function code is part of the search because input and holding registers use the same
    // address numbers. A register outside the block would give byte -1, so pass only spans that
    // the poll reads cover.
    return registerAt(block, pollBlockByte(r.functionCode, r.start));
}

// Relies on decodeRead having checked the length and stored the block's quantities; called
// earlier, shownRun would fill the arrays with zeros.
void decodeBlock(MeterValues& v, QByteArrayView b) {
    using namespace quantity;
    v.pollBlock = true;
    shownRun(v.phaseVoltage, v, kPhaseVoltages);
    shownRun(v.lineVoltage, v, kLineVoltages);
    shownRun(v.current, v, kCurrents);
    shownRun(v.kW, v, kActivePower);
    shownRun(v.kvar, v, kReactivePower);
    shownRun(v.kVA, v, kApparentPower);
    shownRun(v.pf, v, kPowerFactors);
    shownRun(v.voltageAngle, v, kVoltageAngles);
    shownRun(v.currentAngle, v, kCurrentAngles);
    shownRun(v.energy, v, kEnergies);
    // The codes are the registers' low bytes.
    v.wiringCode = byteAt(b, block::kWiringCode + 1);
    v.phaseSequenceCode = byteAt(b, block::kPhaseSequence + 1);
    // The slice starts at the identity read, since identitySerial counts its offset from the start
    // of that read's data.
    v.serial = identitySerial(b.sliced(pollBlockOffset(reg::kPollIdentity)));
    for (std::size_t i = 0; i < v.clockFields.size(); ++i)
        v.clockFields[i] = byteAt(b, block::kClock + 1 + 2 * static_cast<qsizetype>(i));
    const auto& c = v.clockFields;
    // The year comes as two digits, so fields 11, 1, 27 make 2011-01-27. Fields that make no valid
    // date or time leave meterClock invalid, but clockFields still holds them as they came.
    const QDate date(2000 + c[0], c[1], c[2]);
    const QTime time(c[3], c[4], c[5]);
    v.meterClock = date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
    // Each group's block: data counter, interval, then its channels.
    const qsizetype groups[] = {block::kGroup1, block::kGroup2};
    for (int g = 0; g < 2; ++g) {
        v.lpDataCounter[g] = registerAt(b, groups[g]);
        v.lpInterval[g] = registerAt(b, groups[g] + 2);
    }
    // The 4 steps over the data counter and the interval, two bytes each.
    registers(v.lpGroup1Channels, b, block::kGroup1 + 4);
    registers(v.lpGroup2Channels, b, block::kGroup2 + 4);
    registers(v.lpValidIntervals, b, block::kLpValidIntervals);
    registers(v.lpMaxIntervals, b, block::kLpMaxIntervals);
    registers(v.lpBeginCounts, b, block::kLpBeginCounts);
    for (std::size_t p = 0; p < v.displayItems.size(); ++p)
        v.displayItems[p] = byteAt(b, block::kDisplayItems + 1 + 2 * static_cast<qsizetype>(p));
    v.scrollTime = holding(b, reg::kScrollTime);
    v.address = holding(b, reg::kModbusAddress);
    v.baudCode = holding(b, reg::kBaudRate);
    v.stopBits = holding(b, reg::kStopBits);
    v.wiringSetting = holding(b, reg::kWiring);
}

} // namespace

// An index past the list throws from at() instead of reading beyond the array.
double MeterValues::shown(std::size_t q) const {
    return quantities.at(q) ? shownFloat(*quantities[q]) : 0.0;
}

QString identitySerial(QByteArrayView identity) {
    // The serial's place within the identity read is the difference of two poll block offsets, so
    // it follows the register map.
    constexpr qsizetype first =
        pollBlockOffset(reg::kSerialNumber) - pollBlockOffset(reg::kPollIdentity);
    constexpr qsizetype bytes = 2 * reg::kSerialNumber.count;
    if (identity.size() < first + bytes) return {};
    const QByteArrayView raw = identity.sliced(first, bytes);
    // A serial that fills its whole field has no NUL, and then all its bytes are used.
    const qsizetype nul = raw.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? raw : raw.first(nul));
}

void decodeRead(MeterValues& v, QuantityRead read, QByteArrayView data) {
    // Returning before the first write is what leaves pollBlock false and the optional fields
    // unset. Longer data is accepted and the surplus ignored.
    if (data.size() < readBytes(read)) return;
    const auto& list = meterQuantities();
    for (std::size_t q = 0; q < list.size(); ++q)
        if (list[q].read == read) v.quantities[q] = quantityOf(data, list[q]);
    using namespace quantity;
    switch (read) {
    case QuantityRead::PollBlock:
        decodeBlock(v, data);
        break;
    case QuantityRead::Frequency:
        v.frequency = v.shown(kFrequency);
        break;
    case QuantityRead::PhaseEnergy: {
        // Phase k's five energies start at kPhaseEnergies + 5 k, so phase b starts at 45. The
        // optional is set only once all three phases are filled.
        std::array<std::array<double, 5>, 3> e{};
        for (std::size_t k = 0; k < 3; ++k)
            shownRun(e[k], v, kPhaseEnergies + 5 * k);
        v.phaseEnergy = e;
        break;
    }
    case QuantityRead::Ratios:
        // The dereference holds because the loop above has just set this quantity: its table entry
        // names the same read.
        v.ptRatio = *v.quantities[kPtRatio1];
        v.ctRatio = registerAt(data, list[kCtRatio].byte);
        break;
    case QuantityRead::PtRatio2:
        v.ptRatio2 = v.shown(kPtRatio2);
        break;
    }
}

MeterValues decodeReadings(const PassReadings& pass) {
    MeterValues v;
    v.complete = pass.complete;
    v.clockReplyAgeMs = pass.clockReplyAgeMs;
    decodeRead(v, QuantityRead::PollBlock, pass.pollBlock);
    decodeRead(v, QuantityRead::Frequency, pass.frequency);
    decodeRead(v, QuantityRead::PhaseEnergy, pass.phaseEnergy);
    decodeRead(v, QuantityRead::Ratios, pass.ratios);
    decodeRead(v, QuantityRead::PtRatio2, pass.ptRatio2);
    return v;
}

std::optional<MeterValues> decodeMeterValues(const PassReadings& pass) {
    MeterValues v = decodeReadings(pass);
    // Only the poll block is required. A pass whose later reads failed still gives values, with
    // complete telling the difference.
    if (!v.pollBlock) return std::nullopt;
    return v;
}

} // namespace kv
